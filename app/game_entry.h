// The one application object the program starts (the game's, or the engine demo's).
#pragma once

#include <memory>

#include "core/director.h"

namespace brindlemoor {

// Creates the application and registers its globals and host callbacks.
std::unique_ptr<moor::Application> createApplication();

}  // namespace brindlemoor
