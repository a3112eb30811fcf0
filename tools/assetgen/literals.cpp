// A small lexer for string literals: enough of C++ and Java to skip comments and
// character literals and to decode the usual escapes.
#include "assetgen/literals.h"

#include <cctype>

namespace moor::assetgen {

namespace {

// Scans source text once from left to right and turns it into the asset names it mentions.
// stringLiterals walks the text with a single index that readQuoted and readRaw take by reference
// and move past the literal they decode, so the scan resumes just after it. assetLiterals keeps
// the results that end in one of four extensions, and checkAssetLiteral compares one such name
// with a loaded manifest. Nothing is kept between calls.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted literal starting at s[i] == '"'; leaves i after the closing quote.
std::string readQuoted(std::string_view s, size_t& i) {
    std::string out;
    ++i;
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c == '\n') break;  // unterminated: stop at the line end
        // A backslash that is the last character of the text has nothing to escape and is kept as
        // it stands.
        if (c != '\\' || i >= s.size()) {
            out += c;
            continue;
        }
        char e = s[i++];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                int v = e - '0';
                // Takes at most two more octal digits after the first: \101 goes 1, then 1*8+0 =
                // 8, then 8*8+1 = 65, which is 'A'.
                for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
                    v = v * 8 + (s[i++] - '0');
                out += char(v);
                break;
            }
            case 'x': {
                int v = 0, digits = 0;
                // Stops after two hex digits, so \x4a gives 4*16+10 = 74, 'J', and a third digit
                // would be ordinary text.
                while (i < s.size() && hexValue(s[i]) >= 0 && digits < 2) {
                    v = v * 16 + hexValue(s[i++]);
                    ++digits;
                }
                out += char(v);
                break;
            }
            default: out += e;  // \" \\ \' \?
        }
    }
    if (i < s.size() && s[i] == '"') ++i;
    return out;
}

// R"delim( ... )delim" with s[i] at the quote.
std::string readRaw(std::string_view s, size_t& i) {
    size_t open = s.find('(', i);
    if (open == std::string_view::npos) {
        i = s.size();
        return {};
    }
    // The delimiter between the quote and the parenthesis is part of the end mark: for R"x(a)b)x"
    // the search is for )x" and the result is a)b.
    std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
    size_t end = s.find(close, open + 1);
    if (end == std::string_view::npos) end = s.size();
    std::string out(s.substr(open + 1, end - open - 1));
    i = std::min(s.size(), end + close.size());
    return out;
}

}  // namespace

std::vector<std::string> stringLiterals(std::string_view s) {
    std::vector<std::string> out;
    bool joinable = false;  // the last token was a literal, so a next one joins it
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            size_t end = s.find('\n', i);
            i = end == std::string_view::npos ? s.size() : end;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
            continue;
        }
        if (c == '\'' && i > 0 && std::isxdigit(uint8_t(s[i - 1]))) {
            ++i;  // a digit separator: 1'000
            continue;
        }
        if (c == '\'') {
            ++i;
            while (i < s.size() && s[i] != '\'' && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
            ++i;
            joinable = false;
            continue;
        }
        // An R that ends a longer word, such as BAR, is part of that word and does not start a raw
        // string.
        bool raw = c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(uint8_t(s[i - 1])) || s[i - 1] == '_'));
        if (c == '"' || raw) {
            std::string lit;
            if (raw) {
                ++i;
                lit = readRaw(s, i);
            } else {
                lit = readQuoted(s, i);
            }
            // Comments and white space leave joinable set, so literals on separate lines with a
            // comment between them still become one; other tokens, such as a comma, clear it.
            if (joinable && !out.empty())
                out.back() += lit;
            else
                out.push_back(lit);
            joinable = true;
            continue;
        }
        if (!std::isspace(uint8_t(c))) joinable = false;
        ++i;
    }
    return out;
}

std::vector<std::string> assetLiterals(std::string_view source) {
    std::vector<std::string> out;
    for (std::string& lit : stringLiterals(source))
        if (endsWith(lit, ".png") || endsWith(lit, ".mp3") || endsWith(lit, ".m4a") ||
            endsWith(lit, ".plist"))
            out.push_back(std::move(lit));
    return out;
}

// The order of the tests matters: a literal holding '%' is settled by the pattern test and never
// reaches the run-time names, which are compared as endings so that a literal may carry a
// directory in front.
std::string checkAssetLiteral(const Manifest& manifest, const std::string& literal) {
    if (manifest.hasFile(literal)) return {};
    if (literal.find('%') != std::string::npos) {
        if (manifest.hasPattern(literal)) return {};
        return "\"" + literal + "\" is not the pattern of a sequence of the manifest";
    }
    for (const std::string& written : manifest.writtenAtRuntime)
        if (endsWith(literal, written)) return {};
    return "\"" + literal + "\" is not in the manifest";
}

}  // namespace moor::assetgen
