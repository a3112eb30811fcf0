// Runs the fuzz entry point over the checked-in corpus and seeded mutations of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "base/random.h"
#include "support/mutate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace moor {
namespace {

std::vector<std::string> corpus() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MOOR_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::sort(files.begin(), files.end());  // directory order is not stable
    return files;
}

int feed(const std::string& s) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Markup fragments a byte-level mutation would rarely produce by itself.
const char* const kMarkup[] = {
    "<dict>", "</dict>", "<key>",     "</key>",    "<array>", "</array>", "<string>", "</string>",
    "<real>", "</real>", "<integer>", "<data>",    "</data>", "<true/>",  "<!--",     "-->",
    "&amp;",  "&#x",     "&",         "<",         ">",       "/>",       "=",        "\"",
    "1e308",  "-1",      "<![CDATA[", "<!DOCTYPE", "<?xml ",  "</plist>", "\0",       "\xff"};
// The empty one stands for a lone NUL byte.
const std::vector<std::string> kTokens = [] {
    std::vector<std::string> tokens;
    for (const char* t : kMarkup) tokens.emplace_back(t, std::max<std::size_t>(1, std::strlen(t)));
    return tokens;
}();

TEST(PlistFuzz, CorpusAndSeededMutations) {
    const std::vector<std::string> pool = corpus();
    ASSERT_GE(pool.size(), 3u);
    // The emitter built from a mutated file may log; keep the output quiet.
    const LogSink previous = setLogSink([](std::string_view) {});
    for (const std::string& s : pool) EXPECT_EQ(feed(s), 0);
    Random rng(20240611);
    for (int i = 0; i < 4000; ++i) {
        const std::string input = test::mutate(pool[rng.next() % pool.size()], pool, kTokens, rng);
        ASSERT_EQ(feed(input), 0) << "mutation " << i;
    }
    setLogSink(previous);
}

}  // namespace
}  // namespace moor
