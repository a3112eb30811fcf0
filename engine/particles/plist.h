// A strict reader for the XML property-list subset that particle editors write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moor::plist {

enum class Type { Dict, Array, String, Real, Integer, Bool, Data };

// One node of the value tree. Dicts keep their keys in file order (keys[i] names items[i]).
struct Value {
    Type type = Type::Dict;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;               // String: decoded text; Data: decoded bytes
    std::vector<std::string> keys;  // Dict only
    std::vector<Value> items;       // Dict values or Array elements

    const Value* find(std::string_view key) const;
    bool isNumber() const { return type == Type::Real || type == Type::Integer; }
    double number() const { return type == Type::Integer ? double(integer) : real; }
};

// Ids a caller or test can name; the message carries the details and the line.
enum class Errc {
    InputTooLarge,
    TooDeep,
    TooManyElements,
    UnexpectedEnd,
    Syntax,          // malformed markup, stray text, misplaced declarations
    UnknownElement,  // a well-formed element outside the subset (<date>, CDATA, ...)
    MismatchedTag,
    ExpectedKey,
    DuplicateKey,
    BadEntity,
    BadNumber,
    BadData,
    TrailingContent,
};

struct Error {
    Errc code = Errc::Syntax;
    int line = 0;         // 1-based; 0 when the whole input is refused
    std::string message;  // "line 12: expected <key>, found <string>"
};

struct Limits {
    std::size_t maxBytes = 4u << 20;
    int maxDepth = 32;                   // nested dicts and arrays
    std::size_t maxElements = 1u << 18;  // values and keys together
};

struct Result {
    std::optional<Value> value;
    Error error;  // meaningful only when `value` is empty

    explicit operator bool() const { return value.has_value(); }
};

Result parse(std::string_view text, const Limits& limits = {});

// Standard base64; whitespace is skipped and padding is optional. nullopt on a bad symbol.
std::optional<std::string> decodeBase64(std::string_view text);

const char* errcName(Errc code);

}  // namespace moor::plist
