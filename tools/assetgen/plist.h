// Particle files in the XML property-list emitter format of particle editors.
#pragma once

#include <string>

#include "assetgen/manifest.h"

namespace moor::assetgen {

// The whole file: keys sorted, integers as <integer>, other numbers as <real>, text as
// <string> (escaped), and textureFileName naming the particle's texture.
std::string particlePlist(const Particle& particle);

// Escapes &, <, > and quotes for XML text.
std::string xmlEscape(const std::string& text);

}  // namespace moor::assetgen
