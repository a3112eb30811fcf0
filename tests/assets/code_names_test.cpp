// Every asset name the game's code mentions is a file (or a frame pattern) of the pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assetgen/literals.h"
#include "assetgen/manifest.h"

namespace moor::assetgen {
namespace {

namespace fs = std::filesystem;

TEST(GameCode, NamesOnlyAssetsOfTheManifest) {
    std::string error;
    auto manifest = loadManifest(MOOR_ASSET_MANIFEST, &error);
    ASSERT_TRUE(manifest) << error;
    std::vector<std::string> problems;
    size_t checked = 0;
    for (const char* dir : {"Classes", "host"}) {
        fs::path root = fs::path(MOOR_SOURCE_DIR) / dir;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;  // the game is still being written
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::string ext = it->path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc" && ext != ".java")
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            for (const std::string& literal : assetLiterals(text)) {
                ++checked;
                std::string why = checkAssetLiteral(*manifest, literal);
                if (!why.empty())
                    problems.push_back(fs::relative(it->path(), MOOR_SOURCE_DIR).string() + ": " + why);
            }
        }
    }
    for (const std::string& p : problems) ADD_FAILURE() << p;
    RecordProperty("asset_names_checked", int(checked));
}

}  // namespace
}  // namespace moor::assetgen
