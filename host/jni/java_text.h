// Text across the JNI boundary: Java strings are UTF-16, the JVM's byte strings are
// "modified UTF-8", and the game speaks standard UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace javatext {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, so the result is always valid.
std::string fromUtf16(std::u16string_view text);

// Standard UTF-8 to modified UTF-8 (NUL as C0 80, characters above U+FFFF as two
// three-byte surrogates), the form NewStringUTF reads; nullopt when the input is not
// valid UTF-8 (overlong forms, surrogates, values above U+10FFFF, cut sequences).
std::optional<std::string> toModifiedUtf8(std::string_view utf8);

}  // namespace javatext

namespace javatext {

// The number of String parameters of a "(Ljava/lang/String;...)V" method signature, or
// nullopt for any other shape (the host calls take only strings and return nothing).
std::optional<std::size_t> stringParameterCount(std::string_view signature);

}  // namespace javatext
