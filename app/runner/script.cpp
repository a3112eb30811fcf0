// Script parsing: every line is checked before the run starts.
#include "runner/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

namespace brindlemoor::runner {
namespace {

// The end offset lets restOfLine() go back to the raw line and keep the spacing inside free text,
// which the split into tokens loses.
struct Token {
    std::string text;
    std::size_t end = 0;  // offset just past the token in the line
};

// Counting '\r' as space lets scripts with CRLF line ends parse like those with LF, as
// parseScript() cuts only at '\n'.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Drops a comment: a '#' at the line's start, or after a space and followed by a space or
// the line's end, so "#1" and "down #1 ..." stay touch ids.
std::string stripComment(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '#') continue;
        if (i == 0) return {};
        const bool afterSpace = isSpace(line[i - 1]);
        // In "tap @door # open it" the '#' has a space on both sides and the rest is cut; in "down
        // #1 5 5" a digit follows, so the line stays whole. This runs before tokenizing, so a lone
        // '#' also ends free text such as a host argument.
        const bool beforeSpace = i + 1 == line.size() || isSpace(line[i + 1]);
        if (afterSpace && beforeSpace) return line.substr(0, i);
    }
    return line;
}

std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && !isSpace(line[j])) ++j;
        // j is one past the token's last character, so a token is never empty and its first
        // character can be read unchecked.
        out.push_back({line.substr(i, j - i), j});
        i = j;
    }
    return out;
}

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) ++a;
    while (b > a && isSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The cast matters: std::isalnum is undefined for a negative char, which bytes of UTF-8 text can
// be. '+' is left out, and that is what ends the name in "@name+DX,DY".
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// A cursor over one line's tokens. The readers take the token at pos and step past it on success;
// on failure they record a reason and return false, so calls can be chained with && and the first
// failure stops the parse. `line` is a reference, so the string must outlive the parser.
struct LineParser {
    const std::string& line;
    std::vector<Token> tokens;
    std::size_t pos = 1;  // tokens[0] is the command
    std::string error;

    bool atEnd() const { return pos >= tokens.size(); }
    const std::string& peek() const { return tokens[pos].text; }
    std::string restOfLine() {
        if (atEnd()) return {};
        // Starts right after the last token read: in "host say hello  world" with pos at 2,
        // tokens[1] ends at offset 8 and the result is "hello  world", both spaces kept.
        const std::size_t start = pos == 0 ? 0 : tokens[pos - 1].end;
        pos = tokens.size();
        return trim(line.substr(start));
    }

    bool fail(std::string why) {
        // The first reason is kept, so a later failure can't hide the cause.
        if (error.empty()) error = std::move(why);
        return false;
    }

    bool number(double& out, const char* what) {
        if (atEnd()) return fail(std::string("missing ") + what);
        auto v = parseDecimal(peek());
        if (!v) return fail("bad number '" + peek() + "' for " + what);
        out = *v;
        ++pos;
        return true;
    }

    bool nonNegative(double& out, const char* what) {
        if (!number(out, what)) return false;
        if (out < 0) return fail(std::string(what) + " must not be negative");
        return true;
    }

    // A duration: from zero up to a day of simulated time.
    bool duration(double& out, const char* what) {
        if (!nonNegative(out, what)) return false;
        if (out > kMaxScriptSeconds)
            return fail(std::string(what) + " above " + std::to_string(int(kMaxScriptSeconds)) +
                        " (a day)");
        return true;
    }

    bool touchId(int& id) {
        id = 0;
        // A missing id is not an error: the touch is 0 and the token is left for the next reader,
        // so "down 10 20" works.
        if (atEnd() || peek().empty() || peek()[0] != '#') return true;
        const std::string digits = peek().substr(1);
        int value = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars may stop early, so p must have reached the end: this refuses "#1x", while "#"
        // has no digits and a huge number sets ec.
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() ||
            value < 0 || value > 63)
            return fail("bad touch id '" + peek() + "' (expected #0 to #63)");
        id = value;
        ++pos;
        return true;
    }

    bool point(PointArg& out) {
        if (atEnd()) return fail("missing point");
        const std::string& tok = peek();
        if (tok[0] == '@') {
            // For "@door+4,-2" the scan stops at i = 5, giving the name "door" and offs "4,-2", so
            // x = 4 and y = -2. As '-' is a name character, "@door-4" names a node "door-4" and
            // has no offset.
            std::size_t i = 1;
            while (i < tok.size() && isNameChar(tok[i])) ++i;
            out.byName = true;
            out.name = tok.substr(1, i - 1);
            if (out.name.empty()) return fail("bad node name '" + tok + "'");
            if (i < tok.size()) {
                if (tok[i] != '+') return fail("bad node reference '" + tok + "'");
                const std::string offs = tok.substr(i + 1);
                const std::size_t comma = offs.find(',');
                if (comma == std::string::npos)
                    return fail("bad offset in '" + tok + "' (expected +DX,DY)");
                auto dx = parseDecimal(offs.substr(0, comma));
                auto dy = parseDecimal(offs.substr(comma + 1));
                if (!dx || !dy) return fail("bad offset in '" + tok + "' (expected +DX,DY)");
                out.x = *dx;
                out.y = *dy;
            }
            ++pos;
            return true;
        }
        out.byName = false;
        return number(out.x, "x") && number(out.y, "y");
    }

    bool nodeName(std::string& out) {
        if (atEnd()) return fail("missing @name");
        PointArg p;
        const std::string tok = peek();
        if (tok[0] != '@') return fail("expected @name, got '" + tok + "'");
        if (!point(p)) return false;
        // The search for '+' is needed as well, since "@door+0,0" leaves both offsets at zero.
        if (p.x != 0 || p.y != 0 || tok.find('+') != std::string::npos)
            return fail("no offset allowed in '" + tok + "'");
        out = p.name;
        return true;
    }

    bool word(std::string& out, const char* what) {
        if (atEnd()) return fail(std::string("missing ") + what);
        out = peek();
        ++pos;
        return true;
    }

    // Ends a line's parse: arguments left over are an error, so a command with too many is refused
    // rather than cut short.
    bool done() {
        if (!error.empty()) return false;
        if (!atEnd()) return fail("unexpected argument '" + peek() + "'");
        return true;
    }
};

bool parseLine(LineParser& p, Command& c) {
    const std::string& name = p.tokens[0].text;
    // The op given for "expect" is provisional: the default case below reads the next word and
    // sets the real one.
    static const std::map<std::string, Op> simple = {
        {"wait", Op::Wait},
        {"frames", Op::Frames},
        {"down", Op::Down},
        {"move", Op::Move},
        {"up", Op::Up},
        {"cancel", Op::Cancel},
        {"tap", Op::Tap},
        {"drag", Op::Drag},
        {"pinch", Op::Pinch},
        {"key", Op::Key},
        {"background", Op::Background},
        {"foreground", Op::Foreground},
        {"host", Op::Host},
        {"shot", Op::Shot},
        {"dump", Op::Dump},
        {"quit", Op::Quit},
        {"expect", Op::ExpectScene},
    };
    auto it = simple.find(name);
    if (it == simple.end()) return p.fail("unknown command '" + name + "'");
    c.op = it->second;
    double v = 0;
    switch (c.op) {
        case Op::Wait:
            if (!p.duration(v, "seconds")) return false;
            c.numbers.push_back(v);
            break;
        case Op::Frames: {
            if (!p.nonNegative(v, "frame count")) return false;
            if (v != std::floor(v)) return p.fail("frame count must be a whole number");
            if (v > double(kMaxScriptFrames))
                return p.fail("frame count above " + std::to_string(kMaxScriptFrames) +
                              " (a day at the fastest clock)");
            c.numbers.push_back(v);
            break;
        }
        case Op::Down:
        case Op::Move:
        case Op::Up:
        case Op::Cancel: {
            // Further "#ID P" on the line are touches of the same event: fingers moving together.
            int id = 0;
            if (!p.touchId(id)) return false;
            // "down #1 10 20 #2 30 40" runs twice and leaves touchIds {1, 2} with one point each;
            // "down 10 20 #0 30 40" is refused, because the first touch without an id is already
            // 0. For cancel only ids are gathered, so points stays empty.
            for (;;) {
                if (std::find(c.touchIds.begin(), c.touchIds.end(), id) != c.touchIds.end())
                    return p.fail("touch #" + std::to_string(id) + " twice in one event");
                c.touchIds.push_back(id);
                if (c.op != Op::Cancel) {
                    PointArg pt;
                    if (!p.point(pt)) return false;
                    c.points.push_back(pt);
                }
                if (p.atEnd() || p.peek()[0] != '#') break;
                if (!p.touchId(id)) return false;
            }
            c.touchId = c.touchIds.front();
            break;
        }
        case Op::Tap: {
            PointArg pt;
            if (!p.point(pt)) return false;
            c.points.push_back(pt);
            double hold = 0.05;
            // Without a hold argument the 0.05 s set above stays, so numbers holds one entry for
            // each tap.
            if (!p.atEnd() && !p.duration(hold, "hold seconds")) return false;
            c.numbers.push_back(hold);
            break;
        }
        case Op::Drag: {
            PointArg a, b;
            if (!p.point(a) || !p.point(b) || !p.duration(v, "seconds")) return false;
            c.points = {a, b};
            c.numbers.push_back(v);
            break;
        }
        case Op::Pinch: {
            double x, y, d1, d2, s;
            if (!p.number(x, "x") || !p.number(y, "y") || !p.nonNegative(d1, "start distance") ||
                !p.nonNegative(d2, "end distance") || !p.duration(s, "seconds"))
                return false;
            // Position is the only label these values keep: x, y, start distance, end distance,
            // seconds.
            c.numbers = {x, y, d1, d2, s};
            break;
        }
        case Op::Key:
            if (!p.word(c.text, "key name")) return false;
            if (c.text != "back" && c.text != "menu")
                return p.fail("unknown key '" + c.text + "' (expected back or menu)");
            break;
        case Op::Background:
        case Op::Foreground:
        case Op::Dump:
        case Op::Quit: break;
        case Op::Host: {
            if (!p.word(c.text, "callback name")) return false;
            if (!isIdentifier(c.text)) return p.fail("bad callback name '" + c.text + "'");
            // arg stays unset when nothing follows the name, which keeps "no argument" apart from
            // any text.
            if (!p.atEnd()) c.arg = p.restOfLine();
            break;
        }
        case Op::Shot:
            if (!p.atEnd()) {
                p.word(c.text, "label");
                if (!isSafeLabel(c.text))
                    return p.fail("bad shot label '" + c.text +
                                  "' (letters, digits, '-', '_', '.'; not starting with '.')");
            }
            break;
        // Reached only by "expect", the one op in the table without a case above. The second word
        // picks the final op and how the rest of the line is read.
        default: {  // expect ...
            std::string what;
            if (!p.word(what, "what to expect")) return false;
            if (what == "scene") {
                c.op = Op::ExpectScene;
                if (!p.word(c.text, "scene name")) return false;
            } else if (what == "visible" || what == "hidden") {
                c.op = what == "visible" ? Op::ExpectVisible : Op::ExpectHidden;
                if (!p.nodeName(c.text)) return false;
            } else if (what == "sound" || what == "music") {
                c.op = what == "sound" ? Op::ExpectSound : Op::ExpectMusic;
                c.text = p.restOfLine();
                if (c.text.empty()) return p.fail("missing file name");
            } else if (what == "global") {
                c.op = Op::ExpectGlobal;
                std::string value;
                // A global's value is a single word, so a further word fails in done(); a setting
                // below takes the rest of the line, spaces included.
                if (!p.word(c.text, "global name") || !p.word(value, "value")) return false;
                c.arg = value;
            } else if (what == "setting") {
                c.op = Op::ExpectSetting;
                if (!p.word(c.text, "setting key")) return false;
                if (p.atEnd()) return p.fail("missing value");
                c.arg = p.restOfLine();
            } else {
                return p.fail("unknown expectation '" + what + "'");
            }
        }
    }
    return p.done();
}

}  // namespace

std::optional<double> parseDecimal(const std::string& token) {
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t digits = 0, fracDigits = 0;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])))
            ++i, ++fracDigits;
    }
    // i stops at the first character that doesn't fit, so "1e3" and "nan" fail here. ".5" and "5."
    // pass, "." doesn't. With at most 15 whole digits, an integer stays below 2^53 and is held
    // exactly by a double; leading zeros count towards the limit.
    if (i != token.size() || digits + fracDigits == 0 || digits > 15) return std::nullopt;
    const double v = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool isSafeLabel(const std::string& label) {
    if (label.empty() || label.size() > 64 || label[0] == '.') return false;
    for (char c : label)
        if (!isNameChar(c)) return false;
    return true;
}

std::variant<Script, ParseError> parseScript(const std::string& text) {
    Script script;
    script.source = text;
    std::size_t start = 0;
    int lineNo = 0;
    // A byte-order mark some editors write is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    // The <= lets empty text, or the empty piece after a final newline, through once; the loop
    // then ends at the break for end == text.size().
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lineNo;
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        // Checked on the raw line, so a NUL inside a comment is refused too.
        if (raw.find('\0') != std::string::npos) return ParseError{lineNo, "NUL byte in line"};
        const std::string line = stripComment(raw);
        LineParser p{line, tokenize(line), 1, {}};
        // Blank and comment-only lines give no command but have been counted, so reported line
        // numbers match the text.
        if (p.tokens.empty()) {
            if (end == text.size()) break;
            continue;
        }
        Command c;
        c.line = lineNo;
        if (!parseLine(p, c)) return ParseError{lineNo, p.error};
        script.commands.push_back(std::move(c));
        if (end == text.size()) break;
    }
    return script;
}

}  // namespace brindlemoor::runner
