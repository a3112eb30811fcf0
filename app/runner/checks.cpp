// Expectations and dumps: the same answers in the headless runner and the window player.
#include "runner/checks.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/registry.h"
#include "core/director.h"
#include "core/node.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "runner/scene_queries.h"

namespace brindlemoor::runner {

using moor::Director;
using moor::Node;
using moor::Rect;

namespace {

// Answers a script's expectations from the engine's live state: scenes and nodes from the
// Director, sound from the sound query, globals from the Registry and settings from their store.
// Checker::expect picks the check by the command's op and compares numbers with a small tolerance.
// Each check made leaves an "expect" record in the trace, and a failed one also prints a line with
// the script's name and line number. Checker::dump writes the running scene's node tree to the
// trace.
std::string formatNumber(double v) {
    // Whole values print without a fraction, 45.0 as "45", and others with six significant digits,
    // 0.1234567 as "0.123457". The limit keeps huge values, which "%.0f" would write out in full,
    // within the small buffer; infinity and NaN take the second form too.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The words true and false stand for 1 and 0, so a script can use them for globals as well as
// settings. An empty result makes the callers' comparison fail.
std::optional<double> valueAsNumber(const std::string& s) {
    if (s == "true") return 1.0;
    if (s == "false") return 0.0;
    return parseDecimal(s);
}

// The tolerance grows with b, so callers pass the wanted value second. It is 2 for a wanted
// 2000000 and stays at 0.000001 for values up to 1.
bool sameNumber(double a, double b) {
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

// Three decimals keep float noise out of the dump: 0.1f widens to about 0.1000000015 and comes out
// as 0.1.
double rounded(float v) { return std::round(double(v) * 1000) / 1000; }

}  // namespace

// Returns the status so that expect can report and leave in one statement. A wrong count prints as
// "name:7: expected global taps 2, got 1".
int Checker::fail(const Command& c, const std::string& what, const std::string& expected,
                  const std::string& actual) {
    std::fprintf(stderr, "%s:%d: expected %s %s, got %s\n", scriptName_.c_str(), c.line,
                 what.c_str(), expected.c_str(), actual.c_str());
    moor::trace("expect", {{"line", c.line},
                           {"what", what},
                           {"ok", false},
                           {"expected", expected},
                           {"actual", actual}});
    return kExpectFailed;
}

// The value goes in as both expected and actual, so passed and failed records have the same
// fields.
int Checker::ok(const Command& c, const std::string& what, const std::string& value) {
    moor::trace(
        "expect",
        {{"line", c.line}, {"what", what}, {"ok", true}, {"expected", value}, {"actual", value}});
    return kOk;
}

// Judges the state as it is at the call and does not wait for it to change. An op that is no
// expectation returns kOk and leaves no record.
int Checker::expect(const Command& c) {
    Director& d = Director::instance();
    switch (c.op) {
        case Op::ExpectScene: {
            // This is the scene last requested, while the node checks below search the running
            // one.
            const std::string actual = sceneDisplayName(d.lastRequestedScene());
            if (actual != c.text) return fail(c, "scene", c.text, actual);
            return ok(c, "scene", actual);
        }
        case Op::ExpectVisible:
        case Op::ExpectHidden: {
            const bool wantVisible = c.op == Op::ExpectVisible;
            const char* what = wantVisible ? "visible" : "hidden";
            Node* node = findNode(d.runningScene(), c.text);
            // A missing node fails the hidden check as well, so a misspelt name cannot pass as
            // hidden.
            if (!node) {
                std::fprintf(stderr, "%s:%d: no node named %s in %s\n", scriptName_.c_str(), c.line,
                             c.text.c_str(), sceneDisplayName(d.runningScene()).c_str());
                moor::trace("expect", {{"line", c.line},
                                       {"what", what},
                                       {"ok", false},
                                       {"expected", "@" + c.text},
                                       {"actual", "no node"}});
                return kExpectFailed;
            }
            const bool visible = isNodeVisible(node);
            if (visible != wantVisible)
                return fail(c, "@" + c.text, what, visible ? "visible" : "hidden");
            return ok(c, "@" + c.text, what);
        }
        case Op::ExpectSound: {
            if (!sound_.takeStarted(c.text)) {
                std::string started;
                for (const std::string& f : sound_.startedSinceCursor())
                    started += (started.empty() ? "" : ", ") + f;
                return fail(c, "sound", c.text, started.empty() ? "none" : started);
            }
            return ok(c, "sound", c.text);
        }
        case Op::ExpectMusic: {
            const auto file = sound_.musicFile();
            // A file that is known but not playing counts as "none", so a script expects silence
            // by asking for the music "none".
            const bool playing = file && sound_.musicPlaying();
            const std::string actual = playing ? *file : "none";
            if (actual != c.text) return fail(c, "music", c.text, actual);
            return ok(c, "music", actual);
        }
        case Op::ExpectGlobal: {
            const auto value = moor::Registry::instance().global(c.text);
            // c.arg must be set here and for settings, since it is read without a test.
            const auto want = valueAsNumber(*c.arg);
            const std::string what = "global " + c.text;
            if (!value) return fail(c, what, *c.arg, "no such global");
            if (!want || !sameNumber(*value, *want))
                return fail(c, what, *c.arg, formatNumber(*value));
            return ok(c, what, *c.arg);
        }
        case Op::ExpectSetting: {
            const auto stored = moor::settings().find(c.text);
            const std::string what = "setting " + c.text;
            // An absent setting fails even when the wanted value is false or 0.
            if (!stored) return fail(c, what, *c.arg, "absent");
            std::string actual;
            bool match = false;
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // Strings must match exactly as text: a stored "1" is not equal to a wanted
                    // "1.0".
                    if constexpr (std::is_same_v<T, std::string>) {
                        actual = v;
                        match = v == *c.arg;
                    } else if constexpr (std::is_same_v<T, bool>) {
                        // Handled apart from the numbers so that a mismatch reads "true" or
                        // "false"; the wanted value may be either word, 1 or 0, with no tolerance.
                        actual = v ? "true" : "false";
                        const auto want = valueAsNumber(*c.arg);
                        match = want && *want == (v ? 1.0 : 0.0);
                    } else {
                        actual = formatNumber(double(v));
                        const auto want = valueAsNumber(*c.arg);
                        match = want && sameNumber(double(v), *want);
                    }
                },
                *stored);
            if (!match) return fail(c, what, *c.arg, actual);
            return ok(c, what, *c.arg);
        }
        default: break;
    }
    return kOk;
}

void Checker::dump() const {
    nlohmann::json nodes = nlohmann::json::array();
    // Walks depth first, each parent before its children, so order and depth are enough to rebuild
    // the tree: in depths 0, 1, 2, 1 the last node is a second child of the root.
    std::function<void(Node*, int)> walk = [&](Node* n, int depth) {
        const Rect box = screenBox(n);
        nlohmann::json j;
        j["name"] = n->name();
        j["type"] = n->typeName();
        j["depth"] = depth;
        j["visible"] = isNodeVisible(n);
        j["x"] = rounded(box.minX());
        j["y"] = rounded(box.minY());
        j["w"] = rounded(box.size.width);
        j["h"] = rounded(box.size.height);
        j["z"] = n->localZOrder();
        j["opacity"] = n->opacity();
        j["actions"] = n->numberOfRunningActions();
        // An unset tag is written as null, so readers of the trace need not know the engine's
        // marker value.
        j["tag"] =
            n->tag() == moor::kInvalidTag ? nlohmann::json(nullptr) : nlohmann::json(n->tag());
        nodes.push_back(std::move(j));
        for (Node* child : n->children()) walk(child, depth + 1);
    };
    // With no running scene the record is still written, with an empty list.
    if (moor::Scene* s = Director::instance().runningScene()) walk(s, 0);
    moor::trace("dump", {{"nodes", std::move(nodes)}});
}

}  // namespace brindlemoor::runner
