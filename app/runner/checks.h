// The script's expectations and `dump`, shared by the headless runner and the window player.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/script.h"

namespace brindlemoor::runner {

// What `expect sound` and `expect music` read; every audio backend that plays scripts answers it.
struct SoundQuery {
    std::function<bool(const std::string& file)> takeStarted;  // started since the last take
    std::function<std::vector<std::string>()> startedSinceCursor;
    std::function<std::optional<std::string>()> musicFile;
    std::function<bool()> musicPlaying;
};

class Checker {
public:
    Checker(std::string scriptName, SoundQuery sound)
        : scriptName_(std::move(scriptName)), sound_(std::move(sound)) {}

    // One `expect` command: kOk (0) when it holds, else the failure is written to stderr
    // as FILE:LINE: expected ..., got ... and to the trace, and kExpectFailed (1) returned.
    int expect(const Command& c);
    // The running scene's node tree as a `dump` trace event.
    void dump() const;

private:
    int fail(const Command& c, const std::string& what, const std::string& expected,
             const std::string& actual);
    int ok(const Command& c, const std::string& what, const std::string& value);

    std::string scriptName_;
    SoundQuery sound_;
};

}  // namespace brindlemoor::runner
