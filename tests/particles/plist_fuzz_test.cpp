// Runs the fuzz entry point over the checked-in corpus and seeded mutations of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "base/random.h"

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
const char* const kTokens[] = {
    "<dict>", "</dict>", "<key>",     "</key>",    "<array>", "</array>", "<string>", "</string>",
    "<real>", "</real>", "<integer>", "<data>",    "</data>", "<true/>",  "<!--",     "-->",
    "&amp;",  "&#x",     "&",         "<",         ">",       "/>",       "=",        "\"",
    "1e308",  "-1",      "<![CDATA[", "<!DOCTYPE", "<?xml ",  "</plist>", "\0",       "\xff"};

std::string mutate(std::string s, const std::vector<std::string>& pool, Random& rng) {
    const int steps = 1 + int(rng.next() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = s.empty() ? 0 : rng.next() % s.size();
        switch (rng.next() % 7) {
            case 0:
                if (!s.empty()) s[at] = char(rng.next());
                break;
            case 1: s.insert(at, 1, char(rng.next())); break;
            case 2: {
                const char* t = kTokens[rng.next() % std::size(kTokens)];
                s.insert(at, t, std::max<std::size_t>(1, std::strlen(t)));
                break;
            }
            case 3: s.erase(at, rng.next() % 16); break;
            case 4: s.insert(at, s.substr(at, rng.next() % 64)); break;
            case 5: s.resize(at); break;
            default: {  // splice in part of another file
                const std::string& other = pool[rng.next() % pool.size()];
                if (other.empty()) break;
                const std::size_t from = rng.next() % other.size();
                s.insert(at, other.substr(from, rng.next() % 256));
            }
        }
    }
    return s;
}

TEST(PlistFuzz, CorpusAndSeededMutations) {
    const std::vector<std::string> pool = corpus();
    ASSERT_GE(pool.size(), 3u);
    // The emitter built from a mutated file may log; keep the output quiet.
    const LogSink previous = setLogSink([](std::string_view) {});
    for (const std::string& s : pool) EXPECT_EQ(feed(s), 0);
    Random rng(20240611);
    for (int i = 0; i < 4000; ++i) {
        const std::string input = mutate(pool[rng.next() % pool.size()], pool, rng);
        ASSERT_EQ(feed(input), 0) << "mutation " << i;
    }
    setLogSink(previous);
}

}  // namespace
}  // namespace moor
