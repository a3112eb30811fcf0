// Records a session's input as a script the headless runner replays: touches in design
// points, keys, background and foreground, with the frames between them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math.h"
#include "core/director.h"

namespace moor::desktop {

class InputRecorder {
public:
    // `header` lines become comments at the top (seed, window, how to replay).
    explicit InputRecorder(const std::vector<std::string>& header = {});

    // `frame` is the number of frames stepped when the event was queued; points are
    // in design space (y up), as the script language writes them.
    void touch(uint64_t frame, InputEvent::Kind kind, int id, Vec2 design);
    // One event of several touches on one line ("move 10 20 #1 30 40"), so that a replay
    // gives them to the game together, as a pinch needs.
    void touches(uint64_t frame, InputEvent::Kind kind,
                 const std::vector<std::pair<int, Vec2>>& points);
    void key(uint64_t frame, KeyCode key);
    void lifecycle(uint64_t frame, bool background);
    // A line of the script language as it is (host callbacks played from a script).
    void raw(uint64_t frame, const std::string& line);

    // The script so far, ended with the frames up to `endFrame` and `quit`.
    std::string finish(uint64_t endFrame) const;
    // Written through a temporary file and a rename, so a crash never leaves half a file.
    bool writeTo(const std::string& path, uint64_t endFrame, std::string* error) const;

private:
    void advanceTo(uint64_t frame);

    std::string text_;
    uint64_t frame_ = 0;
};

// A decimal the script parser reads back: no exponent, at most nine fraction digits.
std::string scriptNumber(double v);

}  // namespace moor::desktop
