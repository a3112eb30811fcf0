// Setting the engine up from one description.
#include "core/engine_setup.h"

#include <filesystem>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "base/random.h"
#include "core/director.h"
#include "core/picture_loader.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"

namespace moor {

namespace {
// Decoded pictures are megabytes each and come and go with the scenes, on several threads.
// glibc would otherwise raise its threshold for mapping such blocks after the first is freed
// and carve later ones from its per-thread heaps, where a long journey leaves them scattered
// and resident memory creeps up lap after lap.
constexpr int kMmapThresholdBytes = 256 << 10;
}  // namespace

void setUpEngine(EngineSetup setup) {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
#endif
    setPlatform(setup.platform ? std::move(setup.platform) : std::make_unique<HeadlessPlatform>());
    setAudio(setup.audio ? std::move(setup.audio) : std::make_unique<RecordingAudio>());
    random().reseed(setup.seed);
    pictureLoader().setWorkers(setup.loadWorkers < 0 ? PictureLoader::defaultWorkers()
                                                     : setup.loadWorkers);

    if (setup.writableDir) {
        std::error_code ec;  // a directory that cannot be made shows when the game writes
        std::filesystem::create_directories(*setup.writableDir, ec);
        files().setWritablePath(*setup.writableDir);
    }
    setSettings(setup.settingsRoot ? SettingsStore::open(*setup.settingsRoot)
                                   : SettingsStore::inMemory());
    if (setup.searchPaths) files().setSearchPaths(std::move(*setup.searchPaths));

    Director& d = Director::instance();
    d.setFrameSize(setup.frameSize);
    d.setAnimationInterval(1.0 / setup.fps);
    d.setDrawEnabled(setup.draw);
}

void useHeadless(EngineSetup& setup, HeadlessPlatform*& platform, RecordingAudio*& audio) {
    auto p = std::make_unique<HeadlessPlatform>();
    platform = p.get();
    setup.platform = std::move(p);
    auto a = std::make_unique<RecordingAudio>();
    audio = a.get();
    setup.audio = std::move(a);
}

}  // namespace moor
