// The key-value settings store: typed values, kept in one JSON file in the writable
// directory and replaced atomically on flush.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace moor {

// A value keeps the type it was stored with; a typed get of another type answers its
// default. float and double are separate types: a value stored with setFloat is read
// only by getFloat (exactly the float stored) and one stored with setDouble only by
// getDouble. Ints are 32-bit signed.
enum class SettingType { Bool, Int, Float, Double, String };
using SettingValue = std::variant<bool, int32_t, float, double, std::string>;

const char* settingTypeName(SettingType type);  // "bool", "int", "float", "double", "string"
SettingType settingTypeOf(const SettingValue& value);

// What went wrong with the file, for tests and the runner; each is also logged once.
enum class SettingsProblem {
    None,
    CorruptMovedAside,  // the file could not be parsed; moved to <name>.corrupt[.N]
    CorruptKept,        // ... and could not be moved either: kept, store in memory
    Unwritable,         // the directory or file cannot be written: store in memory
};

class SettingsStore {
public:
    static constexpr const char* kDefaultFileName = "settings.json";
    // Files larger than this are treated as corrupt.
    static constexpr uint64_t kMaxFileBytes = uint64_t(16) << 20;

    // A store that only lives in memory; flush succeeds and writes nothing.
    static std::unique_ptr<SettingsStore> inMemory();
    // A store backed by `directory`/`fileName`, loaded now. Never fails: a corrupt
    // file is moved aside and the store starts empty; an unwritable directory leaves
    // the store working in memory.
    static std::unique_ptr<SettingsStore> open(const std::string& directory,
                                               const std::string& fileName = kDefaultFileName);

    bool getBool(const std::string& key, bool fallback = false) const;
    int32_t getInt(const std::string& key, int32_t fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    double getDouble(const std::string& key, double fallback = 0.0) const;
    std::string getString(const std::string& key, const std::string& fallback = {}) const;
    std::optional<SettingValue> find(const std::string& key) const;
    const std::map<std::string, SettingValue>& values() const { return values_; }

    // Each set is traced as "setting" {key, type, value}.
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int32_t value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void set(const std::string& key, SettingValue value);
    bool remove(const std::string& key);

    // Writes the file if anything changed since the last successful write; traced as
    // "flush". False when the store has a file and it could not be written (logged
    // once per run of failures).
    bool flush();

    const std::string& path() const { return path_; }  // "" for an in-memory store
    SettingsProblem problem() const { return problem_; }

private:
    SettingsStore() = default;
    void load();

    std::map<std::string, SettingValue> values_;
    std::string path_;
    bool dirty_ = false;
    bool writeFailing_ = false;
    bool loggedFailure_ = false;
    SettingsProblem problem_ = SettingsProblem::None;
};

// The process-wide store: an in-memory one until another is installed.
SettingsStore& settings();
void setSettings(std::unique_ptr<SettingsStore> store);  // nullptr: back to a fresh in-memory store

// The file format, for tools and tests: {"format": "moor-settings", "version": 1,
// "entries": [{"key": K, "type": T, "value": V}, ...]}. Keys and strings that are not
// UTF-8 are written as "key_hex" / "value_hex" so that any bytes survive.
std::string encodeSettings(const std::map<std::string, SettingValue>& values);
// nullopt with `error` set when the text is not a settings file.
std::optional<std::map<std::string, SettingValue>> decodeSettings(std::string_view text,
                                                                  std::string* error = nullptr);

}  // namespace moor
