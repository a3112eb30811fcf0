// Voices (espeak-ng), effects and music (sox), encoded to mp3 or m4a (ffmpeg).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assetgen/manifest.h"

namespace moor::assetgen {

// The programs a sound needs, in the order its pipeline runs them.
std::vector<std::string> toolsFor(const Sound& sound);

// Makes `sound` in `workDir` (a private scratch directory) and leaves the encoded file at
// `outputPath`; returns an error message naming the failing step, or nullopt.
std::optional<std::string> makeSound(const Sound& sound, const Manifest& manifest,
                                     const std::string& workDir, const std::string& outputPath);

// Frequency in Hz of a note name such as "C5", "F#3" or "Bb4"; nullopt for a bad name.
std::optional<double> noteFrequency(const std::string& note);

}  // namespace moor::assetgen
