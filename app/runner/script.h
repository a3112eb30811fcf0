// The runner's script language: parsing and validation of every line before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brindlemoor::runner {

// A point: design coordinates (y up) or the centre of a named node's box plus an offset.
struct PointArg {
    bool byName = false;
    std::string name;     // without '@'
    double x = 0, y = 0;  // the point, or the offset when byName
};

enum class Op {
    Wait,
    Frames,
    Down,
    Move,
    Up,
    Cancel,
    Tap,
    Drag,
    Pinch,
    Key,
    Background,
    Foreground,
    Host,
    Shot,
    Dump,
    ExpectScene,
    ExpectVisible,
    ExpectHidden,
    ExpectSound,
    ExpectMusic,
    ExpectGlobal,
    ExpectSetting,
    Quit
};

struct Command {
    Op op = Op::Quit;
    int line = 0;
    int touchId = 0;
    std::vector<int>
        touchIds;  // down, move, up, cancel: one per touch of the event (first is touchId)
    std::vector<PointArg> points;
    std::vector<double> numbers;     // durations, counts, pinch geometry
    std::string text;                // scene name, file, key name, host name, label
    std::optional<std::string> arg;  // host argument, global/setting value
};

// Durations (wait, hold, drag, pinch) and frame counts are refused above a day of simulated
// time, so a typo cannot run for ever or build a gesture's steps without end.
inline constexpr double kMaxScriptSeconds = 86400;
inline constexpr uint64_t kMaxScriptFrames = 86400ull * 1000;  // a day at --fps 1000

struct ParseError {
    int line = 0;
    std::string reason;
};

struct Script {
    std::vector<Command> commands;
    std::string source;  // the text it was parsed from
};

// Parses a whole script; on the first malformed line returns its error instead.
std::variant<Script, ParseError> parseScript(const std::string& text);

// Strict decimal: optional sign, digits with an optional fraction; no exponents, no inf/nan.
std::optional<double> parseDecimal(const std::string& token);

// Shot labels become part of a file name: letters, digits, '-', '_' and '.', not leading '.'.
bool isSafeLabel(const std::string& label);

}  // namespace brindlemoor::runner
