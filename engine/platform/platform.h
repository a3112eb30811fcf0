// Platform seam: clock, links, message box, host calls, the main-thread queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace moor {

// Work posted from any thread, run on the main thread at the start of a frame.
class MainThreadQueue {
public:
    void post(std::function<void()> work);
    // Runs what was posted before the call; work posted meanwhile waits for the next drain.
    void drain();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> work_;
};

// A static void method of the host, by class, name and JNI signature.
struct HostCall {
    std::string className;
    std::string method;
    std::string signature;
    std::vector<std::string> args;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Microseconds; monotonic is fine, only differences matter.
    virtual int64_t nowMicros() = 0;
    virtual void openLink(const std::string& url) = 0;
    virtual void messageBox(const std::string& title, const std::string& text) = 0;
    // A failed lookup on the host side makes the call do nothing.
    virtual void callHost(const HostCall& call) = 0;
    // Multi-touch: until switched on, only the first finger is delivered.
    virtual void setMultiTouch(bool on) { multiTouch_ = on; }
    bool multiTouch() const { return multiTouch_; }

    MainThreadQueue& mainQueue() { return queue_; }

private:
    MainThreadQueue queue_;
    bool multiTouch_ = false;
};

// The installed platform (a quiet headless one until a backend is installed).
Platform& platform();
void setPlatform(std::unique_ptr<Platform> p);

}  // namespace moor
