// Translating SDL's events into the engine's input events.
#include "desktop/input.h"

namespace moor::desktop {
namespace {

using Kind = InputEvent::Kind;

Vec2 mouseToPixels(int x, int y, const WindowGeometry& g) {
    // Mouse positions are in window points; the frame is the drawable, in pixels.
    const float sx = g.windowWidth > 0 ? float(g.drawableWidth) / float(g.windowWidth) : 1.0f;
    const float sy = g.windowHeight > 0 ? float(g.drawableHeight) / float(g.windowHeight) : 1.0f;
    return {float(x) * sx, float(y) * sy};
}

bool insideWindow(int x, int y, const WindowGeometry& g) {
    return x >= 0 && y >= 0 && x < g.windowWidth && y < g.windowHeight;
}

bool isTouchScreen(SDL_TouchID device) {
    // Touchpads report fingers too, but they move the pointer rather than touch the
    // game; unknown devices (synthesised events) count as screens. SDL can only be
    // asked once its video is up.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(device);
    return type != SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE && type != SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

}  // namespace

int InputTranslator::activeTouches() const {
    return int(last_.size());
}

int InputTranslator::freeId() const {
    for (int id = 0; id < kMaxTouches; ++id)
        if (!last_.count(id)) return id;
    return -1;
}

void InputTranslator::touch(Kind kind, int id, Vec2 pixels, TranslatedInput& out) {
    InputEvent e;
    e.kind = kind;
    if (kind == Kind::TouchCancel) pixels = last_.count(id) ? last_[id] : pixels;
    e.points.push_back({id, pixels});
    out.events.push_back(std::move(e));
    if (kind == Kind::TouchDown || kind == Kind::TouchMove)
        last_[id] = pixels;
    else
        last_.erase(id);
}

void InputTranslator::cancelAll(TranslatedInput& out) {
    std::vector<int> ids;
    for (const auto& [id, p] : last_) ids.push_back(id);
    for (int id : ids) touch(Kind::TouchCancel, id, {}, out);
    mouseId_ = -1;
    fingers_.clear();
}

void InputTranslator::translate(const SDL_Event& e, const WindowGeometry& g, TranslatedInput& out) {
    auto toBackground = [&] {
        if (background_) return;
        cancelAll(out);
        background_ = true;
        out.hidden = true;
        InputEvent ev;
        ev.kind = Kind::Background;
        out.events.push_back(ev);
    };
    auto toForeground = [&] {
        if (!background_) return;
        background_ = false;
        out.shown = true;
        InputEvent ev;
        ev.kind = Kind::Foreground;
        out.events.push_back(ev);
    };
    switch (e.type) {
        case SDL_QUIT: out.quit = true; break;
        case SDL_APP_WILLENTERBACKGROUND: toBackground(); break;
        case SDL_APP_DIDENTERFOREGROUND: toForeground(); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: out.resized = true; break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: toBackground(); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: toForeground(); break;
                case SDL_WINDOWEVENT_LEAVE:
                    if (mouseId_ >= 0) {
                        touch(Kind::TouchCancel, mouseId_, {}, out);
                        mouseId_ = -1;
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST: cancelAll(out); break;
                case SDL_WINDOWEVENT_CLOSE: out.quit = true; break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Mouse events SDL makes up from fingers: the finger was counted already.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (mouseId_ >= 0 || background_) break;
            mouseId_ = freeId();
            if (mouseId_ >= 0) touch(Kind::TouchDown, mouseId_, mouseToPixels(e.button.x, e.button.y, g), out);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || mouseId_ < 0) break;
            if (!insideWindow(e.motion.x, e.motion.y, g)) {
                // Held and dragged off the window: the finger left the screen.
                touch(Kind::TouchCancel, mouseId_, {}, out);
                mouseId_ = -1;
                break;
            }
            touch(Kind::TouchMove, mouseId_, mouseToPixels(e.motion.x, e.motion.y, g), out);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (mouseId_ < 0) break;
            if (insideWindow(e.button.x, e.button.y, g))
                touch(Kind::TouchUp, mouseId_, mouseToPixels(e.button.x, e.button.y, g), out);
            else
                touch(Kind::TouchCancel, mouseId_, {}, out);
            mouseId_ = -1;
            break;
        case SDL_FINGERDOWN: {
            if (background_ || !isTouchScreen(e.tfinger.touchId) || fingers_.count(e.tfinger.fingerId)) break;
            const int id = freeId();
            if (id < 0) break;
            fingers_[e.tfinger.fingerId] = id;
            touch(Kind::TouchDown, id, {e.tfinger.x * float(g.drawableWidth), e.tfinger.y * float(g.drawableHeight)}, out);
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            auto it = fingers_.find(e.tfinger.fingerId);
            if (it == fingers_.end()) break;
            const Vec2 p{e.tfinger.x * float(g.drawableWidth), e.tfinger.y * float(g.drawableHeight)};
            if (e.type == SDL_FINGERMOTION) {
                touch(Kind::TouchMove, it->second, p, out);
            } else {
                touch(Kind::TouchUp, it->second, p, out);
                fingers_.erase(it);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat) out.toggleFullscreen = true;
            break;
        case SDL_KEYUP: {
            const SDL_Scancode sc = e.key.keysym.scancode;
            InputEvent ev;
            ev.kind = Kind::KeyReleased;
            if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_BACKSPACE || sc == SDL_SCANCODE_AC_BACK)
                ev.key = KeyCode::Back;
            else if (sc == SDL_SCANCODE_MENU || sc == SDL_SCANCODE_APPLICATION)
                ev.key = KeyCode::Menu;
            else
                break;
            out.events.push_back(ev);
            break;
        }
        default: break;
    }
}

}  // namespace moor::desktop
