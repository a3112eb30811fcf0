// Translating SDL's events into the engine's input events.
#include "desktop/input.h"

#include <algorithm>
#include <utility>

namespace moor::desktop {
namespace {

using Kind = InputEvent::Kind;

// Drawable pixels to the frame's pixels.
Vec2 toFrame(float x, float y, const WindowGeometry& g) {
    // The result is relative to the frame's corner and may be negative or past its size;
    // insideFrame() is the test for that.
    const PixelRect f = frameOf(g);
    return {x - float(f.x), y - float(f.y)};
}

Vec2 mouseToPixels(int x, int y, const WindowGeometry& g) {
    // Mouse positions are in window points; the drawable is in pixels.
    const float sx = g.windowWidth > 0 ? float(g.drawableWidth) / float(g.windowWidth) : 1.0f;
    // A zero window size falls back to scale 1 rather than dividing by zero. For an 800-point
    // window with a 1600-pixel drawable the scale is 2, so x = 100 becomes 200, and with the frame
    // starting at 150 the result is 50.
    const float sy = g.windowHeight > 0 ? float(g.drawableHeight) / float(g.windowHeight) : 1.0f;
    return toFrame(float(x) * sx, float(y) * sy, g);
}

// SDL gives finger positions as fractions of the window, so they scale by the drawable directly,
// without the window's size in points.
Vec2 fingerToPixels(float x, float y, const WindowGeometry& g) {
    return toFrame(x * float(g.drawableWidth), y * float(g.drawableHeight), g);
}

// The far edges count as inside: a finger's position reaches 1.0 of the window.
bool insideFrame(Vec2 pixels, const WindowGeometry& g) {
    // `pixels` is already relative to the frame, so the test uses its width and height and not its
    // x and y.
    const PixelRect f = frameOf(g);
    return pixels.x >= 0 && pixels.y >= 0 && pixels.x <= float(f.width) &&
           pixels.y <= float(f.height);
}

bool insideWindow(int x, int y, const WindowGeometry& g) {
    return x >= 0 && y >= 0 && x < g.windowWidth && y < g.windowHeight &&
           insideFrame(mouseToPixels(x, y, g), g);
}

// The point reflected through the frame's centre, in pixels.
Vec2 mirrored(Vec2 pixels, const WindowGeometry& g) {
    // In a 1000x600 frame, (400, 300) becomes (600, 300). The midpoint of the two stays at the
    // centre, so a drag changes their distance and angle but not their middle.
    const PixelRect f = frameOf(g);
    return {float(f.width) - pixels.x, float(f.height) - pixels.y};
}

bool isCtrl(SDL_Scancode sc) { return sc == SDL_SCANCODE_LCTRL || sc == SDL_SCANCODE_RCTRL; }

bool isTouchScreen(SDL_TouchID device) {
    // Touchpads report fingers too, but they move the pointer rather than touch the
    // game; unknown devices (synthesised events) count as screens. SDL can only be
    // asked once its video is up.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(device);
    return type != SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE && type != SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

}  // namespace

// Cross-multiplying finds the limiting side without rounding. For a 1920x1200 drawable at 16:9,
// 1920*9 = 17280 is at most 1200*16 = 19200, so the width limits: the height becomes 1080 and y
// becomes 60. Sides are kept at 1 or more because frameOf() reads an empty rectangle as the whole
// drawable.
PixelRect fitFrame(int drawableWidth, int drawableHeight, int aspectWidth, int aspectHeight,
                   bool stretch) {
    PixelRect r{0, 0, std::max(0, drawableWidth), std::max(0, drawableHeight)};
    if (stretch || aspectWidth <= 0 || aspectHeight <= 0 || r.width == 0 || r.height == 0) return r;
    // Compared in 64 bits: which side limits the rectangle.
    if (int64_t(r.width) * aspectHeight <= int64_t(r.height) * aspectWidth)
        r.height = std::max(1, int(int64_t(r.width) * aspectHeight / aspectWidth));
    else
        r.width = std::max(1, int(int64_t(r.height) * aspectWidth / aspectHeight));
    r.x = (drawableWidth - r.width) / 2;
    r.y = (drawableHeight - r.height) / 2;
    return r;
}

PixelRect frameOf(const WindowGeometry& g) {
    if (g.frame.width > 0 && g.frame.height > 0) return g.frame;
    return {0, 0, g.drawableWidth, g.drawableHeight};
}

int InputTranslator::activeTouches() const { return int(last_.size()); }

// Lowest id not in last_, which has an entry for each touch that is down: with 0 and 2 down it
// returns 1. The mouse therefore gets 0 only when no finger holds it. Returns -1 when all ids are
// taken, and callers must check.
int InputTranslator::freeId() const {
    for (int id = 0; id < kMaxTouches; ++id)
        if (!last_.count(id)) return id;
    return -1;
}

void InputTranslator::emit(InputEvent e, TranslatedInput& out) {
    flush(out);  // what moved before this event reaches the game before it
    out.events.push_back(std::move(e));
}

void InputTranslator::flush(TranslatedInput& out) {
    // No empty move event is sent, so calling this on a quiet frame is harmless.
    if (moved_.empty()) return;
    InputEvent e;
    e.kind = Kind::TouchMove;
    e.points = std::exchange(moved_, {});
    out.events.push_back(std::move(e));
}

// Moves are merged per touch: positions (10, 10), (12, 10) and (15, 11) leave one point at (15,
// 11) in moved_. Other kinds go out at once through emit(), which sends the held moves first, so a
// release never overtakes the motion leading up to it. last_ then gains the id on a down and loses
// it on an up or cancel.
void InputTranslator::touch(Kind kind, int id, Vec2 pixels, TranslatedInput& out) {
    if (kind == Kind::TouchMove) {
        // A motion to where the touch already is (the pointer entering the window under
        // a held button) moves nothing.
        if (last_.count(id) && last_[id] == pixels) return;
        auto it =
            std::find_if(moved_.begin(), moved_.end(), [id](const auto& p) { return p.id == id; });
        if (it != moved_.end())
            it->framePixels = pixels;
        else
            moved_.push_back({id, pixels});
        last_[id] = pixels;
        return;
    }
    InputEvent e;
    e.kind = kind;
    // A cancel reports the touch's last known position, which is why callers may pass an empty or
    // outside point.
    if (kind == Kind::TouchCancel) pixels = last_.count(id) ? last_[id] : pixels;
    e.points.push_back({id, pixels});
    emit(std::move(e), out);
    if (kind == Kind::TouchDown)
        last_[id] = pixels;
    else
        last_.erase(id);
}

// The ids are reset after both touches have ended, so calling this with no drag in progress does
// nothing. For a cancel `pixels` is ignored.
void InputTranslator::endDrag(Kind kind, Vec2 pixels, const WindowGeometry& g,
                              TranslatedInput& out) {
    if (mouseId_ >= 0) touch(kind, mouseId_, pixels, out);
    if (mirrorId_ >= 0) touch(kind, mirrorId_, mirrored(pixels, g), out);
    mouseId_ = mirrorId_ = -1;
    dragButton_ = 0;
}

// Compares what the keys and buttons ask for with what is down, so it can be called after each
// change of either. If no id is free the mirror stays up, and the next call tries again.
void InputTranslator::updateMirror(const WindowGeometry& g, TranslatedInput& out) {
    const bool wanted = mouseId_ >= 0 && (leftCtrl_ || rightCtrl_ || rightButton_);
    if (wanted && mirrorId_ < 0) {
        mirrorId_ = freeId();
        if (mirrorId_ >= 0) touch(Kind::TouchDown, mirrorId_, mirrored(last_[mouseId_], g), out);
    } else if (!wanted && mirrorId_ >= 0) {
        // Lifted where it last was, since the mouse may not have moved since.
        touch(Kind::TouchUp, mirrorId_, last_[mirrorId_], out);
        mirrorId_ = -1;
    }
}

void InputTranslator::cancelAll(TranslatedInput& out) {
    // The ids are copied first because touch() erases from last_, which would invalidate a loop
    // running over it.
    std::vector<int> ids;
    for (const auto& [id, p] : last_) ids.push_back(id);
    for (int id : ids) touch(Kind::TouchCancel, id, {}, out);
    mouseId_ = mirrorId_ = -1;
    dragButton_ = 0;
    // Keys and buttons released while the window is away send nothing here.
    leftCtrl_ = rightCtrl_ = rightButton_ = false;
    fingers_.clear();
}

void InputTranslator::translate(const SDL_Event& e, const WindowGeometry& g, TranslatedInput& out) {
    // SDL can report one departure several ways, such as minimized and hidden; background_ lets
    // just the first through. Touches are cancelled before the Background event is emitted, so the
    // game sees them end first.
    auto toBackground = [&] {
        if (background_) return;
        cancelAll(out);
        background_ = true;
        out.hidden = true;
        InputEvent ev;
        ev.kind = Kind::Background;
        emit(ev, out);
    };
    // The mirror image of toBackground: ignored unless a background was reported, so the window's
    // first SHOWN event sends nothing.
    auto toForeground = [&] {
        if (!background_) return;
        background_ = false;
        out.shown = true;
        InputEvent ev;
        ev.kind = Kind::Foreground;
        emit(ev, out);
    };
    switch (e.type) {
        case SDL_QUIT: out.quit = true; break;
        case SDL_APP_WILLENTERBACKGROUND: toBackground(); break;
        case SDL_APP_DIDENTERFOREGROUND: toForeground(); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: out.resized = true; break;
                case SDL_WINDOWEVENT_EXPOSED: out.exposed = true; break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: toBackground(); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: toForeground(); break;
                // Ends only the mouse's touches; fingers are tracked separately and carry on.
                case SDL_WINDOWEVENT_LEAVE: endDrag(Kind::TouchCancel, {}, g, out); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: cancelAll(out); break;
                case SDL_WINDOWEVENT_CLOSE: out.quit = true; break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN: {
            // Mouse events SDL makes up from fingers: the finger was counted already.
            const uint8_t b = e.button.button;
            if (e.button.which == SDL_TOUCH_MOUSEID ||
                (b != SDL_BUTTON_LEFT && b != SDL_BUTTON_RIGHT))
                break;
            if (background_) break;
            // Recorded before the bar check, so a right button pressed on a bar still adds the
            // mirror when the left one then starts a drag inside the frame.
            if (b == SDL_BUTTON_RIGHT) rightButton_ = true;
            // The position matters just for starting a drag; a second button pressed during one
            // only affects the mirror.
            if (mouseId_ < 0 && !insideWindow(e.button.x, e.button.y, g)) break;  // on a bar
            if (mouseId_ < 0) {
                mouseId_ = freeId();
                if (mouseId_ < 0) break;
                dragButton_ = b;
                touch(Kind::TouchDown, mouseId_, mouseToPixels(e.button.x, e.button.y, g), out);
            }
            // A drag started with the right button gets its mirror here at once, so that button
            // alone makes a pinch.
            updateMirror(g, out);
            break;
        }
        case SDL_MOUSEMOTION: {
            // Without a drag the pointer is merely hovering. This also means a drag cancelled at
            // the edge does not resume when the pointer returns with the button still held; it
            // takes a new press.
            if (e.motion.which == SDL_TOUCH_MOUSEID || mouseId_ < 0) break;
            if (!insideWindow(e.motion.x, e.motion.y, g)) {
                // Held and dragged off the window: the fingers left the screen.
                endDrag(Kind::TouchCancel, {}, g, out);
                break;
            }
            const Vec2 p = mouseToPixels(e.motion.x, e.motion.y, g);
            touch(Kind::TouchMove, mouseId_, p, out);
            // Both moves land in the same batch, so the game gets the two points in one event.
            if (mirrorId_ >= 0) touch(Kind::TouchMove, mirrorId_, mirrored(p, g), out);
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            const uint8_t b = e.button.button;
            if (e.button.which == SDL_TOUCH_MOUSEID ||
                (b != SDL_BUTTON_LEFT && b != SDL_BUTTON_RIGHT))
                break;
            // Cleared before the checks below so that updateMirror() sees the new state, and so a
            // release outside a drag is not missed.
            if (b == SDL_BUTTON_RIGHT) rightButton_ = false;
            if (mouseId_ < 0) break;
            if (b != dragButton_) {
                updateMirror(g, out);  // the right button let go during a left drag
                break;
            }
            // Released outside the frame there is no valid position to lift at, so the touch is
            // cancelled instead.
            if (insideWindow(e.button.x, e.button.y, g))
                endDrag(Kind::TouchUp, mouseToPixels(e.button.x, e.button.y, g), g, out);
            else
                endDrag(Kind::TouchCancel, {}, g, out);
            break;
        }
        case SDL_FINGERDOWN: {
            if (background_ || !isTouchScreen(e.tfinger.touchId) ||
                fingers_.count(e.tfinger.fingerId))
                break;
            const Vec2 p = fingerToPixels(e.tfinger.x, e.tfinger.y, g);
            if (!insideFrame(p, g)) break;  // on a bar
            // An id is claimed before the finger is stored. A finger turned away here or on a bar
            // has no entry in fingers_, so its later motion and release are ignored.
            const int id = freeId();
            if (id < 0) break;
            fingers_[e.tfinger.fingerId] = id;
            touch(Kind::TouchDown, id, p, out);
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            auto it = fingers_.find(e.tfinger.fingerId);
            if (it == fingers_.end()) break;
            const Vec2 p = fingerToPixels(e.tfinger.x, e.tfinger.y, g);
            // The entry is erased after the cancel, so sliding back in does nothing until the
            // finger is lifted and put down again.
            if (!insideFrame(p, g)) {
                // Slid off the frame: the finger left the game's screen.
                touch(Kind::TouchCancel, it->second, p, out);
                fingers_.erase(it);
            } else if (e.type == SDL_FINGERMOTION) {
                touch(Kind::TouchMove, it->second, p, out);
            } else {
                touch(Kind::TouchUp, it->second, p, out);
                fingers_.erase(it);
            }
            break;
        }
        case SDL_KEYDOWN:
            // Key repeats are skipped, or holding F11 would keep flipping the mode.
            if (e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat)
                out.toggleFullscreen = true;
            if (e.key.keysym.scancode == SDL_SCANCODE_Q && (e.key.keysym.mod & KMOD_CTRL))
                out.quit = true;
            // The two Ctrl keys are tracked apart, so letting one go while the other is held keeps
            // the mirrored finger down.
            if (isCtrl(e.key.keysym.scancode)) {
                (e.key.keysym.scancode == SDL_SCANCODE_LCTRL ? leftCtrl_ : rightCtrl_) = true;
                updateMirror(g, out);
            }
            break;
        case SDL_KEYUP: {
            const SDL_Scancode sc = e.key.keysym.scancode;
            if (isCtrl(sc)) {
                (sc == SDL_SCANCODE_LCTRL ? leftCtrl_ : rightCtrl_) = false;
                updateMirror(g, out);
                break;
            }
            // Back and Menu are sent on release, so holding the key gives one event. Other keys
            // leave the switch before emit(), and so do not flush the gathered motions.
            InputEvent ev;
            ev.kind = Kind::KeyReleased;
            if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_BACKSPACE ||
                sc == SDL_SCANCODE_AC_BACK)
                ev.key = KeyCode::Back;
            else if (sc == SDL_SCANCODE_MENU || sc == SDL_SCANCODE_APPLICATION)
                ev.key = KeyCode::Menu;
            else
                break;
            emit(ev, out);
            break;
        }
        default: break;
    }
}

}  // namespace moor::desktop
