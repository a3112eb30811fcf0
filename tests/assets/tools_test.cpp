// The generator's helpers: the literal scanner, the property-list writer and the process
// runner.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "assetgen/literals.h"
#include "assetgen/plist.h"
#include "assetgen/spawn.h"

namespace moor::assetgen {
namespace {

// Runs four helpers on small hand-written inputs: the scan for asset names in C++ text, the check
// of a name against a manifest, the particle writer and the process runner. Scanner and writer
// results are compared as whole ordered lists, so an extra or misplaced entry fails like a missing
// one. The written property list is parsed back by libxml2, which leaves its layout free to
// change. The process tests start real programs and need printf and sh on the search path.
TEST(Literals, FindsAssetNamesTheWayTheCompilerSeesThem) {
    // The src delimiter lets the sample hold quotes and a raw string of its own. Escapes such as
    // \x10 reach the scanner as backslash text, so decoding them is its job.
    const char* source = R"src(
        // "commented.png" is not code
        /* nor "block.png" */
        auto a = QorImage::imageAdd("blue-bg.png");
        char q = '"'; char d = '\'';
        int big = 1'000; const char* s = "other button.mp3";
        snprintf(buf, sizeof buf, "Cycling-Run_%d.png", i);
        save("finel" "\x10" "_photo.png");
        auto raw = R"x(GYM Bg.mp3)x";
        auto notAsset = "SpineDataFlag_%s";
        play("say \"hi\".mp3");
    )src";
    std::vector<std::string> found = assetLiterals(source);
    // Neighbouring literals come back joined into one name. The escape \x10 ends before the
    // underscore, which is no hex digit.
    std::vector<std::string> expected = {"blue-bg.png",        "other button.mp3",
                                         "Cycling-Run_%d.png", std::string("finel\x10_photo.png"),
                                         "GYM Bg.mp3",         "say \"hi\".mp3"};
    EXPECT_EQ(found, expected);
}

TEST(Literals, ChecksNamesAgainstTheManifest) {
    std::string error;
    auto m = parseManifest(R"({
      "pictures": [{"name": "a.png", "size": [2, 2], "draw": "marker"}],
      "sequences": [{"pattern": "f_%d.png", "size": [2, 2], "draw": "marker",
                     "ranges": [{"first": 1, "last": 3}]}],
      "written_at_runtime": ["Image_Save.png", "_photo.png"]})",
                           &error);
    ASSERT_TRUE(m) << error;
    // Range 1 to 3 admits f_2.png but not f_4.png, and the unformatted pattern passes too. The
    // name with \x10 passes because it ends in the listed _photo.png; A.png fails because case
    // counts.
    struct Case {
        std::string literal;
        bool ok;
    } cases[] = {{"a.png", true},
                 {"f_2.png", true},
                 {"f_%d.png", true},
                 {"f_4.png", false},
                 {"g_%d.png", false},
                 {"Image_Save.png", true},
                 {"finel\x10_photo.png", true},
                 {"b.png", false},
                 {"A.png", false}};
    for (const Case& c : cases)
        EXPECT_EQ(checkAssetLiteral(*m, c.literal).empty(), c.ok) << c.literal;
}

TEST(Plist, WritesAnEmitterParticleEditorsRead) {
    Particle p;
    p.name = "s.plist";
    p.texture = "star & moon.png";
    // 60.0 and 0 differ in JSON type, which must survive as real and integer. The ampersand and
    // angle brackets need escaping in XML.
    p.emitter = Json::parse(R"({"maxParticles": 60.0, "emitterType": 0, "duration": -1.0,
                                "speedVariance": 0.125, "configName": "<spark>"})");
    std::string xml = particlePlist(p);
    xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), "s.plist", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << xml;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "plist");
    // Keys in order, each followed by its typed value.
    std::vector<std::pair<std::string, std::string>> entries;
    for (xmlNodePtr dict = root->children; dict; dict = dict->next) {
        if (dict->type != XML_ELEMENT_NODE) continue;
        EXPECT_STREQ(reinterpret_cast<const char*>(dict->name), "dict");
        std::string key;
        for (xmlNodePtr n = dict->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            // libxml2 hands over an allocated copy, so it is freed once content holds the text.
            xmlChar* text = xmlNodeGetContent(n);
            std::string content = text ? reinterpret_cast<const char*>(text) : "";
            xmlFree(text);
            if (std::string(reinterpret_cast<const char*>(n->name)) == "key")
                key = content;
            else
                entries.push_back(
                    {key, std::string(reinterpret_cast<const char*>(n->name)) + ":" + content});
        }
    }
    xmlFreeDoc(doc);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"configName", "string:<spark>"}, {"duration", "real:-1.0"},
        {"emitterType", "integer:0"},     {"maxParticles", "real:60.0"},
        {"speedVariance", "real:0.125"},  {"textureFileName", "string:star & moon.png"}};
    EXPECT_EQ(entries, expected);
}

TEST(Spawn, PassesArgumentsAsGivenWithoutAShell) {
    // A shell would split "a b", expand $HOME and run the `;` command.
    ProcessResult r = runProcess({"printf", "[%s]", "a b", "$HOME", "x; echo no"});
    EXPECT_EQ(r.exitCode, 0);
    // printf repeats its format until the arguments run out, so three arguments give three
    // bracketed pieces.
    EXPECT_EQ(r.output, "[a b][$HOME][x; echo no]");
}

TEST(Spawn, ReportsFailures) {
    ProcessResult missing = runProcess({"no-such-program-here", "x"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("no-such-program-here"), std::string::npos);
    // The message goes to stderr, so finding it in output shows that this stream is captured too.
    ProcessResult failing = runProcess({"sh", "-c", "echo oops >&2; exit 3"});
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.output, "oops\n");
    EXPECT_TRUE(programExists("sh"));
    EXPECT_FALSE(programExists("no-such-program-here"));
}

}  // namespace
}  // namespace moor::assetgen
