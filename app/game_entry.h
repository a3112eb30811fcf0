// The application's creation under the program's own name (core/application.h declares it).
#pragma once

#include "core/application.h"

namespace brindlemoor {

using moor::createApplication;

}  // namespace brindlemoor
