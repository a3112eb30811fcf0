// The monkey's choices.
#include "runner/monkey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "base/registry.h"
#include "core/director.h"
#include "core/event.h"
#include "core/menu.h"
#include "core/node.h"
#include "runner/scene_queries.h"

namespace brindlemoor::runner {

using moor::Director;
using moor::Node;
using moor::Rect;

namespace {

constexpr int kFingers = 5;
// How much likelier a menu item or listened node is picked than any other named node.
constexpr int kTouchableWeight = 3;

// Host arguments a bridge could send by mistake: empty, huge, negative, not numbers,
// paths that lead nowhere, long text, bytes that are not ASCII.
const char* const kOddArguments[] = {
    "",
    "0",
    "-1",
    "2147483648",
    "99999999999999999999",
    "1.5",
    "abc",
    "/nonexistent",
    "../../..",
    "/",
    "nan",
    "\xF0\x9F\x92\xA5",
    "\xC3\x28",
    "-0",
    " 7 ",
    "1e309",
};

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

struct Target {
    Rect box;
    int weight;
};

// What the running scene offers to touch, with boxes on screen.
std::vector<Target> touchables() {
    std::vector<Target> out;
    moor::Scene* scene = Director::instance().runningScene();
    if (!scene) return out;
    std::vector<Node*> listened = Director::instance().eventDispatcher().touchListenerNodes();
    std::vector<Node*> stack{scene};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (Node* child : n->children()) stack.push_back(child);
        const bool menuItem = dynamic_cast<moor::MenuItem*>(n) != nullptr;
        const bool hears = std::find(listened.begin(), listened.end(), n) != listened.end();
        if (!menuItem && !hears && n->name().empty()) continue;
        if (!isNodeVisible(n)) continue;
        const Rect box = screenBox(n);
        if (!(box.size.width > 0 && box.size.height > 0)) continue;
        out.push_back({box, menuItem || hears ? kTouchableWeight : 1});
    }
    return out;
}

}  // namespace

Monkey::Monkey(uint64_t seed) : rng_(seed ^ 0x6d6f6e6b6579ull) {}

std::string Monkey::anywhere() {
    // A little beyond the edges too: fingers slip off the glass.
    const moor::Size size = Director::instance().winSize();
    return number(std::round(between(-20, size.width + 20))) + " " +
           number(std::round(between(-20, size.height + 20)));
}

std::string Monkey::somewhereTouchable() {
    const std::vector<Target> targets = touchables();
    int total = 0;
    for (const Target& t : targets) total += t.weight;
    if (total == 0) return anywhere();
    int pick = int(below(uint32_t(total)));
    for (const Target& t : targets) {
        if ((pick -= t.weight) >= 0) continue;
        // Mostly near the middle, where a child aims.
        const double fx = 0.5 + (rng_.unit() - 0.5) * 0.8, fy = 0.5 + (rng_.unit() - 0.5) * 0.8;
        return number(std::round(t.box.minX() + t.box.size.width * fx)) + " " +
               number(std::round(t.box.minY() + t.box.size.height * fy));
    }
    return anywhere();
}

std::string Monkey::rawTouch() {
    // Now and then the fingers held down move together, as one event.
    if (down_.size() >= 2 && chance(0.3)) {
        std::string line = "move";
        for (int id : down_) line += " #" + std::to_string(id) + " " + anywhere();
        return line;
    }
    const int id = int(below(kFingers));
    const std::string tag = " #" + std::to_string(id);
    if (down_.count(id)) {
        const double r = rng_.unit();
        if (r < 0.7) return "move" + tag + " " + somewhereTouchable();
        down_.erase(id);
        if (r < 0.9) return "up" + tag + " " + somewhereTouchable();
        return "cancel" + tag;
    }
    // Strays: a move or an up of a finger that is not down.
    if (chance(0.1)) return (chance(0.5) ? "move" : "up") + tag + " " + anywhere();
    down_.insert(id);
    return "down" + tag + " " + somewhereTouchable();
}

std::string Monkey::hostCall() {
    const auto& callbacks = moor::Registry::instance().callbacks();
    if (callbacks.empty()) return "frames 1";
    auto it = callbacks.begin();
    std::advance(it, below(uint32_t(callbacks.size())));
    if (chance(0.3)) return "host " + it->first;
    std::string arg =
        chance(0.1) ? std::string(4096, 'x') : kOddArguments[below(std::size(kOddArguments))];
    // The script language keeps the rest of the line; spaces at its ends would not survive.
    while (!arg.empty() && arg.back() == ' ') arg.pop_back();
    while (!arg.empty() && arg.front() == ' ') arg.erase(0, 1);
    return "host " + it->first + (arg.empty() ? "" : " " + arg);
}

std::string Monkey::nextLine() {
    if (background_ && chance(0.3)) {
        background_ = false;
        return "foreground";
    }
    // A held finger is let go soon: while it stays down a menu answers no other finger.
    if (!down_.empty() && chance(0.25)) {
        auto it = down_.begin();
        std::advance(it, below(uint32_t(down_.size())));
        const std::string tag = " #" + std::to_string(*it);
        down_.erase(it);
        return chance(0.8) ? "up" + tag + " " + somewhereTouchable() : "cancel" + tag;
    }
    const uint32_t r = below(100);
    if (r < 34) return "tap " + somewhereTouchable() + " " + number(between(0.02, 0.4));
    if (r < 42) return "tap " + anywhere();
    if (r < 52) {
        const std::string from = chance(0.6) ? somewhereTouchable() : anywhere();
        return "drag " + from + " " + anywhere() + " " + number(between(0.05, 1.5));
    }
    if (r < 56) {
        const moor::Size size = Director::instance().winSize();
        return "pinch " + number(std::round(between(0, size.width))) + " " +
               number(std::round(between(0, size.height))) + " " +
               number(std::round(between(0, 600))) + " " + number(std::round(between(0, 600))) +
               " " + number(between(0.1, 1));
    }
    if (r < 72) return rawTouch();
    if (r < 86) return "wait " + number(chance(0.05) ? between(3, 8) : between(0.02, 2.5));
    if (r < 92) return "frames " + std::to_string(1 + below(5));
    if (r < 94) return "key back";
    if (r < 95) return "key menu";
    if (r < 96) return "wait " + number(between(0.02, 2.5));
    if (r < 98) {
        // Sometimes twice in a row: the host does not promise to alternate.
        if (!background_ || chance(0.2)) {
            background_ = true;
            return "background";
        }
        background_ = false;
        return "foreground";
    }
    return hostCall();
}

}  // namespace brindlemoor::runner
