// Finding the asset names a C++ or Java source file mentions, to check them against the
// manifest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assetgen/manifest.h"

namespace moor::assetgen {

// The string literals of a source text, comments skipped, escapes decoded, adjacent
// literals joined ("finel" "_photo.png" is one), raw strings read as written.
std::vector<std::string> stringLiterals(std::string_view source);

// Literals that name an asset: they end in .png, .mp3, .m4a or .plist.
std::vector<std::string> assetLiterals(std::string_view source);

// Why `literal` is not an asset of the manifest, or empty when it is: a file of the pack,
// a "%d" pattern of one of its sequences, or a name the game writes at run time.
std::string checkAssetLiteral(const Manifest& manifest, const std::string& literal);

}  // namespace moor::assetgen
