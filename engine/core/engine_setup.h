// The engine's process-wide seams set up in one call, from one description: what the
// runner, the window player and the tests each start from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/math.h"
#include "platform/audio.h"
#include "platform/platform.h"

namespace moor {

class HeadlessPlatform;
class RecordingAudio;

struct EngineSetup {
    // Installed as the platform and the audio player; null: the headless platform and
    // the recording audio backend.
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AudioEngine> audio;
    // Where the settings are stored; unset: in memory only.
    std::optional<std::string> settingsRoot;
    // The game's writable directory, created when missing; unset: left as it is.
    std::optional<std::string> writableDir;
    // Asset roots searched before the built-in one; unset: left as they are.
    std::optional<std::vector<std::string>> searchPaths;
    uint64_t seed = 1;
    Size frameSize{768, 1024};
    int fps = 60;
    bool draw = false;  // compose every frame (a frame grabber installs the drawing)
    // Worker threads decoding pictures ahead of their use; 0 switches them off (every
    // picture decoded where it is used). Below 0: PictureLoader::defaultWorkers(), which
    // the environment variable MOOR_LOAD_WORKERS sets. Results are the same either way.
    int loadWorkers = -1;
};

// Installs everything `setup` describes; the director keeps its scenes and hooks.
void setUpEngine(EngineSetup setup);

// Gives `setup` a fresh headless platform and recording audio, and says where they are
// for the caller that drives their clocks (the seams own them once installed).
void useHeadless(EngineSetup& setup, HeadlessPlatform*& platform, RecordingAudio*& audio);

}  // namespace moor
