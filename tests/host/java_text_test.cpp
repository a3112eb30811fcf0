// Text conversions at the JNI boundary, and the host-call signature check.
#include <gtest/gtest.h>

#include "host/jni/java_text.h"

namespace {

// Checks the text conversions in both directions and the signature check, with tables of plain
// inputs and outputs and no Java machine. Text coming from Java is repaired where it is malformed,
// while text going to Java is refused as a whole. The signature check yields the number of string
// parameters, or no value.
TEST(JavaText, Utf16BecomesUtf8WithLoneSurrogatesReplaced) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    // U+1F600 is the surrogate pair D83D DE00 and becomes one four-byte sequence. Half a pair
    // becomes EF BF BD, the replacement character, and the text after it is kept. The NUL case is
    // built from a count and a character, since a plain literal would end at the NUL.
    const Case cases[] = {
        {u"", ""},
        {u"Image_Save.png", "Image_Save.png"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
        {std::u16string(1, char16_t(0xD83D)) + u"a",
         "\xEF\xBF\xBD"
         "a"},                                                          // high alone
        {std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},          // low alone
        {u"a" + std::u16string(1, char16_t(0xD83D)), "a\xEF\xBF\xBD"},  // cut at the end
    };
    for (const Case& c : cases) EXPECT_EQ(javatext::fromUtf16(c.in), c.out);
}

TEST(JavaText, Utf8BecomesModifiedUtf8OrIsRefused) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // Modified UTF-8 writes NUL as C0 80, so the result holds no zero byte, and writes U+1F600 as
    // its two surrogates, three bytes each. Those same forms are refused as input, which must be
    // standard UTF-8. The explicit length 3 keeps the embedded NUL in the test string.
    const Case cases[] = {
        {"13", "13"},
        {"Brindlemoor : HelloWorld", "Brindlemoor : HelloWorld"},
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {std::string("a\0b", 3),
         "a\xC0\x80"
         "b"},
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},
        {"\xC0\x80", std::nullopt},          // overlong NUL
        {"\xE0\x80\xAF", std::nullopt},      // overlong '/'
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\xE2\x82", std::nullopt},          // cut short
        {"\x80", std::nullopt},              // stray continuation
        {"\xFF", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(javatext::toModifiedUtf8(c.in), c.out) << c.in;
}

TEST(JavaText, HostSignaturesTakeOnlyStringsAndReturnVoid) {
    struct Case {
        const char* signature;
        // No value marks a refused signature, which differs from 0, the answer for a valid one
        // without parameters.
        std::optional<std::size_t> strings;
    };
    const Case cases[] = {
        {"()V", 0},
        {"(Ljava/lang/String;)V", 1},
        {"(Ljava/lang/String;Ljava/lang/String;)V", 2},
        {"(I)V", std::nullopt},
        {"()Ljava/lang/String;", std::nullopt},
        {"(Ljava/lang/String)V", std::nullopt},
        {"Ljava/lang/String;)V", std::nullopt},
        {"", std::nullopt},
        {"()", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(javatext::stringParameterCount(c.signature), c.strings) << c.signature;
}

}  // namespace
