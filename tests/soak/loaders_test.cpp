// Every loader of outside bytes refuses a FIFO or a device in a file's place without
// blocking on it or reading it up to its size cap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "base/log.h"
#include "particles/particles.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "render/image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace moor::test {
namespace {

// Runs `load` on another thread; if it is still blocked after a while, a writer opens and
// closes the FIFO so it returns, and the loader is reported as hanging.
bool finishesPromptly(const std::function<bool()>& load, const fs::path& fifo) {
    auto done = std::async(std::launch::async, load);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return done.get();
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    ADD_FAILURE() << "the loader blocked on " << fifo;
    return false;
}

TEST(Loaders, RefuseFifosAndDevicesInAFilesPlace) {
    TempDir dir;
    const LogSink previous = setLogSink([](std::string_view) {});
    struct Loader {
        const char* what;
        const char* name;
        std::function<bool(const fs::path&)> refuses;  // true when it refused the file
    } loaders[] = {
        {"asset read", "picture.png",
         [](const fs::path& p) {
             ReadError e = ReadError::None;
             return !files().readFile(p.string(), kMaxReadBytes, &e) && e == ReadError::NotRegular;
         }},
        {"picture file", "picture.png",
         [](const fs::path& p) {
             std::string why;
             return !loadPngFile(p.string(), &why) &&
                    why.find("not a regular file") != std::string::npos;
         }},
        {"particle file", "burst.plist",
         [](const fs::path& p) { return !loadEmitterConfigFile(p.string()).valid; }},
        {"settings file", "settings.json",
         [](const fs::path& p) {
             auto store = SettingsStore::open(p.parent_path().string(), p.filename().string());
             return store->problem() != SettingsProblem::None && store->values().empty();
         }},
    };
    int n = 0;
    for (const Loader& l : loaders) {
        // A FIFO, and a character device by a link (a device read would never end but for the cap).
        const fs::path fifoDir = dir.path() / ("fifo" + std::to_string(n)),
                       devDir = dir.path() / ("dev" + std::to_string(n++));
        fs::create_directories(fifoDir);
        fs::create_directories(devDir);
        const fs::path fifo = fifoDir / l.name, device = devDir / l.name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", device);
        EXPECT_TRUE(finishesPromptly([&] { return l.refuses(fifo); }, fifo))
            << l.what << " on a FIFO";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(l.refuses(device)) << l.what << " on a device";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
            << l.what;
    }
    setLogSink(previous);
}

}  // namespace
}  // namespace moor::test
