// The property-list reader: the accepted subset, every error class, the caps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "particles/plist.h"

namespace moor::plist {
namespace {

// A compact rendering of a value tree, so one string states a whole expected result.
std::string dump(const Value& v) {
    // Each kind of value renders differently, so a wrong type can't pass as the right one: the
    // integer 2 gives i2, the real 2 gives r2 and the string 2 keeps its quotes.
    std::string s;
    switch (v.type) {
        case Type::Dict:
            s = "{";
            // A dict is stored as two parallel lists in which keys[i] names items[i]. Keys are
            // written without quotes, so an empty key with the integer 0 shows as :i0.
            for (std::size_t i = 0; i < v.keys.size(); ++i)
                s += (i ? "," : "") + v.keys[i] + ":" + dump(v.items[i]);
            return s + "}";
        case Type::Array:
            s = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + dump(v.items[i]);
            return s + "]";
        case Type::String: return "\"" + v.text + "\"";
        case Type::Real: {
            std::ostringstream o;
            // A default stream prints up to six significant digits and drops trailing zeros, so
            // 1e3 becomes r1000 and 2.0 becomes r2. Reals that differ only beyond six digits would
            // look equal here.
            o << "r" << v.real;
            return o.str();
        }
        case Type::Integer: return "i" + std::to_string(v.integer);
        case Type::Bool: return v.boolean ? "true" : "false";
        case Type::Data: {
            static const char* hex = "0123456789abcdef";
            s = "<";
            // The text holds raw decoded bytes. They are read as unsigned char because a negative
            // char would index outside the hex table; 0x04 gives 04, high half first.
            for (unsigned char c : v.text) (s += hex[c >> 4]) += hex[c & 15];
            return s + ">";
        }
    }
    // Reached only when the type matches no case above.
    return "?";
}

// The DOCTYPE is split over two literals but is a single line of input. Adding or removing a line
// break here shifts the line numbers expected in the error table below.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string doc(const std::string& body) { return kHeader + body + "\n</plist>\n"; }

TEST(Plist, AcceptsTheSubset) {
    struct Case {
        std::string input, expected;
    };
    // Some expected values worked out: &#x263A; becomes the three UTF-8 bytes E2 98 BA; a comment
    // inside a string vanishes and joins the text on both sides; AAEC decodes to 00 01 02 and AwQ=
    // to 03 04, with the line break and spaces between them skipped.
    const Case cases[] = {
        {doc("<dict><key>a</key><real>1.5</real><key>b</key><integer>-3</integer></dict>"),
         "{a:r1.5,b:i-3}"},
        {doc("<string>&amp;&lt;&gt;&quot;&apos;&#65;&#x263A;</string>"), "\"&<>\"'A\xE2\x98\xBA\""},
        {doc("<string>a > b\nc\td</string>"), "\"a > b\nc\td\""},
        {doc("<!-- c --><dict><!-- x --><key>k</key><!-- y --><true/></dict><!-- z -->"),
         "{k:true}"},
        {doc("<string>ab<!-- inside -->cd</string>"), "\"abcd\""},
        {doc("<array><dict/><array/><string/><string></string><data></data></array>"),
         "[{},[],\"\",\"\",<>]"},
        {doc("<data>AAEC\n   AwQ=</data>"), "<0001020304>"},
        {doc("<array><true></true><false/><real> 2 </real><real>1e3</real><real>-0.25</real>"
             "<integer>9223372036854775807</integer></array>"),
         "[true,false,r2,r1000,r-0.25,i9223372036854775807]"},
        {doc("<dict><key>a&amp;b</key><string/><key></key><integer>0</integer></dict>"),
         "{a&b:\"\",:i0}"},
        {"<plist><false/></plist>", "false"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><plist version='1.0'><dict ></dict ></plist>", "{}"},
        {doc("<dict><key>n</key><dict><key>m</key><array><integer>1</integer></array></dict></"
             "dict>"),
         "{n:{m:[i1]}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Result r = parse(c.input);
        // Must be an ASSERT, since the next line dereferences the value, which a failed parse does
        // not supply. It also ends the whole test at the first bad case.
        ASSERT_TRUE(r) << r.error.message;
        EXPECT_EQ(dump(*r.value), c.expected);
    }
}

TEST(Plist, ReportsEachErrorWithItsLine) {
    struct Case {
        std::string input;
        Errc code;
        int line;
        std::string message;  // a substring of the message
    };
    // kHeader takes lines 1-3; a body on the next line is line 4.
    const Case cases[] = {
        {doc("<dict>\n<key>a</key>\n<string>x</string>\n<string>y</string>\n</dict>"),
         Errc::ExpectedKey, 7, "line 7: expected <key>, found <string>"},
        {doc("<dict><key>a</key><true/><key>a</key><false/></dict>"), Errc::DuplicateKey, 4,
         "duplicate key 'a'"},
        {doc("<dict><key>a</key></dict>"), Errc::Syntax, 4, "key 'a' has no value"},
        {doc("<dict>hello</dict>"), Errc::Syntax, 4, "unexpected text"},
        {doc("<array>\n\n<key>a</key></array>"), Errc::Syntax, 6, "<key> outside a <dict>"},
        {doc("<array><key/></array>"), Errc::Syntax, 4, "<key> outside a <dict>"},
        {doc("<dict a=\"1\"></dict>"), Errc::Syntax, 4, "unexpected attribute"},
        {doc("<string>a\x01</string>"), Errc::Syntax, 4, "control character"},
        {doc("<string>a<b/></string>"), Errc::Syntax, 4, "unexpected element inside <string>"},
        {doc(""), Errc::Syntax, 5, "expected a value"},
        {doc("<true>x</true>"), Errc::Syntax, 4, "expected </true>"},
        {"<plist version=\"2.0\"><true/></plist>", Errc::Syntax, 1, "unsupported plist version"},
        {"<plist/>", Errc::Syntax, 1, "empty <plist/>"},
        {"<array></array>", Errc::Syntax, 1, "expected <plist>, found <array>"},
        {"hello", Errc::Syntax, 1, "expected <plist>"},
        {"<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><true/></plist>", Errc::Syntax, 1,
         "internal subset"},
        {"<?xmlfoo?><plist><true/></plist>", Errc::Syntax, 1, "XML declaration"},
        {"<plist><true/></plist><?pi?>", Errc::TrailingContent, 1, "content after </plist>"},
        {doc("<true/>") + "<true/>", Errc::TrailingContent, 6, "content after </plist>"},
        {doc("<date>2020-01-01T00:00:00Z</date>"), Errc::UnknownElement, 4,
         "unknown element <date>"},
        {doc("<string><![CDATA[x]]></string>"), Errc::UnknownElement, 4, "CDATA"},
        {doc("<string>a</key>"), Errc::MismatchedTag, 4, "expected </string>, found </key>"},
        {doc("<dict></array>"), Errc::MismatchedTag, 4, "expected </dict>"},
        {doc("<string>&foo;</string>"), Errc::BadEntity, 4, "unknown entity &foo;"},
        {doc("<string>&#0;</string>"), Errc::BadEntity, 4, "bad character reference"},
        {doc("<string>&#xD800;</string>"), Errc::BadEntity, 4, "bad character reference"},
        {doc("<string>&#x110000;</string>"), Errc::BadEntity, 4, "bad character reference"},
        {doc("<string>&amp and more text here</string>"), Errc::BadEntity, 4,
         "unterminated entity"},
        {doc("<real>abc</real>"), Errc::BadNumber, 4, "bad <real> 'abc'"},
        {doc("<real>nan</real>"), Errc::BadNumber, 4, "bad <real>"},
        {doc("<real>inf</real>"), Errc::BadNumber, 4, "bad <real>"},
        {doc("<real>1e999</real>"), Errc::BadNumber, 4, "bad <real>"},
        {doc("<real></real>"), Errc::BadNumber, 4, "bad <real>"},
        {doc("<integer>1.5</integer>"), Errc::BadNumber, 4, "bad <integer> '1.5'"},
        {doc("<integer>99999999999999999999</integer>"), Errc::BadNumber, 4, "bad <integer>"},
        {doc("<data>A===</data>"), Errc::BadData, 4, "bad base64"},
        {doc("<data>!!!!</data>"), Errc::BadData, 4, "bad base64"},
        {kHeader + "<dict><key>a</key>", Errc::UnexpectedEnd, 4, "expected a value for key 'a'"},
        {kHeader + "<string>abc", Errc::UnexpectedEnd, 4, "expected </string>"},
        {kHeader + "<!-- never closed", Errc::UnexpectedEnd, 4, "unterminated comment"},
        {kHeader + "<dict", Errc::UnexpectedEnd, 4, "unterminated tag"},
        {"<?xml version=\"1.0\"", Errc::UnexpectedEnd, 1, "unterminated XML declaration"},
        {"", Errc::UnexpectedEnd, 1, "expected <plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Result r = parse(c.input);
        ASSERT_FALSE(r);
        // Comparing names instead of enum values makes a failure readable. Wrapping one side in
        // std::string makes it a comparison of characters, not of pointers.
        EXPECT_EQ(errcName(r.error.code), std::string(errcName(c.code)));
        EXPECT_EQ(r.error.line, c.line);
        EXPECT_NE(r.error.message.find(c.message), std::string::npos) << r.error.message;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the same line number as the error's line field.
        EXPECT_EQ(r.error.message.rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    }
}

std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return doc(s);
}

TEST(Plist, EnforcesItsCaps) {
    // 32 and 33 sit on either side of the default depth limit, so moving that limit by one in
    // either direction fails the test.
    EXPECT_TRUE(parse(nested(32)));
    const Result deep = parse(nested(33));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error.code, Errc::TooDeep);
    // Far deeper than the cap must fail the same way, not exhaust the stack.
    EXPECT_EQ(parse(nested(100000)).error.code, Errc::TooDeep);

    Limits small;
    // Keys count as elements but the enclosing <plist> does not: dict, key, array and true make
    // exactly 4. The second input has one more <true/> and reaches 5.
    small.maxElements = 4;
    EXPECT_TRUE(parse(doc("<dict><key>a</key><array><true/></array></dict>"), small));
    const Result many = parse(doc("<dict><key>a</key><array><true/><true/></array></dict>"), small);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error.code, Errc::TooManyElements);

    // Restores the defaults, so the element cap of 4 does not carry over into the size checks.
    small = {};
    small.maxBytes = 64;
    const std::string big = doc("<string>" + std::string(100, 'x') + "</string>");
    const Result large = parse(big, small);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error.code, Errc::InputTooLarge);
    EXPECT_EQ(large.error.line, 0);
    // The same document passes under the default limits, which shows that the 64-byte cap alone
    // caused the failure.
    EXPECT_TRUE(parse(big));
    // One byte more than 4 MiB (4,194,304) must exceed the default size cap, and that is reported
    // even though the input is nothing but spaces.
    EXPECT_EQ(parse(std::string((4u << 20) + 1, ' ')).error.code, Errc::InputTooLarge);
}

TEST(Plist, ManyKeysInOneDictStayFast) {
    // Duplicate detection must not be quadratic: 100k keys parse well within the test timeout.
    std::string body = "<dict>";
    // The keys are all distinct, so none is rejected as a duplicate. The body comes to about 2.4
    // MB and 200,001 elements, so lowering the default caps below that would break this test.
    for (int i = 0; i < 100000; ++i) body += "<key>k" + std::to_string(i) + "</key><true/>";
    body += "</dict>";
    const Result r = parse(doc(body));
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(r.value->keys.size(), 100000u);
    EXPECT_EQ(r.value->find("k99999")->type, Type::Bool);
}

TEST(Plist, EveryTruncationOfARealFileFailsCleanly) {
    std::ifstream in(MOOR_PARTICLES_TEST_DATA "/sparkle.plist", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators copy every byte, whitespace included.
    const std::string full((std::istreambuf_iterator<char>(in)), {});
    // Guards the loop below: if the file were missing or invalid, every prefix would fail for the
    // wrong reason.
    ASSERT_TRUE(parse(full));
    // 8 is the length of </plist>. The longest prefix tried lacks just the final >; a cut after
    // that point would only lose trailing text and leave a complete document.
    const std::size_t end = full.rfind("</plist>") + 8;
    for (std::size_t n = 0; n < end; ++n) {
        const Result r = parse(std::string_view(full).substr(0, n));
        ASSERT_FALSE(r) << n;
        ASSERT_GE(r.error.line, 1);
    }
}

TEST(Plist, Base64) {
    struct Case {
        const char* input;
        // An empty optional means the input is rejected, which differs from the empty string that
        // empty input correctly decodes to.
        std::optional<std::string> expected;
    };
    // Each character carries 6 bits, so TWFu gives 24 bits, or three bytes. TWE and TQ show that
    // padding may be left out. A lone T has too few bits for one byte, TW=a has data after the
    // padding, and TWE== has more padding than three characters need.
    const Case cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},
        {"TQ==", "M"},
        {"TQ", "M"},
        {"TWFu\n TWE=", "ManMa"},
        {"T", std::nullopt},
        {"TW=a", std::nullopt},
        {"T===", std::nullopt},
        {"TWE==", std::nullopt},
        {"@@@@", std::nullopt},
        {"TWFu-", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decodeBase64(c.input), c.expected);
    }
}

}  // namespace
}  // namespace moor::plist
