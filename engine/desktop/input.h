// SDL events to the engine's input: the mouse as touch 0, one touch per finger, the
// back key, and the window's minimise and restore as background and foreground. Ctrl or
// the right button held while dragging adds a second finger mirrored about the frame's
// centre, so a pinch can be made with a mouse. Positions are frame pixels: touches
// outside the frame (on the bars around it) go nowhere.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "base/math.h"
#include "core/director.h"

namespace moor::desktop {

// A rectangle of the drawable, in pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Window size in SDL's points and the drawable in pixels (larger on HiDPI screens).
struct WindowGeometry {
    int windowWidth = 0, windowHeight = 0;
    int drawableWidth = 0, drawableHeight = 0;
    // Where the game's frame is shown; an empty rectangle stands for the whole drawable.
    PixelRect frame;
};

// The largest aspectWidth:aspectHeight rectangle of the drawable, centred; the whole
// drawable when `stretch` is set or the aspect is not given.
PixelRect fitFrame(int drawableWidth, int drawableHeight, int aspectWidth, int aspectHeight,
                   bool stretch);
// The geometry's frame, the whole drawable when none is set.
PixelRect frameOf(const WindowGeometry& g);

struct TranslatedInput {
    std::vector<InputEvent> events;  // frame pixels (the drawable's), y down
    bool quit = false;               // the window was closed, or Ctrl+Q
    bool toggleFullscreen = false;
    bool resized = false;
    bool exposed = false;  // the window must be drawn again though the frame is the same
    bool hidden = false, shown = false;  // the window went away or came back
};

class InputTranslator {
public:
    // Touch ids the script language can name.
    static constexpr int kMaxTouches = 64;

    // Adds what `e` means to `out`; events of no interest add nothing. Motions are held
    // back and gathered: they come out as one moved event, before the next event that is
    // not a motion or at flush().
    void translate(const SDL_Event& e, const WindowGeometry& g, TranslatedInput& out);
    // The motions gathered since the last event, as one moved event carrying each touch
    // that moved at its latest position. Call once the frame's events are read: SDL
    // reports every finger's motion on its own, a pinch needs both in one event.
    void flush(TranslatedInput& out);
    // Ends every touch in progress as cancelled (focus lost, going to the background).
    void cancelAll(TranslatedInput& out);

    bool mouseHeld() const { return mouseId_ >= 0; }
    bool mirroring() const { return mirrorId_ >= 0; }
    int activeTouches() const;
    bool inBackground() const { return background_; }

private:
    int freeId() const;
    void emit(InputEvent e, TranslatedInput& out);
    void touch(InputEvent::Kind kind, int id, Vec2 pixels, TranslatedInput& out);
    // Ends the mouse's touch and its mirror: lifted where the button came up, or cancelled.
    void endDrag(InputEvent::Kind kind, Vec2 pixels, const WindowGeometry& g, TranslatedInput& out);
    // Puts the mirrored finger down or lifts it as Ctrl and the right button now say.
    void updateMirror(const WindowGeometry& g, TranslatedInput& out);

    int mouseId_ = -1;        // touch id while a mouse button drags
    uint8_t dragButton_ = 0;  // the button that started the drag
    int mirrorId_ = -1;       // touch id of the mirrored finger
    bool leftCtrl_ = false, rightCtrl_ = false, rightButton_ = false;
    std::map<SDL_FingerID, int> fingers_;   // finger -> touch id
    std::map<int, Vec2> last_;              // touch id -> last position in pixels
    std::vector<InputEvent::Point> moved_;  // motions not yet sent, in order of first motion
    bool background_ = false;
};

}  // namespace moor::desktop
