// The asset manifest: every file of the generated pack, read from one JSON document.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace moor::assetgen {

using Json = nlohmann::json;

// One picture to draw: a single picture or one frame of a sequence.
struct PictureJob {
    std::string name;
    int width = 0, height = 0;
    // Vertical scale the game shows the picture at; it is drawn stretched by 1/squash so
    // that it looks right on screen.
    double squash = 1.0;
    std::string draw;  // drawing function
    Json params;       // the whole manifest entry (style, colours, pose...)
    // Frames only: index in the file name, position in its range and the range's pose.
    int frame = -1;
    int frameInRange = 0, rangeLength = 1;
    double phase = 0.0;  // 0..1 through the range (exclusive end when the range loops)
    std::string pose;
    Json rangeParams;  // the range entry (empty for single pictures)
};

struct SequenceRange {
    int first = 0, last = 0;
    std::string pose;
    bool loop = false;
    Json params;
};

struct Sequence {
    std::string pattern;  // contains exactly one "%d"
    int width = 0, height = 0;
    double squash = 1.0;
    std::string draw;
    Json params;
    std::vector<SequenceRange> ranges;
};

enum class SoundKind { Voice, Effect, Music };
enum class AudioFormat { Mp3, M4a };

struct Sound {
    std::string name;
    SoundKind kind = SoundKind::Effect;
    AudioFormat format = AudioFormat::Mp3;
    Json params;
};

struct Particle {
    std::string name;
    std::string texture;
    Json emitter;  // key -> number or string, written as <real>/<integer>/<string>
};

struct Manifest {
    std::map<std::string, std::string> palette;  // colour name -> "#rrggbb[aa]"
    Json voices;                                 // voice name -> speaking settings
    std::vector<PictureJob> pictures;            // single pictures
    std::vector<Sequence> sequences;
    std::vector<Sound> sounds;
    std::vector<Particle> particles;
    // Names the game writes at run time (not assets); a literal ending in one of them is fine.
    std::vector<std::string> writtenAtRuntime;

    // Every picture to draw: the single pictures, then each sequence frame in order.
    std::vector<PictureJob> expandPictures() const;
    // Every file name of the pack, sorted.
    std::vector<std::string> fileNames() const;
    bool hasFile(std::string_view name) const;
    bool hasPattern(std::string_view pattern) const;
};

// Parses and checks a manifest; nullopt with a message naming the entry on any fault.
std::optional<Manifest> parseManifest(std::string_view text, std::string* error);
std::optional<Manifest> loadManifest(const std::string& path, std::string* error);

// The manifest restricted to the named files (pictures, frames, sounds, particles).
Manifest subsetManifest(const Manifest& manifest, const std::vector<std::string>& names);

// "char-1_%d.png" with 7 -> "char-1_7.png".
std::string frameName(std::string_view pattern, int index);

// A plain file name: not empty, no directory parts, no control characters, not "." or "..".
bool isSafeFileName(std::string_view name);

// The drawing functions the generator knows.
bool isKnownDrawKind(std::string_view kind);

}  // namespace moor::assetgen
