// Runs a fuzz entry over its checked-in corpus and seeded mutations of it, so every build
// (gcc too) exercises the entry the fuzzer drives. Built once per entry; the corpus, the
// dictionary of tokens and the number of mutations come from the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/random.h"
#include "support/mutate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace moor {
namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> corpus() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MOOR_FUZZ_CORPUS))
        if (entry.is_regular_file()) files.push_back(slurp(entry.path()));
    std::sort(files.begin(), files.end());  // directory order is not stable
    return files;
}

// The quoted tokens of a libFuzzer dictionary ("..." with \\, \" and \xNN escapes).
std::vector<std::string> dictionary(const std::string& path) {
    std::vector<std::string> tokens;
    if (path.empty()) return tokens;
    std::ifstream in(path);
    std::string line;
    auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    while (std::getline(in, line)) {
        const std::size_t open = line.find('"'), close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
        std::string token;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] != '\\' || i + 1 >= close) {
                token += line[i];
            } else if (line[i + 1] == 'x' && i + 3 < close) {
                token += char(hex(line[i + 2]) * 16 + hex(line[i + 3]));
                i += 3;
            } else {
                token += line[++i];
            }
        }
        if (!token.empty()) tokens.push_back(token);
    }
    return tokens;
}

int feed(const std::string& s) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(FuzzEntry, CorpusAndSeededMutations) {
    const std::vector<std::string> pool = corpus();
    ASSERT_GE(pool.size(), 3u) << MOOR_FUZZ_CORPUS;
    const std::vector<std::string> tokens = dictionary(MOOR_FUZZ_DICT);
    // Entries that log (a refused file) stay quiet here.
    const LogSink previous = setLogSink([](std::string_view) {});
    for (const std::string& s : pool) EXPECT_EQ(feed(s), 0);
    EXPECT_EQ(feed(std::string()), 0);
    Random rng(MOOR_FUZZ_SEED);
    for (int i = 0; i < MOOR_FUZZ_MUTATIONS; ++i) {
        const std::string input = test::mutate(pool[rng.next() % pool.size()], pool, tokens, rng);
        ASSERT_EQ(feed(input), 0) << "mutation " << i;
    }
    setLogSink(previous);
}

}  // namespace
}  // namespace moor
