// Recursive-descent property-list reader; every loop advances, every nesting is capped.
#include "particles/plist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace moor::plist {

// Keys and items are parallel: items[i] belongs to keys[i]. The scan is linear, so a caller
// reading many keys from a big dict pays for each lookup. The result points into this value's own
// items and lasts only as long as they stay unchanged.
const Value* Value::find(std::string_view key) const {
    if (type != Type::Dict) return nullptr;
    // A non-dict has already returned null above, so a caller can chain a lookup on an array or a
    // number and get the same answer as for an absent key.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

const char* errcName(Errc code) {
    switch (code) {
        case Errc::InputTooLarge: return "InputTooLarge";
        case Errc::TooDeep: return "TooDeep";
        case Errc::TooManyElements: return "TooManyElements";
        case Errc::UnexpectedEnd: return "UnexpectedEnd";
        case Errc::Syntax: return "Syntax";
        case Errc::UnknownElement: return "UnknownElement";
        case Errc::MismatchedTag: return "MismatchedTag";
        case Errc::ExpectedKey: return "ExpectedKey";
        case Errc::DuplicateKey: return "DuplicateKey";
        case Errc::BadEntity: return "BadEntity";
        case Errc::BadNumber: return "BadNumber";
        case Errc::BadData: return "BadData";
        case Errc::TrailingContent: return "TrailingContent";
    }
    // Reached only when the value matches none of the cases; the switch has no default, so a
    // compiler can warn about an enumerator left out.
    return "?";
}

namespace {

// Fixed to the four XML whitespace characters and independent of the locale. Tags, number
// trimming, the control character test in text and base64 decoding share it, so a change here
// changes them together.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// ASCII only: a byte of 0x80 or above cannot start or continue an element name.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Returns a narrower view of the same characters, so the result lives only as long as the
// argument's buffer. All-space input gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Does no range check of its own: entity() refuses surrogates and anything above 0x10FFFF before
// calling. For example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Shown in messages; a tag name from the input is clipped so a message stays one short line.
std::string shown(std::string_view name) {
    std::string s(name.substr(0, 40));
    // Tag names hold only name characters already, but entity() passes raw input here, where a
    // newline or control byte could otherwise break the one-line message.
    for (char& c : s)
        if (!isNameChar(c)) c = '?';
    return s;
}

// The views point into the parsed text and copy nothing. closing and selfClosing are never both
// set, and start is the offset of '<', used to place errors.
struct Tag {
    std::string_view name;
    bool closing = false;
    bool selfClosing = false;
    std::size_t start = 0;
    std::string_view version;  // the one attribute the subset knows
    bool hasVersion = false;
};

// A single forward pass over the text with one cursor, p_. document() handles the prologue and the
// plist element, value() dispatches on the element name, and dict() and array() call value() again
// for their children. A method returning bool leaves p_ just after what it consumed when it
// succeeds; on failure it has filled error_ through fail(), and callers must return false at once
// so that the first error is the one reported. The cursor and element count are not reset, so one
// Parser serves one run().
class Parser {
public:
    Parser(std::string_view s, const Limits& limits) : s_(s), limits_(limits) {}

    Result run() {
        Result r;
        if (s_.size() > limits_.maxBytes) {
            r.error = {Errc::InputTooLarge, 0,
                       "input is " + std::to_string(s_.size()) + " bytes, the limit is " +
                           std::to_string(limits_.maxBytes)};
            return r;
        }
        Value v;
        if (document(v)) {
            r.value = std::move(v);
        } else {
            r.error = std::move(error_);
        }
        return r;
    }

private:
    std::string_view s_;
    // Held by reference, so the limits must outlive the parser; parse() ensures this by using a
    // temporary within the call.
    const Limits& limits_;
    std::size_t p_ = 0;
    std::size_t elements_ = 0;
    Error error_;

    bool fail(Errc code, std::size_t at, const std::string& what) {
        // Keeps the end iterator of the count inside the text.
        at = std::min(at, s_.size());
        const int line = 1 + int(std::count(s_.begin(), s_.begin() + std::ptrdiff_t(at), '\n'));
        error_ = {code, line, "line " + std::to_string(line) + ": " + what};
        return false;
    }
    bool failEnd(const std::string& what) { return fail(Errc::UnexpectedEnd, s_.size(), what); }

    bool atEnd() const { return p_ >= s_.size(); }
    // substr throws if p_ is beyond the end, so every advance must leave p_ at or before
    // s_.size(). Close to the end the shorter tail simply does not match.
    bool lookingAt(std::string_view t) const { return s_.substr(p_).starts_with(t); }

    bool skipComment() {
        const std::size_t start = p_;
        // The search starts after the four opening characters, so the dashes of "<!-->" cannot
        // serve as both the opening and the end.
        const std::size_t end = s_.find("-->", p_ + 4);
        if (end == std::string_view::npos)
            return fail(Errc::UnexpectedEnd, start, "unterminated comment");
        p_ = end + 3;
        return true;
    }

    // Whitespace and comments between elements.
    bool skipMisc() {
        // Loops because a comment may be followed by more whitespace or another comment. It also
        // returns true at the end of input, so callers test atEnd() before reading s_[p_].
        for (;;) {
            while (!atEnd() && isSpace(s_[p_])) ++p_;
            if (!lookingAt("<!--")) return true;
            if (!skipComment()) return false;
        }
    }

    bool document(Value& out) {
        // The byte order mark and the XML declaration count only at the very start; a declaration
        // after whitespace is caught by the "<?" test below.
        if (lookingAt("\xEF\xBB\xBF")) p_ += 3;
        if (lookingAt("<?xml")) {
            // Whitespace must follow, otherwise a different instruction such as <?xml-stylesheet
            // would pass as the declaration.
            if (p_ + 5 >= s_.size() || !isSpace(s_[p_ + 5]))
                return fail(Errc::Syntax, p_, "malformed XML declaration");
            const std::size_t end = s_.find("?>", p_);
            if (end == std::string_view::npos) return failEnd("unterminated XML declaration");
            // The declaration is skipped without reading its contents, so an encoding named there
            // has no effect on how the bytes are taken.
            p_ = end + 2;
        }
        if (!skipMisc()) return false;
        if (lookingAt("<!DOCTYPE")) {
            if (!doctype()) return false;
            if (!skipMisc()) return false;
        }
        if (atEnd()) return failEnd("expected <plist>");
        // Tested before readTag(), which would report such markup as an unknown element and not as
        // a misplaced declaration.
        if (lookingAt("<?") || lookingAt("<!"))
            return fail(Errc::Syntax, p_, "unexpected declaration before <plist>");
        if (s_[p_] != '<') return fail(Errc::Syntax, p_, "expected <plist>");
        Tag tag;
        // The only call that allows an attribute; elsewhere even version is refused.
        if (!readTag(tag, true)) return false;
        if (tag.closing || tag.name != "plist")
            return fail(Errc::Syntax, tag.start,
                        "expected <plist>, found <" + shown(tag.name) + ">");
        if (tag.selfClosing) return fail(Errc::Syntax, tag.start, "empty <plist/>");
        // A missing version is accepted; a present one must be exactly "1.0".
        if (tag.hasVersion && tag.version != "1.0")
            return fail(Errc::Syntax, tag.start, "unsupported plist version");
        if (!skipMisc()) return false;
        if (atEnd()) return failEnd("expected a value inside <plist>");
        if (!value(out, 0)) return false;
        if (!skipMisc()) return false;
        // Requires the closing tag right after the first value, so a second value inside <plist>
        // is a syntax error.
        if (!closeTag("plist")) return false;
        if (!skipMisc()) return false;
        if (!atEnd()) return fail(Errc::TrailingContent, p_, "content after </plist>");
        return true;
    }

    // <!DOCTYPE plist PUBLIC "..." "...">; an internal subset could declare entities, so none.
    bool doctype() {
        const std::size_t start = p_;
        p_ += 9;
        // Holds the quote character that is open, or 0. Inside quotes '>', '[' and '<' are plain
        // text, so an identifier containing them does not end or fail the DOCTYPE.
        char quote = 0;
        for (; !atEnd(); ++p_) {
            const char c = s_[p_];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                return fail(Errc::Syntax, p_, "DOCTYPE internal subset is not supported");
            } else if (c == '<') {
                return fail(Errc::Syntax, p_, "unexpected '<' in DOCTYPE");
            } else if (c == '>') {
                ++p_;
                return true;
            }
        }
        return fail(Errc::UnexpectedEnd, start, "unterminated DOCTYPE");
    }

    // At '<': reads <name attr="v" ...>, </name> or <name/>.
    bool readTag(Tag& tag, bool allowVersion) {
        // Clears results from earlier use, so the flags describe this tag alone.
        tag = Tag{};
        tag.start = p_;
        ++p_;
        if (!atEnd() && s_[p_] == '/') {
            tag.closing = true;
            ++p_;
        }
        if (atEnd()) return failEnd("unterminated tag");
        // No whitespace is allowed after '<' or "</".
        if (!isNameStart(s_[p_])) {
            if (s_[p_] == '!' || s_[p_] == '?')
                return fail(Errc::UnknownElement, tag.start, "unsupported markup");
            return fail(Errc::Syntax, tag.start, "expected an element name after '<'");
        }
        const std::size_t nameStart = p_;
        while (!atEnd() && isNameChar(s_[p_])) ++p_;
        tag.name = s_.substr(nameStart, p_ - nameStart);
        for (;;) {
            // Remembered to tell whether whitespace was skipped: an attribute must be set apart
            // from what precedes it, so version="1.0"x="2" fails at x.
            const std::size_t before = p_;
            while (!atEnd() && isSpace(s_[p_])) ++p_;
            if (atEnd()) return failEnd("unterminated tag <" + shown(tag.name) + ">");
            const char c = s_[p_];
            if (c == '>') {
                ++p_;
                return true;
            }
            // A closing tag does not get this branch, so </name/> ends as a malformed tag.
            if (c == '/' && !tag.closing) {
                if (p_ + 1 < s_.size() && s_[p_ + 1] == '>') {
                    p_ += 2;
                    tag.selfClosing = true;
                    return true;
                }
                return fail(Errc::Syntax, p_, "expected '>' after '/'");
            }
            if (tag.closing || !isNameStart(c) || p_ == before)
                return fail(Errc::Syntax, p_, "malformed tag <" + shown(tag.name) + ">");
            if (!attribute(tag, allowVersion)) return false;
        }
    }

    // Expects p_ on the first character of the name. The attribute is read whole before its name
    // is judged, so broken quoting is reported ahead of an unexpected name. The value stays as raw
    // text, with entities not decoded.
    bool attribute(Tag& tag, bool allowVersion) {
        const std::size_t start = p_;
        while (!atEnd() && isNameChar(s_[p_])) ++p_;
        const std::string_view name = s_.substr(start, p_ - start);
        while (!atEnd() && isSpace(s_[p_])) ++p_;
        if (atEnd() || s_[p_] != '=')
            return fail(Errc::Syntax, p_, "expected '=' after attribute name");
        ++p_;
        while (!atEnd() && isSpace(s_[p_])) ++p_;
        if (atEnd()) return failEnd("unterminated attribute");
        const char quote = s_[p_];
        if (quote != '"' && quote != '\'')
            return fail(Errc::Syntax, p_, "expected a quoted attribute value");
        const std::size_t valueStart = ++p_;
        while (!atEnd() && s_[p_] != quote && s_[p_] != '<') ++p_;
        if (atEnd()) return failEnd("unterminated attribute value");
        // Stopping at '<' reports a missing closing quote near its place, before the scan swallows
        // the elements that follow.
        if (s_[p_] == '<') return fail(Errc::Syntax, p_, "'<' in attribute value");
        const std::string_view val = s_.substr(valueStart, p_ - valueStart);
        ++p_;
        if (!allowVersion || name != "version")
            return fail(Errc::Syntax, start, "unexpected attribute on <" + shown(tag.name) + ">");
        if (tag.hasVersion) return fail(Errc::Syntax, start, "duplicate attribute");
        tag.hasVersion = true;
        tag.version = val;
        return true;
    }

    // Once "</" is seen, readTag() can only yield a closing tag, so comparing the name is enough.
    // The comparison is case-sensitive, and whitespace before '>' is allowed.
    bool closeTag(std::string_view name) {
        if (atEnd()) return failEnd("expected </" + std::string(name) + ">");
        if (!lookingAt("</"))
            return fail(Errc::Syntax, p_, "expected </" + std::string(name) + ">");
        Tag tag;
        if (!readTag(tag, false)) return false;
        if (tag.name != name)
            return fail(Errc::MismatchedTag, tag.start,
                        "expected </" + std::string(name) + ">, found </" + shown(tag.name) + ">");
        return true;
    }

    // Counts values and keys, but not <plist> itself: a dict with two string entries makes 1 + 2 +
    // 2 = 5. Exactly maxElements are accepted and the next one fails.
    bool count(std::size_t at) {
        if (++elements_ > limits_.maxElements)
            return fail(Errc::TooManyElements, at,
                        "more than " + std::to_string(limits_.maxElements) + " elements");
        return true;
    }

    // Character data up to </name>, entities decoded; comments inside are skipped.
    bool text(std::string_view name, std::string& out) {
        for (;;) {
            if (atEnd()) return failEnd("expected </" + std::string(name) + ">");
            const char c = s_[p_];
            if (c == '<') {
                if (lookingAt("<!--")) {
                    // The text on both sides joins up: "ab", a comment and "cd" give "abcd".
                    if (!skipComment()) return false;
                    continue;
                }
                if (lookingAt("</")) return closeTag(name);
                if (lookingAt("<![CDATA["))
                    return fail(Errc::UnknownElement, p_, "CDATA sections are not supported");
                return fail(Errc::Syntax, p_,
                            "unexpected element inside <" + std::string(name) + ">");
            }
            if (c == '&') {
                // Decoded characters go straight to the output and are not scanned again, so
                // "&amp;lt;" yields the text "&lt;" and a decoded '<' cannot open a tag.
                if (!entity(out)) return false;
                continue;
            }
            // The cast matters where char is signed: UTF-8 bytes of 0x80 and above would be
            // negative there and be refused as control characters.
            if (uint8_t(c) < 0x20 && !isSpace(c))
                return fail(Errc::Syntax, p_, "control character in text");
            out += c;
            ++p_;
        }
    }

    bool entity(std::string& out) {
        const std::size_t start = p_;
        // Looks at 12 bytes, the '&' included, so a stray '&' does not search the rest of the
        // file. The longest references without leading zeros, such as "&#1114111;", take 10.
        const std::size_t rel = s_.substr(p_, 12).find(';');
        if (rel == std::string_view::npos)
            return fail(Errc::BadEntity, start, "unterminated entity");
        const std::size_t semi = p_ + rel;
        const std::string_view name = s_.substr(p_ + 1, semi - p_ - 1);
        // Moved before the name is checked, which is why the errors below use start.
        p_ = semi + 1;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            // Only a lower-case x marks hex. With "&#X41;" the X is left among the decimal digits
            // and the reference fails.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            const auto [ptr, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // The characters XML 1.0 permits: "&#9;" passes, while "&#0;" and the surrogate
            // "&#xD800;" do not. If parsing fails cp stays 0, which is refused as well.
            const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD ||
                                 (cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) &&
                                  cp != 0xFFFE && cp != 0xFFFF);
            // The end pointer must reach the last digit, or "&#12a;" would be taken as 12.
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() ||
                !allowed)
                return fail(Errc::BadEntity, start, "bad character reference");
            appendUtf8(out, cp);
        } else {
            return fail(Errc::BadEntity, start, "unknown entity &" + shown(name) + ";");
        }
        return true;
    }

    // At '<' of an element that must be a value.
    bool value(Value& out, int depth) {
        Tag tag;
        const std::size_t at = p_;
        if (s_[p_] != '<') return fail(Errc::Syntax, p_, "unexpected text, expected a value");
        if (!readTag(tag, false)) return false;
        if (tag.closing)
            return fail(Errc::Syntax, at, "expected a value, found </" + shown(tag.name) + ">");
        if (!count(at)) return false;
        const std::string_view n = tag.name;
        if (n == "dict" || n == "array") {
            // Bounds the recursion and therefore the stack. With maxDepth 2 a dict inside a dict
            // passes and a third level fails, even an empty one; scalars in the deepest container
            // are not limited.
            if (depth + 1 > limits_.maxDepth)
                return fail(Errc::TooDeep, at,
                            "nesting deeper than " + std::to_string(limits_.maxDepth));
            out.type = n == "dict" ? Type::Dict : Type::Array;
            // A self-closed container is a valid empty one, its type already set.
            if (tag.selfClosing) return true;
            return n == "dict" ? dict(out, depth + 1) : array(out, depth + 1);
        }
        if (n == "true" || n == "false") {
            out.type = Type::Bool;
            out.boolean = n == "true";
            // Accepts <true/> and <true></true>. closeTag() wants "</" at once, so even a space
            // between the tags is an error.
            return tag.selfClosing || closeTag(n);
        }
        if (n == "string" || n == "real" || n == "integer" || n == "data") {
            std::string body;
            // A self-closed element leaves body empty, which makes an empty string or empty data
            // but a bad number.
            if (!tag.selfClosing && !text(n, body)) return false;
            if (n == "string") {
                out.type = Type::String;
                // Strings keep their surrounding whitespace; only numbers are trimmed.
                out.text = std::move(body);
                return true;
            }
            if (n == "data") {
                auto bytes = decodeBase64(body);
                if (!bytes) return fail(Errc::BadData, at, "bad base64 in <data>");
                out.type = Type::Data;
                // Decoded bytes share the text field with strings, so the contents may include
                // zero bytes; type tells the two apart.
                out.text = std::move(*bytes);
                return true;
            }
            return number(n == "real", body, at, out);
        }
        // Also reached inside a dict, when a second <key> stands where the first one's value
        // belongs.
        if (n == "key") return fail(Errc::Syntax, at, "<key> outside a <dict>");
        return fail(Errc::UnknownElement, at, "unknown element <" + shown(n) + ">");
    }

    bool number(bool real, std::string_view body, std::size_t at, Value& out) {
        // from_chars skips no leading whitespace, and the check that it reached the end refuses
        // trailing whitespace, so both must go first.
        const std::string_view t = trim(body);
        const char* first = t.data();
        const char* last = t.data() + t.size();
        if (real) {
            double d = 0;
            const auto [ptr, ec] = std::from_chars(first, last, d);
            // The whole text must be one number: "1.5x" fails, and so does a leading '+', which
            // from_chars does not accept. It does accept "inf" and "nan", hence the finite test.
            if (t.empty() || ec != std::errc() || ptr != last || !std::isfinite(d))
                return fail(Errc::BadNumber, at,
                            "bad <real> '" + std::string(t.substr(0, 24)) + "'");
            out.type = Type::Real;
            out.real = d;
        } else {
            int64_t i = 0;
            const auto [ptr, ec] = std::from_chars(first, last, i);
            // A value outside int64_t, such as 9223372036854775808, is an error and is not
            // clamped.
            if (t.empty() || ec != std::errc() || ptr != last)
                return fail(Errc::BadNumber, at,
                            "bad <integer> '" + std::string(t.substr(0, 24)) + "'");
            out.type = Type::Integer;
            out.integer = i;
        }
        return true;
    }

    bool dict(Value& out, int depth) {
        std::unordered_set<std::string> seen;  // a flat scan would be quadratic in a huge dict
        for (;;) {
            if (!skipMisc()) return false;
            if (atEnd()) return failEnd("expected </dict>");
            if (lookingAt("</")) return closeTag("dict");
            const std::size_t at = p_;
            if (s_[p_] != '<') return fail(Errc::Syntax, at, "unexpected text, expected <key>");
            Tag tag;
            if (!readTag(tag, false)) return false;
            if (tag.closing || tag.name != "key")
                return fail(Errc::ExpectedKey, at,
                            "expected <key>, found <" + shown(tag.name) + ">");
            if (!count(at)) return false;
            std::string key;
            if (!tag.selfClosing && !text("key", key)) return false;
            // Inserts a copy, because key itself is moved into the result below. An empty key is
            // allowed, but only once per dict.
            if (!seen.insert(key).second)
                return fail(Errc::DuplicateKey, at, "duplicate key '" + key.substr(0, 40) + "'");
            if (!skipMisc()) return false;
            if (atEnd()) return failEnd("expected a value for key '" + key.substr(0, 40) + "'");
            // Checked here so that the message can name the key; value() would report only the
            // closing tag.
            if (lookingAt("</"))
                return fail(Errc::Syntax, p_, "key '" + key.substr(0, 40) + "' has no value");
            Value v;
            // depth already includes this dict, as value() added one before calling.
            if (!value(v, depth)) return false;
            // Both lists grow only after the value has parsed, which keeps them the same length
            // for find().
            out.keys.push_back(std::move(key));
            out.items.push_back(std::move(v));
        }
    }

    bool array(Value& out, int depth) {
        for (;;) {
            if (!skipMisc()) return false;
            if (atEnd()) return failEnd("expected </array>");
            // Checked before each item, so <array></array> gives an empty array. The keys list
            // stays empty for arrays.
            if (lookingAt("</")) return closeTag("array");
            Value v;
            if (!value(v, depth)) return false;
            out.items.push_back(std::move(v));
        }
    }
};

}  // namespace

Result parse(std::string_view text, const Limits& limits) { return Parser(text, limits).run(); }

// Whitespace is skipped anywhere, so wrapped lines decode. Any other character outside the
// alphabet gives nullopt, and empty text gives an empty string.
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0, symbols = 0, padding = 0;
    for (const char c : text) {
        if (isSpace(c)) continue;
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ++padding;
            continue;
        } else
            return std::nullopt;
        if (padding) return std::nullopt;  // data after padding
        ++symbols;
        // Old bits fall off the top of the unsigned accumulator harmlessly, since at most 12 low
        // bits are still needed.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        // The count of pending bits runs 6, 4, 2, 0 over a group. For "TWFu", T = 19 and W = 22
        // make 1238 with 12 bits; shifting by 4 gives 77, 'M', and 4 bits wait for the next
        // symbol.
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // A lone symbol in the last group carries no whole byte; padding must complete the group.
    if (symbols % 4 == 1 || padding > 2) return std::nullopt;
    // Padding may be left out altogether, but if present it must fill the group: "TQ" and "TQ=="
    // both give "M", while "TQ=" is refused.
    if (padding && (symbols + padding) % 4 != 0) return std::nullopt;
    return out;
}

}  // namespace moor::plist
