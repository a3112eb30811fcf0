// Page input to engine input events.
#include "web/web_input.h"

namespace moor::web {

using K = InputEvent::Kind;

// Gives page fingers and the held mouse button small touch ids and appends engine events to the
// caller's list. An id is the lowest from 0 to 63 that neither a finger nor the mouse holds, or -1
// when all are taken. Both inputs record their latest position in last_, which holds just the
// touches in progress, so cancelAll can end them when the page is hidden.
int WebInput::freeId() const {
    for (int id = 0; id < kMaxTouches; ++id) {
        bool used = id == mouseId_;
        for (const auto& f : fingers_) used = used || f.second == id;
        if (!used) return id;
    }
    return -1;
}

void WebInput::touches(Phase phase, const std::vector<PageTouch>& changed,
                       std::vector<InputEvent>& out) {
    InputEvent e;
    e.kind = phase == Phase::Start  ? K::TouchDown
             : phase == Phase::Move ? K::TouchMove
             : phase == Phase::End  ? K::TouchUp
                                    : K::TouchCancel;
    for (const PageTouch& t : changed) {
        auto it = fingers_.find(t.identifier);
        if (phase == Phase::Start) {
            if (it != fingers_.end()) continue;  // a start we already had
            // Ids are reused: with 0 and 1 held and 0 let go, the next finger becomes 0 while the
            // other stays 1.
            const int id = freeId();
            if (id < 0) continue;  // more fingers than the game can name
            fingers_[t.identifier] = id;
            last_[id] = t.pixels;
            e.points.push_back({id, t.pixels});
            continue;
        }
        if (it == fingers_.end()) continue;  // a finger that started outside the canvas
        const int id = it->second;
        if (phase == Phase::Move) {
            last_[id] = t.pixels;
        } else {
            fingers_.erase(it);
            last_.erase(id);
        }
        e.points.push_back({id, t.pixels});
    }
    // When every finger was skipped there is nothing to tell, and no empty event goes out.
    if (!e.points.empty()) out.push_back(std::move(e));
}

void WebInput::mouse(Phase phase, Vec2 pixels, std::vector<InputEvent>& out) {
    InputEvent e;
    switch (phase) {
        case Phase::Start:
            // A second press while the button counts as held is ignored, so one press never takes
            // two ids.
            if (mouseId_ >= 0) return;
            mouseId_ = freeId();
            if (mouseId_ < 0) return;
            e.kind = K::TouchDown;
            break;
        case Phase::Move:
            if (mouseId_ < 0) return;
            e.kind = K::TouchMove;
            break;
        case Phase::End:
        case Phase::Cancel:
            if (mouseId_ < 0) return;
            e.kind = phase == Phase::End ? K::TouchUp : K::TouchCancel;
            break;
    }
    e.points.push_back({mouseId_, pixels});
    last_[mouseId_] = pixels;
    // The id is given up only after the point above has been built with it.
    if (phase == Phase::End || phase == Phase::Cancel) {
        last_.erase(mouseId_);
        mouseId_ = -1;
    }
    out.push_back(std::move(e));
}

bool WebInput::keyUp(const std::string& key, std::vector<InputEvent>& out) {
    if (!isBackKey(key)) return false;
    InputEvent e;
    e.kind = K::KeyReleased;
    e.key = KeyCode::Back;
    out.push_back(std::move(e));
    return true;
}

// Forgets the fingers and the mouse as well as reporting them, so a late move or release from one
// of them is ignored until it starts again.
void WebInput::cancelAll(std::vector<InputEvent>& out) {
    InputEvent e;
    e.kind = K::TouchCancel;
    for (const auto& [id, at] : last_) e.points.push_back({id, at});
    fingers_.clear();
    last_.clear();
    mouseId_ = -1;
    if (!e.points.empty()) out.push_back(std::move(e));
}

void WebInput::visibility(bool hidden, std::vector<InputEvent>& out) {
    // A repeated state is dropped, so background and foreground strictly alternate, beginning with
    // background.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) cancelAll(out);
    InputEvent e;
    e.kind = hidden ? K::Background : K::Foreground;
    out.push_back(std::move(e));
}

}  // namespace moor::web
