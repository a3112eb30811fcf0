// Fuzz entry: the runner's script parser.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "runner/script.h"

// Turns each input into script text, runs the parser on it and checks what either outcome
// promises. A refusal must carry a line number from 1 and a reason; an accepted script is walked
// command by command, first for limits shared by the ops, then for those of its own op. A broken
// promise reaches require, and an input that keeps them returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace brindlemoor::runner;
    using moor::fuzz::require;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parseScript(text);
    if (const auto* e = std::get_if<ParseError>(&parsed)) {
        require(e->line >= 1 && !e->reason.empty());
        return 0;
    }
    const Script& script = std::get<Script>(parsed);
    int lastLine = 0;
    for (const Command& c : script.commands) {
        // Strictly greater, so two commands cannot share a source line; starting from 0 also
        // forces the first line to be at least 1.
        require(c.line > lastLine);
        lastLine = c.line;
        for (int id : c.touchIds) require(id >= 0 && id <= 63);
        for (const PointArg& p : c.points) {
            require(std::isfinite(p.x) && std::isfinite(p.y));
            require(!p.byName || !p.name.empty());
        }
        for (double n : c.numbers) require(std::isfinite(n));
        switch (c.op) {
            case Op::Wait:
            case Op::Tap:
            case Op::Drag:
                require(c.numbers.back() >= 0 && c.numbers.back() <= kMaxScriptSeconds);
                break;
            case Op::Pinch:
                require(c.numbers.size() == 5 && c.numbers[4] <= kMaxScriptSeconds);
                break;
            case Op::Frames: require(c.numbers[0] <= double(kMaxScriptFrames)); break;
            case Op::Shot: require(c.text.empty() || isSafeLabel(c.text)); break;
            default: break;
        }
    }
    return 0;
}
