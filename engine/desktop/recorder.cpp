// The input recorder.
#include "desktop/recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"

namespace moor::desktop {

// Builds a replay script as text, one line per event, in a single growing string. An event method
// that writes calls advanceTo first, which turns the gap since the last recorded frame into a
// "frames N" line, so events on one frame sit on adjacent lines. finish works on a copy and adds
// the last gap and "quit"; writeTo stores that copy.
std::string scriptNumber(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // 3 prints as "3.000000000", loses its zeros and then its point; 10.5 keeps "10.5".
    if (s.back() == '.') s.pop_back();
    // A tiny negative such as -1e-12 rounds to "-0" here.
    if (s == "-0") s = "0";
    return s;
}

InputRecorder::InputRecorder(const std::vector<std::string>& header) {
    for (const std::string& line : header) {
        text_ += "# ";
        text_ += line;
        text_ += '\n';
    }
}

void InputRecorder::advanceTo(uint64_t frame) {
    if (frame > frame_) {
        text_ += "frames ";
        text_ += std::to_string(frame - frame_);
        text_ += '\n';
    }
    // An earlier frame writes nothing and never moves the clock back, so later gaps stay right.
    frame_ = std::max(frame_, frame);
}

void InputRecorder::touch(uint64_t frame, InputEvent::Kind kind, int id, Vec2 design) {
    touches(frame, kind, {{id, design}});
}

void InputRecorder::touches(uint64_t frame, InputEvent::Kind kind,
                            const std::vector<std::pair<int, Vec2>>& points) {
    using K = InputEvent::Kind;
    if (points.empty()) return;
    const char* verb = kind == K::TouchDown   ? "down"
                       : kind == K::TouchMove ? "move"
                       : kind == K::TouchUp   ? "up"
                                              : "cancel";
    advanceTo(frame);
    text_ += verb;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Touches 0 and 1 give "move 10 20 #1 30 40"; cancelling both gives "cancel #0 #1",
        // cancelling 0 alone just "cancel".
        const auto& [id, design] = points[i];
        // Touch 0 goes without its id when it comes first, as scripts write it; not in a
        // cancel of several, where no point would end it.
        if (id != 0 || i > 0 || (kind == K::TouchCancel && points.size() > 1)) {
            text_ += " #";
            text_ += std::to_string(id);
        }
        if (kind != K::TouchCancel) {
            text_ += ' ';
            text_ += scriptNumber(design.x);
            text_ += ' ';
            text_ += scriptNumber(design.y);
        }
    }
    text_ += '\n';
}

void InputRecorder::key(uint64_t frame, KeyCode key) {
    // Returning before advanceTo leaves the gap open for the next event to write.
    if (key != KeyCode::Back && key != KeyCode::Menu) return;
    advanceTo(frame);
    text_ += key == KeyCode::Back ? "key back\n" : "key menu\n";
}

void InputRecorder::lifecycle(uint64_t frame, bool background) {
    advanceTo(frame);
    text_ += background ? "background\n" : "foreground\n";
}

void InputRecorder::raw(uint64_t frame, const std::string& line) {
    advanceTo(frame);
    text_ += line;
    text_ += '\n';
}

std::string InputRecorder::finish(uint64_t endFrame) const {
    // The recording itself stays unchanged, so it can go on after this call.
    std::string out = text_;
    if (endFrame > frame_) {
        out += "frames ";
        out += std::to_string(endFrame - frame_);
        out += '\n';
    }
    out += "quit\n";
    return out;
}

bool InputRecorder::writeTo(const std::string& path, uint64_t endFrame, std::string* error) const {
    const std::string text = finish(endFrame);
    return detail::writeAtomically(
        path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
}

}  // namespace moor::desktop
