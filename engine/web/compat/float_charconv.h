// Floating-point std::to_chars and std::from_chars for the browser build, whose C++
// library (Debian's emscripten) has only the integer ones. Included before every source
// of that build; the shortest round-trip text and the "general" parse, as the standard
// ones give.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

// Prints with one more significant digit each time until the text parses back to the same F. For
// 0.1f the first try, "0.1", already does.
template <class F>
inline to_chars_result moor_shortest_to_chars(char* first, char* last, F value, int digits) {
    char buf[64];
    int n = 0;
    for (int p = 1; p <= digits; ++p) {
        n = std::snprintf(buf, sizeof buf, "%.*g", p, double(value));
        // NaN never equals itself, so without this exit it would be printed again at every
        // precision.
        if (std::isnan(value) || std::isinf(value)) break;
        if (F(std::strtod(buf, nullptr)) == value) break;
    }
    // A range that is too small is left untouched. On success no terminating zero is written, so n
    // may fill it exactly.
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    for (int i = 0; i < n; ++i) first[i] = buf[i];
    return {first + n, errc()};
}

// Nine significant digits always identify a float, and seventeen a double, so the last try
// round-trips.
inline to_chars_result to_chars(char* first, char* last, float value) {
    return moor_shortest_to_chars(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return moor_shortest_to_chars(first, last, value, 17);
}

template <class F>
inline from_chars_result moor_general_from_chars(const char* first, const char* last, F& value) {
    const char* p = first;
    // strtod would skip leading spaces and accept a plus sign; this check turns both away first.
    if (p < last && *p == '-') ++p;
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'i' ||
                       *p == 'I' || *p == 'n' || *p == 'N'))
        return {first, errc::invalid_argument};
    // No hexadecimal in the general format: "0x1" reads as 0.
    if (*p == '0' && p + 1 < last && (p[1] == 'x' || p[1] == 'X')) {
        value = *first == '-' ? F(-0.0) : F(0);
        return {p + 1, errc()};
    }
    // strtod needs a terminated string, which the range need not be; the parsed length is then
    // carried back to first.
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* ptr = first + (end - text.c_str());
    // 1e39 is finite as a double but infinite as a float, so it is out of range, while a written
    // "inf" passes. On errors value keeps its old content.
    if (errno == ERANGE || (sizeof(F) < sizeof(double) && std::isfinite(d) && !std::isfinite(F(d))))
        return {ptr, errc::result_out_of_range};
    value = F(d);
    return {ptr, errc()};
}

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return moor_general_from_chars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return moor_general_from_chars(first, last, value);
}

}  // namespace std
#endif
