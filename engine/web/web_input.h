// Page input to the engine's: each finger one touch, the mouse touch 0 while no finger
// holds it, Escape and Backspace the back key, the page hidden and shown as background
// and foreground. Plain data in and out, so it does not depend on the html5 API.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/math.h"
#include "core/application.h"

namespace moor::web {

// One finger of a touch event, in the frame's pixels (y down).
struct PageTouch {
    long identifier = 0;
    Vec2 pixels;
};

class WebInput {
public:
    static constexpr int kMaxTouches = 64;
    enum class Phase { Start, Move, End, Cancel };

    // The fingers that changed in one page event come out as one engine event, so two
    // fingers of a pinch move together.
    void touches(Phase phase, const std::vector<PageTouch>& changed, std::vector<InputEvent>& out);
    // The primary button only; moves count while it is held.
    void mouse(Phase phase, Vec2 pixels, std::vector<InputEvent>& out);
    // A key let go, by its DOM `key` name; true when it means something to the game.
    bool keyUp(const std::string& key, std::vector<InputEvent>& out);
    static bool isBackKey(const std::string& key) { return key == "Escape" || key == "Backspace"; }
    // Hidden: every touch in progress is cancelled, then the game goes to the background.
    void visibility(bool hidden, std::vector<InputEvent>& out);

    int activeTouches() const { return int(fingers_.size()) + (mouseId_ >= 0 ? 1 : 0); }

private:
    int freeId() const;
    void cancelAll(std::vector<InputEvent>& out);

    std::map<long, int> fingers_;  // page identifier -> touch id
    std::map<int, Vec2> last_;     // touch id -> last position
    int mouseId_ = -1;
    bool hidden_ = false;
};

}  // namespace moor::web
