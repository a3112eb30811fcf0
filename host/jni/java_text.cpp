// UTF-16 and modified UTF-8 conversions for the JNI boundary.
#include "java_text.h"

#include <cstdint>

namespace javatext {
namespace {

// Converts text between UTF-16, standard UTF-8 and the JVM's modified UTF-8, and checks the shape
// of method signatures. The two directions treat bad input differently: fromUtf16 substitutes and
// carries on, while toModifiedUtf8 refuses the whole string. Both write through appendUtf8, which
// validates nothing and will encode a lone surrogate; the modified form depends on that.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            // The extra ++i then skips the low half, which would otherwise come out as U+FFFD.
            appendUtf8(out,
                       0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::optional<std::string> toModifiedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        char32_t c = 0;
        std::size_t len = 0;
        char32_t min = 0;
        if (b < 0x80) {
            c = b, len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, len = 2, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, len = 3, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, len = 4, min = 0x10000;
        } else {
            return std::nullopt;
        }
        // Must precede the loop, which reads up to s[i + len - 1]; i < n holds here, so the
        // subtraction cannot wrap.
        if (n - i < len) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // min catches overlong forms: C0 80 decodes to 0, below 0x80, so a NUL already in modified
        // form is refused.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        i += len;

        if (c == 0) {
            out += "\xC0\x80";
        } else if (c >= 0x10000) {
            // U+1F600 leaves v = 0xF600, which splits into D83D and DE00 and is written as the six
            // bytes ED A0 BD ED B8 80.
            const char32_t v = c - 0x10000;
            appendUtf8(out, 0xD800 + (v >> 10));
            appendUtf8(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace javatext

namespace javatext {

std::optional<std::size_t> stringParameterCount(std::string_view signature) {
    constexpr std::string_view kString = "Ljava/lang/String;";
    if (signature.size() < 3 || signature.front() != '(' || !signature.ends_with(")V"))
        return std::nullopt;
    std::string_view params = signature.substr(1, signature.size() - 3);
    std::size_t count = 0;
    while (!params.empty()) {
        // Any other parameter type ends the count, so "(I)V" gives nullopt while "()V" gives 0.
        if (!params.starts_with(kString)) return std::nullopt;
        params.remove_prefix(kString.size());
        ++count;
    }
    return count;
}

}  // namespace javatext
