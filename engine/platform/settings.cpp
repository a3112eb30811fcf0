// Settings store: typed values in memory, persisted as one JSON document.
#include "platform/settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "platform/atomic_file.h"
#include "platform/trace.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace moor {
namespace {

// Keeps typed key-value settings in a map and mirrors them to one JSON document on disk. Opening a
// store creates the directory, sweeps up leftover temporary files, then reads and decodes the
// document; one that cannot be read or decoded is renamed out of the way. Getters and setters
// touch only the map, and a set or remove that changes it raises a dirty flag. Nothing reaches the
// disk until flush encodes the whole map and replaces the file. The failure flags set while
// opening steer what later flushes do and log.
constexpr const char* kFormat = "moor-settings";
constexpr int kVersion = 1;
// Bounds the search for a free name in moveAside. With the unnumbered first name this allows 1001
// copies, after which the bad file stays where it is.
constexpr int kMaxCorruptCopies = 1000;

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF), as strict as the
// JSON library, so that anything it would refuse to write goes out as hex instead.
bool isUtf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        auto c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms,
        // and F5 and above would pass U+10FFFF. A stray continuation byte (80 to BF) also falls
        // through to the final else.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its continuation bytes must all fit in what is left. A lone C3 at the
        // end has n - i = 1 and extra = 1, so it is refused before s[i + k] could read past the
        // end.
        if (n - i <= std::size_t(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = uint8_t(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. For C3 A9, cp starts at 3 and becomes (3 << 6)
            // | 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 has the right shape but decodes to
        // 0, an overlong form, and ED A0 80 decodes to the surrogate D800.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

// Two lowercase digits per byte, high nibble first, so the bytes 41 FF become "41ff". fromHex
// reverses it.
std::string toHex(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        // Where char is signed, a byte of 0x80 or more would be negative and index outside digits,
        // so it is made unsigned first.
        auto c = uint8_t(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts either letter case. An odd length or any other character gives nullopt, which
// decodeSettings turns into a refusal of the whole document; empty input gives an empty string.
std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

// JSON has no NaN or infinity; they are written as strings so the file stays valid.
json numberJson(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return d;
}

// The inverse of numberJson. Whole JSON numbers are accepted too, so a hand-edited 3 reads as 3.0;
// a string other than the three special spellings is refused.
std::optional<double> numberFromJson(const json& j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (s == "inf") return std::numeric_limits<double>::infinity();
        if (s == "-inf") return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

// The case numbers are positions in SettingValue, so reordering the variant means changing this
// switch and the one in encodeSettings.
json traceValue(const SettingValue& v) {
    switch (v.index()) {
        case 0: return std::get<bool>(v);
        case 1: return std::get<int32_t>(v);
        case 2: return traceFloat(std::get<float>(v));
        case 3: return numberJson(std::get<double>(v));
        default: return std::get<std::string>(v);
    }
}

// Compares against settingTypeName instead of keeping a second table, so the names written and the
// names read cannot drift apart. A new type must be added to this list, or its entries will not
// decode.
std::optional<SettingType> typeFromName(const std::string& name) {
    for (SettingType t : {SettingType::Bool, SettingType::Int, SettingType::Float,
                          SettingType::Double, SettingType::String})
        if (name == settingTypeName(t)) return t;
    return std::nullopt;
}

// The plain field wins when both are present. A plain field that is not a string is passed over
// and the hex one tried.
std::optional<std::string> stringField(const json& entry, const char* plain, const char* hex) {
    if (auto it = entry.find(plain); it != entry.end() && it->is_string())
        return it->get<std::string>();
    if (auto it = entry.find(hex); it != entry.end() && it->is_string())
        return fromHex(it->get_ref<const std::string&>());
    return std::nullopt;
}

// Strict about types: the JSON value must suit the declared type, and nothing is rounded or
// clamped to fit. For an Int, 1.0 and 3000000000 are both refused.
std::optional<SettingValue> valueFromJson(SettingType type, const json& entry) {
    if (type == SettingType::String) {
        if (auto s = stringField(entry, "value", "value_hex")) return SettingValue(*s);
        return std::nullopt;
    }
    auto it = entry.find("value");
    if (it == entry.end()) return std::nullopt;
    const json& v = *it;
    switch (type) {
        case SettingType::Bool:
            if (!v.is_boolean()) return std::nullopt;
            return SettingValue(v.get<bool>());
        case SettingType::Int:
            // Unsigned values are tested first because is_number_integer is true for them as well,
            // and reading 18446744073709551615 as int64_t would wrap to -1 and pass the range
            // check below.
            if (v.is_number_unsigned()) {
                auto u = v.get<uint64_t>();
                if (u > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
                return SettingValue(int32_t(u));
            }
            if (v.is_number_integer()) {
                auto i = v.get<int64_t>();
                if (i < std::numeric_limits<int32_t>::min() ||
                    i > std::numeric_limits<int32_t>::max())
                    return std::nullopt;
                return SettingValue(int32_t(i));
            }
            return std::nullopt;
        case SettingType::Float: {
            std::optional<double> d = numberFromJson(v);
            // A finite value beyond float's range cannot be a float we wrote.
            if (!d || (std::isfinite(*d) && std::fabs(*d) > std::numeric_limits<float>::max()))
                return std::nullopt;
            return SettingValue(float(*d));
        }
        case SettingType::Double: {
            std::optional<double> d = numberFromJson(v);
            if (!d) return std::nullopt;
            return SettingValue(*d);
        }
        case SettingType::String: break;
    }
    return std::nullopt;
}

enum class ReadResult { Ok, Missing, Failed };

// Appends to `out`, which must start empty, and may leave part of the file there on failure, so
// the caller uses it only after Ok. `why` is set only for Failed. Missing is kept apart so that a
// first run is not treated as corruption.
ReadResult readWholeFile(const std::string& path, std::string& out, std::string& why) {
    // Non-blocking: a FIFO in the file's place must not hang the start (it is refused below).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR: the directory itself is missing or a file; there is nothing to read.
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    // Checks the open descriptor, not the path, so the file examined is the one read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return ReadResult::Failed;
    }
    if (uint64_t(st.st_size) > SettingsStore::kMaxFileBytes) {
        why = "larger than " + std::to_string(SettingsStore::kMaxFileBytes) + " bytes";
        ::close(fd);
        return ReadResult::Failed;
    }
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        // The size is checked again while reading, since the file can grow after fstat.
        if (out.size() + std::size_t(n) > SettingsStore::kMaxFileBytes) {
            why = "larger than " + std::to_string(SettingsStore::kMaxFileBytes) + " bytes";
            ::close(fd);
            return ReadResult::Failed;
        }
        out.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Moves a bad file to <path>.corrupt, or .corrupt.1, .2, ... so an earlier bad file
// is never overwritten. Returns the new name, or "" when it could not be moved.
std::string moveAside(const std::string& path) {
    for (int n = 0; n <= kMaxCorruptCopies; ++n) {
        // n = 0 gives "settings.json.corrupt", n = 1 gives "settings.json.corrupt.1".
        std::string target = path + ".corrupt" + (n ? "." + std::to_string(n) : std::string());
        struct stat st;
        // rename would silently replace an existing target, so only a name that lstat reports as
        // absent is used. lstat also counts a dangling symlink as taken.
        if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) continue;
        // A failed rename ends the search at once; the other names are not tried.
        if (::rename(path.c_str(), target.c_str()) == 0) return target;
        return {};
    }
    return {};
}

// Temporary files a killed writer left beside the settings file ("<name>.tmp.PID.N") pile
// up otherwise. One whose process is gone (or is this one, which has written nothing yet)
// is stale; a live process's may be a write in progress and stays.
void removeStaleTemporaries(const std::string& dir, const std::string& fileName) {
    const std::string prefix = fileName + ".tmp.";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // For "settings.json.tmp.1234.7" the rest is "1234.7", the dot is at 4 and the pid parsed
        // below is 1234.
        const std::string rest = name.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos) continue;
        long pid = 0;
        for (std::size_t i = 0; i < dot; ++i) {
            // The cap is tested before each digit is added, so pid stays at or below 4194304 * 10
            // + 9 = 41943049 and cannot overflow on a long run of digits.
            if (rest[i] < '0' || rest[i] > '9' || pid > 4194304) {
                pid = -1;
                break;
            }
            pid = pid * 10 + (rest[i] - '0');
        }
        // kill gives zero and negative pids a special meaning (process groups, or every process),
        // so they must not reach it.
        if (pid <= 0) continue;
        // Signal 0 sends nothing and only tests for existence. Only ESRCH proves the process gone;
        // EPERM means it is alive under another user, so its file stays.
        const bool gone = pid == long(::getpid()) || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
        if (gone && ::unlink(it->path().c_str()) == 0)
            logLine("settings: removed " + name + ", left by an interrupted write");
    }
}

}  // namespace

// These names are stored in the file as each entry's "type". Changing one makes decodeSettings
// refuse documents written earlier.
const char* settingTypeName(SettingType type) {
    switch (type) {
        case SettingType::Bool: return "bool";
        case SettingType::Int: return "int";
        case SettingType::Float: return "float";
        case SettingType::Double: return "double";
        case SettingType::String: return "string";
    }
    return "?";
}

// Works only while SettingType lists its values in the same order as the alternatives of
// SettingValue.
SettingType settingTypeOf(const SettingValue& value) { return SettingType(value.index()); }

// The map iterates in key order, so equal maps give the same text. An int 5 under "a" becomes
// {"key": "a", "type": "int", "value": 5}.
std::string encodeSettings(const std::map<std::string, SettingValue>& values) {
    json entries = json::array();
    for (const auto& [key, value] : values) {
        json e = json::object();
        if (isUtf8(key))
            e["key"] = key;
        else
            e["key_hex"] = toHex(key);
        e["type"] = settingTypeName(settingTypeOf(value));
        switch (value.index()) {
            case 0: e["value"] = std::get<bool>(value); break;
            case 1: e["value"] = std::get<int32_t>(value); break;
            // Stored as the exact double of the float, so it reads back bit for bit.
            case 2: e["value"] = numberJson(double(std::get<float>(value))); break;
            case 3: e["value"] = numberJson(std::get<double>(value)); break;
            default: {
                const auto& s = std::get<std::string>(value);
                if (isUtf8(s))
                    e["value"] = s;
                else
                    e["value_hex"] = toHex(s);
            }
        }
        entries.push_back(std::move(e));
    }
    json doc = {{"format", kFormat}, {"version", kVersion}, {"entries", std::move(entries)}};
    return doc.dump(1, '\t') + "\n";
}

// All or nothing: one bad entry refuses the whole document, and load then moves the file aside
// instead of keeping a partial set of values.
std::optional<std::map<std::string, SettingValue>> decodeSettings(std::string_view text,
                                                                  std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::map<std::string, SettingValue>> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // With exceptions off, a syntax error yields a discarded value, which must be tested before
    // anything else is asked of doc.
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return fail("not JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    auto format = doc.find("format");
    if (format == doc.end() || *format != kFormat) return fail("not a settings file");
    auto version = doc.find("version");
    if (version == doc.end() || *version != kVersion) return fail("unknown version");
    auto entries = doc.find("entries");
    if (entries == doc.end() || !entries->is_array()) return fail("no entries");

    std::map<std::string, SettingValue> values;
    std::size_t index = 0;
    for (const json& e : *entries) {
        std::string where = "entry " + std::to_string(index++);
        if (!e.is_object()) return fail(where + ": not an object");
        std::optional<std::string> key = stringField(e, "key", "key_hex");
        if (!key) return fail(where + ": bad key");
        auto type = e.find("type");
        if (type == e.end() || !type->is_string()) return fail(where + ": no type");
        std::optional<SettingType> t = typeFromName(type->get<std::string>());
        if (!t) return fail(where + ": unknown type");
        std::optional<SettingValue> v = valueFromJson(*t, e);
        if (!v) return fail(where + ": bad value");
        // If a key appears twice, the later entry wins.
        values[*key] = std::move(*v);
    }
    return values;
}

std::unique_ptr<SettingsStore> SettingsStore::inMemory() {
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<SettingsStore>(new SettingsStore());
}

// An unwritable directory does not stop the load: a readable file there still supplies its values.
// Stale temporaries are removed before this store can write any of its own.
std::unique_ptr<SettingsStore> SettingsStore::open(const std::string& directory,
                                                   const std::string& fileName) {
    assert(!fileName.empty() && fileName.find('/') == std::string::npos);
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    std::string dir = directory.empty() ? std::string(".") : directory;
    store->path_ = (fs::path(dir) / fileName).string();

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || ::access(dir.c_str(), W_OK) != 0) {
        logLine("settings: cannot write to " + dir + "; settings are kept in memory only");
        // writeFailing_ makes every flush try again even when nothing has changed, so saving
        // resumes if the directory becomes writable. loggedFailure_ keeps those retries from
        // logging what was just logged.
        store->writeFailing_ = true;
        store->loggedFailure_ = true;
        store->problem_ = SettingsProblem::Unwritable;
    } else {
        removeStaleTemporaries(dir, fileName);
    }
    store->load();
    return store;
}

// A missing file leaves the store empty with problem_ as open set it. A failed read and a failed
// decode both go on to moveAside, with `why` filled in by whichever failed.
void SettingsStore::load() {
    std::string text, why;
    switch (readWholeFile(path_, text, why)) {
        case ReadResult::Missing: return;
        case ReadResult::Ok:
            if (auto decoded = decodeSettings(text, &why)) {
                values_ = std::move(*decoded);
                return;
            }
            break;
        case ReadResult::Failed: break;
    }
    std::string moved = moveAside(path_);
    if (!moved.empty()) {
        logLine("settings: " + path_ + " is corrupt or unreadable (" + why + "); moved to " +
                moved + ", starting empty");
        problem_ = SettingsProblem::CorruptMovedAside;
    } else {
        // Writing over it would lose what it holds; keep it and stay in memory.
        logLine("settings: " + path_ + " is corrupt or unreadable (" + why +
                ") and cannot be moved aside; settings are kept in memory only");
        // This replaces an Unwritable set by open, and flush checks for it before writing so that
        // the file is never overwritten.
        problem_ = SettingsProblem::CorruptKept;
        loggedFailure_ = true;
    }
}

std::optional<SettingValue> SettingsStore::find(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

namespace {
template <typename T>
T getAs(const std::map<std::string, SettingValue>& values, const std::string& key, T fallback) {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return fallback;
}
}  // namespace

bool SettingsStore::getBool(const std::string& key, bool fallback) const {
    // T is deduced from `fallback`, so the parameter's type is what selects the alternative, here
    // and in the getters below.
    return getAs(values_, key, fallback);
}
int32_t SettingsStore::getInt(const std::string& key, int32_t fallback) const {
    return getAs(values_, key, fallback);
}
float SettingsStore::getFloat(const std::string& key, float fallback) const {
    return getAs(values_, key, fallback);
}
double SettingsStore::getDouble(const std::string& key, double fallback) const {
    return getAs(values_, key, fallback);
}
std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
    return getAs(values_, key, fallback);
}

// Every typed setter ends here. The trace comes first, so a set that changes nothing is still
// traced. A value of a new type replaces the old one under the same key.
void SettingsStore::set(const std::string& key, SettingValue value) {
    trace("setting", {{"key", key},
                      {"type", settingTypeName(settingTypeOf(value))},
                      {"value", traceValue(value)}});
    auto it = values_.find(key);
    // Variants compare equal only when type and value both match, so int 1 over bool true is a
    // change. NaN never equals itself, so storing it again marks the store dirty each time.
    if (it != values_.end() && it->second == value) return;
    values_[key] = std::move(value);
    dirty_ = true;
}

void SettingsStore::setBool(const std::string& key, bool value) { set(key, SettingValue(value)); }
void SettingsStore::setInt(const std::string& key, int32_t value) { set(key, SettingValue(value)); }
void SettingsStore::setFloat(const std::string& key, float value) { set(key, SettingValue(value)); }
void SettingsStore::setDouble(const std::string& key, double value) {
    set(key, SettingValue(value));
}
void SettingsStore::setString(const std::string& key, const std::string& value) {
    set(key, SettingValue(value));
}

// Unlike set, this is not traced. Removing an absent key leaves the dirty flag alone, so it causes
// no write.
bool SettingsStore::remove(const std::string& key) {
    if (values_.erase(key) == 0) return false;
    dirty_ = true;
    return true;
}

// The checks run in order: no file, then a corrupt file that must be kept, then nothing to do. A
// failed write leaves dirty_ as it was, so the values stay in memory and the next flush tries
// again.
bool SettingsStore::flush() {
    trace("flush");
    if (path_.empty()) {
        dirty_ = false;
        return true;
    }
    if (problem_ == SettingsProblem::CorruptKept) return false;
    if (!dirty_ && !writeFailing_) return true;

    std::string text, why;
    bool written = false;
    try {
        // Encoding sits inside the try because dump throws on text it cannot represent; the write
        // is then never reached.
        text = encodeSettings(values_);
        written = detail::writeAtomically(
            path_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &why);
    } catch (const nlohmann::json::exception& e) {
        why = e.what();  // a string the encoder could not write; keep the old file
    }
    if (written) {
        dirty_ = false;
        writeFailing_ = false;
        // Clearing this lets the next run of failures log its first line again.
        loggedFailure_ = false;
        // Only Unwritable is cleared by a successful write. CorruptMovedAside stays, so callers
        // can still learn that the earlier file was set aside.
        if (problem_ == SettingsProblem::Unwritable) problem_ = SettingsProblem::None;
        return true;
    }
    writeFailing_ = true;
    problem_ = SettingsProblem::Unwritable;
    if (!loggedFailure_) {
        logLine("settings: cannot save (" + why + "); settings are kept in memory only");
        loggedFailure_ = true;
    }
    return false;
}

namespace {
// A function-local static is built on first use, so the store can be reached from other static
// initializers whatever their order.
std::unique_ptr<SettingsStore>& installedSettings() {
    static std::unique_ptr<SettingsStore> s;
    return s;
}
}  // namespace

// The reference is valid only until the next setSettings, which destroys the store it refers to;
// fetch it afresh instead of holding it.
SettingsStore& settings() {
    std::unique_ptr<SettingsStore>& s = installedSettings();
    if (!s) s = SettingsStore::inMemory();
    return *s;
}

// The replaced store is destroyed without a flush, so call flush on it first if its changes must
// be kept.
void setSettings(std::unique_ptr<SettingsStore> store) { installedSettings() = std::move(store); }

}  // namespace moor
