// The page's side of the backends, over emscripten's html5 API.
#include "web/web_page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "web/web_audio.h"
#include "web/web_input.h"

extern "C" {
// Joins the page's html5 callbacks to WebInput, and its audio calls to the current player. Touch,
// mouse, key and visibility callbacks append engine events to one shared list, which flushInput
// hands to deliver before the callback returns. Frames, storage saves and console lines go the
// other way, out to the functions declared here. The callbacks are registered without user data,
// so the input state and the player are reached through statics: listenForInput fills in deliver,
// and setPageAudio sets the player.
void moor_web_put_frame(const uint8_t* pixels, int width, int height);
void moor_web_sync_storage();
void moor_web_console(const char* text);
}

namespace moor::web {
namespace {

// Not owned. Null means silence and ignored answers, so it has to be cleared before the player it
// points to is destroyed.
WebMixerAudio* pageAudio = nullptr;

struct InputState {
    WebInput input;
    std::function<void(InputEvent)> deliver;
    std::vector<InputEvent> out;
    bool mouseDown = false;
};
InputState& inputState() {
    static InputState s;
    return s;
}

// Calls deliver without a check, so it must be set by then. The list is cleared only after the
// loop, and must not grow while the loop walks it.
void flushInput() {
    InputState& s = inputState();
    for (InputEvent& e : s.out) s.deliver(std::move(e));
    s.out.clear();
}

// CSS pixels of the canvas's box to the canvas's own pixels.
Vec2 toCanvas(double cssX, double cssY) {
    double cssW = 0, cssH = 0;
    int w = 0, h = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    // A canvas without a box, as when it is not displayed, would mean dividing by zero; the
    // position is passed on unscaled.
    if (cssW <= 0 || cssH <= 0) return {float(cssX), float(cssY)};
    // A canvas 1280 pixels wide shown 640 CSS pixels wide turns x 100 into 200.
    return {float(cssX * w / cssW), float(cssY * h / cssH)};
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
    InputState& s = inputState();
    std::vector<PageTouch> changed;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The event also lists fingers that are down but did not change; passing those on would
        // repeat them as starts or end touches still held.
        if (t.isChanged) changed.push_back({t.identifier, toCanvas(t.targetX, t.targetY)});
    }
    const WebInput::Phase phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? WebInput::Phase::Start
                                  : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? WebInput::Phase::Move
                                  : type == EMSCRIPTEN_EVENT_TOUCHEND  ? WebInput::Phase::End
                                                                       : WebInput::Phase::Cancel;
    s.input.touches(phase, changed, s.out);
    flushInput();
    return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
    // Other buttons are left to the page. Moves are exempt because their button field does not say
    // which button is held.
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    InputState& s = inputState();
    const WebInput::Phase phase = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WebInput::Phase::Start
                                  : type == EMSCRIPTEN_EVENT_MOUSEUP ? WebInput::Phase::End
                                                                     : WebInput::Phase::Move;
    // Moves and releases come from the whole document, but WebInput ignores both unless a press on
    // the canvas came first.
    s.input.mouse(phase, toCanvas(e->targetX, e->targetY), s.out);
    flushInput();
    return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    const std::string key = e->key;
    // Other keys go back unhandled, so the browser's own shortcuts keep working.
    if (!WebInput::isBackKey(key)) return EM_FALSE;
    // Taken on both edges, so Backspace never navigates the page back.
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        InputState& s = inputState();
        s.input.keyUp(key, s.out);
        flushInput();
    }
    return EM_TRUE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    InputState& s = inputState();
    // On hiding, the list holds the cancelled touches first and the background event last, and is
    // delivered in that order.
    s.input.visibility(e->hidden, s.out);
    flushInput();
    return EM_FALSE;
}

}  // namespace

void putFrame(const Image& frame) {
    // An empty frame leaves the previous picture on the canvas.
    if (frame.empty()) return;
    moor_web_put_frame(frame.pixels.data(), frame.width, frame.height);
}

void listenForInput(std::function<void(InputEvent)> deliver) {
    // Stored before any callback is registered, because flushInput calls it for the first event
    // that arrives.
    inputState().deliver = std::move(deliver);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, onTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, onTouch);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, onMouse);
    // Moves and the release anywhere on the page, so a drag that leaves the canvas ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onMouse);
    // Keys are taken on the window, so they arrive without the canvas having the focus.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, onVisibility);
}

void setPageAudio(WebMixerAudio* audio) { pageAudio = audio; }

void syncStorage() { moor_web_sync_storage(); }

void PageTrace::emit(std::string_view ev, nlohmann::json fields) {
    // The time and frame are those last given to setClock, both 0 before its first call.
    if (toConsole_) {
        const std::string line = "trace " + traceLine(ev, seconds_, int64_t(frame_), fields);
        moor_web_console(line.c_str());
    }
    if (ev == "flush") syncStorage();
}

void consoleLine(std::string_view line) {
    // The joined string is a temporary that lives until the call returns, so the page must read
    // the text during the call.
    moor_web_console(("brindlemoor: " + std::string(line)).c_str());
}

}  // namespace moor::web

// ---- called by the page's JavaScript

extern "C" {

// The buffer holds stereo pairs: 128 frames are 256 floats. Without a player it is still filled,
// with zeros, or whatever was left in it would be heard.
EMSCRIPTEN_KEEPALIVE void moor_web_audio_render(float* out, int frames) {
    if (moor::web::pageAudio)
        moor::web::pageAudio->render(out, frames);
    else
        std::fill(out, out + 2 * frames, 0.0f);
}

// An answer that arrives when no player is set is dropped. The samples are only read during the
// call.
EMSCRIPTEN_KEEPALIVE void moor_web_audio_decoded(int handle, const float* samples, int frames) {
    if (moor::web::pageAudio) moor::web::pageAudio->decoded(handle, samples, frames);
}

EMSCRIPTEN_KEEPALIVE void moor_web_audio_unlocked() {
    if (moor::web::pageAudio) moor::web::pageAudio->unlocked();
}

}  // extern "C"
