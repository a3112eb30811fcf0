// SDL events to the engine's input: the mouse as touch 0, one touch per finger, the
// back key, and the window's minimise and restore as background and foreground.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "base/math.h"
#include "core/director.h"

namespace moor::desktop {

// Window size in SDL's points and the drawable in pixels (larger on HiDPI screens).
struct WindowGeometry {
    int windowWidth = 0, windowHeight = 0;
    int drawableWidth = 0, drawableHeight = 0;
};

struct TranslatedInput {
    std::vector<InputEvent> events;  // frame pixels (the drawable's), y down
    bool quit = false;
    bool toggleFullscreen = false;
    bool resized = false;
    bool hidden = false, shown = false;  // the window went away or came back
};

class InputTranslator {
public:
    // Touch ids the script language can name.
    static constexpr int kMaxTouches = 64;

    // Adds what `e` means to `out`; events of no interest add nothing.
    void translate(const SDL_Event& e, const WindowGeometry& g, TranslatedInput& out);
    // Ends every touch in progress as cancelled (focus lost, going to the background).
    void cancelAll(TranslatedInput& out);

    bool mouseHeld() const { return mouseId_ >= 0; }
    int activeTouches() const;
    bool inBackground() const { return background_; }

private:
    int freeId() const;
    void touch(InputEvent::Kind kind, int id, Vec2 pixels, TranslatedInput& out);

    int mouseId_ = -1;                     // touch id while the left button is held
    std::map<SDL_FingerID, int> fingers_;  // finger -> touch id
    std::map<int, Vec2> last_;             // touch id -> last position in pixels
    bool background_ = false;
};

}  // namespace moor::desktop
