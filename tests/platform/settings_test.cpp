// The settings store: typed values, persistence, bad files and unwritable places.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/random.h"
#include "platform/trace.h"
#include "test_dir.h"

namespace moor {
namespace {

using nlohmann::json;
using test::LogCapture;
using test::TempDir;

// A path that can never be a directory, even for root: its parent is a file.
std::string impossibleDir(const TempDir& dir) {
    dir.write("plain-file", "x");
    return dir / "plain-file/sub";
}

TEST(Settings, TypedGetAnswersOnlyTheStoredType) {
    auto s = SettingsStore::inMemory();
    s->setBool("b", true);
    s->setInt("i", 1000);
    s->setFloat("f", 0.8f);
    s->setDouble("d", 0.8);
    s->setString("s", "text");

    // Each row: what each getter answers for the key, given distinctive defaults.
    struct Row {
        const char* key;
        bool b;
        int32_t i;
        float f;
        double d;
        const char* s;
    } rows[] = {
        {"b", true, -7, -7.0f, -7.0, "dflt"},
        {"i", false, 1000, -7.0f, -7.0, "dflt"},
        // float and double do not convert into each other.
        {"f", false, -7, 0.8f, -7.0, "dflt"},
        {"d", false, -7, -7.0f, 0.8, "dflt"},
        {"s", false, -7, -7.0f, -7.0, "text"},
        {"absent", false, -7, -7.0f, -7.0, "dflt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(s->getBool(r.key, false), r.b);
        EXPECT_EQ(s->getInt(r.key, -7), r.i);
        EXPECT_EQ(s->getFloat(r.key, -7.0f), r.f);
        EXPECT_EQ(s->getDouble(r.key, -7.0), r.d);
        EXPECT_EQ(s->getString(r.key, "dflt"), r.s);
    }
    // A bool stored as false must not read as "absent" to getBool with default true.
    s->setBool("b", false);
    EXPECT_FALSE(s->getBool("b", true));
    // Storing another type under a key replaces the old value and its type.
    s->setString("i", "now a string");
    EXPECT_EQ(s->getInt("i", -1), -1);
    EXPECT_EQ(s->getString("i"), "now a string");
}

TEST(Settings, EveryValueSurvivesAFlushAndReopenExactly) {
    TempDir dir;
    const std::string weirdBytes("\xff\xfe\x00\x80 end", 9);
    struct Entry {
        std::string key;
        SettingValue value;
    } entries[] = {
        {"SpineIndex", int32_t(1)},
        {"SpineResetData", int32_t(1000)},
        {"int min", std::numeric_limits<int32_t>::min()},
        {"int max", std::numeric_limits<int32_t>::max()},
        {"IsAppOpenFirsTime_Spine", false},
        {"Ad_Gravity_Bottom", true},
        {"Scale_Ratio", 1.0f},
        {"tenth as float", 0.1f},  // must come back as 0.1f bit for bit, not 0.1 rounded twice
        {"tiny float", std::numeric_limits<float>::denorm_min()},
        {"tenth as double", 0.1},
        {"tiny double", 4.9e-324},
        {"infinite", std::numeric_limits<double>::infinity()},
        {"1000", std::string("")},
        {"SpineDataFlag_%s", false},  // keys are never formats
        {"%s%n%x%p", std::string("%n%n%n%s")},
        {"", std::string("empty key")},
        {"with \"quotes\" and \\ and\nnewline", std::string("\t")},
        {"mixed Case Key", std::string("Ünïcödé ✓ 🦴")},
        {weirdBytes, weirdBytes},  // not UTF-8, with an embedded NUL
    };
    {
        auto s = SettingsStore::open(dir.str());
        for (const Entry& e : entries) s->set(e.key, e.value);
        ASSERT_TRUE(s->flush());
    }
    auto s = SettingsStore::open(dir.str());
    EXPECT_EQ(s->problem(), SettingsProblem::None);
    EXPECT_EQ(s->values().size(), std::size(entries));
    for (const Entry& e : entries) {
        std::optional<SettingValue> got = s->find(e.key);
        ASSERT_TRUE(got) << "missing key of " << e.key.size() << " bytes";
        EXPECT_EQ(*got, e.value) << e.key;
    }
    // NaN never compares equal, so it is checked on its own.
    s->setDouble("nan", std::nan(""));
    ASSERT_TRUE(s->flush());
    EXPECT_TRUE(std::isnan(SettingsStore::open(dir.str())->getDouble("nan", 1.0)));
}

TEST(Settings, RandomBytesInKeysAndValuesRoundTrip) {
    // Mostly high bytes, so that valid and invalid UTF-8 sequences both turn up.
    Random rng(12345);
    std::map<std::string, SettingValue> values;
    for (int i = 0; i < 300; ++i) {
        auto randomBytes = [&] {
            std::string s(rng.next() % 12, '\0');
            for (char& c : s)
                c = char(rng.next() % 4 ? 0x80 + rng.next() % 0x80 : rng.next() % 0x80);
            return s;
        };
        values[randomBytes()] = randomBytes();
    }
    std::string error;
    auto back = decodeSettings(encodeSettings(values), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, values);
}

TEST(Settings, FlushReplacesTheFileAtomicallyAndLeavesNoTemporaryFile) {
    TempDir dir;
    auto s = SettingsStore::open(dir.str());
    s->setInt("a", 1);
    ASSERT_TRUE(s->flush());
    s->setInt("a", 2);
    ASSERT_TRUE(s->flush());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"settings.json"}));
    EXPECT_EQ(s->path(), dir / "settings.json");
    EXPECT_EQ(SettingsStore::open(dir.str())->getInt("a"), 2);

    // A store in a missing directory makes it, with any custom file name.
    auto nested = SettingsStore::open(dir / "deep/er", "prefs.json");
    nested->setBool("x", true);
    ASSERT_TRUE(nested->flush());
    EXPECT_TRUE(SettingsStore::open(dir / "deep/er", "prefs.json")->getBool("x"));
}

TEST(Settings, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    const std::string good = encodeSettings({{"k", int32_t(1)}});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not JSON", "this is not json"},
        {"empty file", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"binary garbage", std::string("\x00\xff\x13\x37", 4)},
        {"another program's JSON", R"({"SpineIndex": 1})"},
        {"unknown version", R"({"format":"moor-settings","version":99,"entries":[]})"},
        {"value of the wrong type",
         R"({"format":"moor-settings","version":1,"entries":[{"key":"k","type":"int","value":"1"}]})"},
        {"int beyond 32 bits",
         R"({"format":"moor-settings","version":1,"entries":[{"key":"k","type":"int","value":4294967296}]})"},
        {"float beyond float range",
         R"({"format":"moor-settings","version":1,"entries":[{"key":"k","type":"float","value":1e300}]})"},
        {"unknown type",
         R"({"format":"moor-settings","version":1,"entries":[{"key":"k","type":"long","value":1}]})"},
        {"bad hex key",
         R"({"format":"moor-settings","version":1,"entries":[{"key_hex":"zz","type":"bool","value":true}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("settings.json", c.bytes);
        LogCapture log;
        auto s = SettingsStore::open(dir.str());
        EXPECT_EQ(s->problem(), SettingsProblem::CorruptMovedAside);
        EXPECT_TRUE(s->values().empty());
        EXPECT_EQ(log.lines.size(), 1u);
        // The bad bytes are kept for whoever wants to look at them.
        EXPECT_EQ(dir.read("settings.json.corrupt"), c.bytes);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"settings.json.corrupt"}));
        // And the store carries on normally.
        s->setInt("k", 5);
        EXPECT_TRUE(s->flush());
        EXPECT_EQ(SettingsStore::open(dir.str())->getInt("k"), 5);
    }
}

TEST(Settings, ASecondCorruptFileDoesNotOverwriteTheFirst) {
    TempDir dir;
    dir.write("settings.json.corrupt", "first");
    dir.write("settings.json.corrupt.1", "second");
    dir.write("settings.json", "third");
    LogCapture log;
    auto s = SettingsStore::open(dir.str());
    EXPECT_EQ(s->problem(), SettingsProblem::CorruptMovedAside);
    EXPECT_EQ(dir.read("settings.json.corrupt"), "first");
    EXPECT_EQ(dir.read("settings.json.corrupt.1"), "second");
    EXPECT_EQ(dir.read("settings.json.corrupt.2"), "third");
}

TEST(Settings, CorruptFileThatCannotBeMovedIsNeverOverwritten) {
    TempDir dir;
    // Every name the store would move it to is taken.
    dir.write("settings.json.corrupt", "x");
    for (int n = 1; n <= 1000; ++n) dir.write("settings.json.corrupt." + std::to_string(n), "x");
    dir.write("settings.json", "precious but unreadable");
    LogCapture log;
    auto s = SettingsStore::open(dir.str());
    EXPECT_EQ(s->problem(), SettingsProblem::CorruptKept);
    s->setInt("k", 1);
    EXPECT_EQ(s->getInt("k"), 1);
    EXPECT_FALSE(s->flush());
    EXPECT_FALSE(s->flush());
    EXPECT_EQ(dir.read("settings.json"), "precious but unreadable");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(Settings, UnwritableDirectoryKeepsSettingsInMemoryAndLogsOnce) {
    TempDir dir;
    std::string where = impossibleDir(dir);
    LogCapture log;
    auto s = SettingsStore::open(where);
    EXPECT_EQ(s->problem(), SettingsProblem::Unwritable);
    s->setInt("SpineIndex", 1);
    EXPECT_FALSE(s->flush());
    s->setBool("Ad_Gravity_Bottom", true);
    EXPECT_FALSE(s->flush());
    EXPECT_FALSE(s->flush());
    EXPECT_EQ(s->getInt("SpineIndex"), 1);
    EXPECT_TRUE(s->getBool("Ad_Gravity_Bottom"));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(Settings, WriteFailureAfterSuccessIsReportedAndLoggedOncePerOutage) {
    TempDir dir;
    std::string sub = dir / "data";
    auto s = SettingsStore::open(sub);
    s->setInt("a", 1);
    ASSERT_TRUE(s->flush());

    // The directory goes away and a file takes its place.
    std::filesystem::remove_all(sub);
    dir.write("data", "not a directory any more");
    LogCapture log;
    s->setInt("a", 2);
    EXPECT_FALSE(s->flush());
    EXPECT_FALSE(s->flush());  // still unsaved: a flush with nothing new must not claim success
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(s->problem(), SettingsProblem::Unwritable);

    // When it comes back, the pending change is written.
    std::filesystem::remove(sub);
    std::filesystem::create_directory(sub);
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(s->problem(), SettingsProblem::None);
    EXPECT_EQ(SettingsStore::open(sub)->getInt("a"), 2);
}

TEST(Settings, SetsAndFlushesAreTracedWithTheirTypes) {
    TraceRecorder rec;
    auto s = SettingsStore::inMemory();
    s->setInt("SpineIndex", 1);
    s->setBool("IsAppOpenFirsTime_Spine", false);
    s->setFloat("BtnScaleY", 0.8f);
    s->setDouble("d", 0.25);
    s->setString("%s", "%n");
    s->setInt("SpineIndex", 1);  // the same value again is still a set the game made
    EXPECT_TRUE(s->flush());

    std::vector<std::pair<std::string, json>> want = {
        {"setting", {{"key", "SpineIndex"}, {"type", "int"}, {"value", 1}}},
        {"setting", {{"key", "IsAppOpenFirsTime_Spine"}, {"type", "bool"}, {"value", false}}},
        // The float as written (0.8), not its double widening (0.800000011920929).
        {"setting", {{"key", "BtnScaleY"}, {"type", "float"}, {"value", 0.8}}},
        {"setting", {{"key", "d"}, {"type", "double"}, {"value", 0.25}}},
        {"setting", {{"key", "%s"}, {"type", "string"}, {"value", "%n"}}},
        {"setting", {{"key", "SpineIndex"}, {"type", "int"}, {"value", 1}}},
        {"flush", json::object()},
    };
    ASSERT_EQ(rec.events().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rec.events()[i].ev, want[i].first) << i;
        EXPECT_EQ(rec.events()[i].fields, want[i].second) << i;
    }
}

TEST(Settings, ProcessWideStoreIsInMemoryUntilOneIsInstalled) {
    setSettings(nullptr);
    settings().setInt("x", 3);
    EXPECT_TRUE(settings().flush());
    EXPECT_EQ(settings().path(), "");

    TempDir dir;
    setSettings(SettingsStore::open(dir.str()));
    EXPECT_EQ(settings().getInt("x", -1), -1);
    settings().setInt("x", 4);
    EXPECT_TRUE(settings().flush());
    setSettings(nullptr);
    EXPECT_EQ(SettingsStore::open(dir.str())->getInt("x"), 4);
}

}  // namespace
}  // namespace moor
