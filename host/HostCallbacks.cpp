// The host's callbacks: registered by bridge name, posted to the main thread, and their work.
#include "HostCallbacks.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "Classes/AppGlobals.h"
#include "HostContract.h"
#include "base/log.h"
#include "base/registry.h"
#include "core/actions.h"
#include "core/director.h"
#include "demoClass.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/trace.h"

using namespace moor;

namespace {

// Carries notifications from the host into game state in two stages. postHostCallback looks the
// name up in a constant table and queues a closure from the calling thread; when the main queue
// runs it, the closure checks the argument, records a trace and calls the matching hostwork
// function. Those functions change the background flag, the running scene's scale, the file search
// roots or stored settings, and rely on the main thread instead of locks. registerHostCallbacks
// puts the same path behind the registry, so calls made by name are deferred too.
struct CallbackEntry {
    const char* name;
    bool takesText;  // the host passes one string; null is refused
    void (*run)(const std::string& arg);
};

void saveShare(const std::string&) { hostwork::clearBackgroundFlag("saveShareCallback"); }
void advertClosed(const std::string&) { hostwork::clearBackgroundFlag("chartBoostClosed"); }
void interstitialClosed(const std::string&) { hostwork::clearBackgroundFlag("interstialAdClosed"); }
void advertFailed(const std::string&) { hostwork::chartBoostFailed(); }
void scaleView(const std::string& text) { hostwork::scaleMyView(text); }
void mountPath(const std::string& path) { hostwork::mountFilePath(path); }
void videoAvailable(const std::string&) { hostwork::adColonyAvailable(); }
void videoShown(const std::string&) { hostwork::adColonyVideoShown(); }

const CallbackEntry kCallbacks[] = {
    {"saveShareCallback", false, saveShare},
    {"chartBoostClosed", false, advertClosed},
    {"interstialAdClosed", false, interstitialClosed},
    {"chartBoostFailed", false, advertFailed},
    {"ScaleMyView", true, scaleView},
    {"getMountFilePath", true, mountPath},
    {"isAdColonyAdAvailable", false, videoAvailable},
    {"AdColonyVideoShown", false, videoShown},
};

// Exact, case-sensitive match. The returned pointer stays valid for the whole run because the
// table is static, which lets a queued closure keep it.
const CallbackEntry* findCallback(std::string_view name) {
    for (const CallbackEntry& c : kCallbacks)
        if (name == c.name) return &c;
    return nullptr;
}

// The whole text as a decimal integer that fits 64 bits: no sign but '-', no spaces.
std::optional<int64_t> parseWholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Both tests are needed: ec catches text without digits and values beyond 64 bits, while ptr
    // catches leftovers, so "12px" stops after 12 and is refused.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Why a mount path is refused, or null when it is acceptable.
const char* mountPathProblem(const std::string& path) {
    if (path.empty() || path.front() != '/') return "not an absolute path";
    if (path.size() > hostwork::kMaxMountPathBytes) return "longer than 1024 bytes";
    // stat reads only up to the first NUL, so without this test the path checked could differ from
    // the string stored as a root.
    if (path.find('\0') != std::string::npos) return "contains a NUL byte";
    std::size_t start = 0;
    // Compares whole parts between slashes, so "/a/../b" is refused but "/a..b" passes this test.
    // The end of the text counts as a slash, so a final ".." is examined as well.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (std::string_view(path).substr(start, slash - start) == "..") return "has a '..' part";
        start = slash + 1;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "not an existing directory";
    return nullptr;
}

std::string g_mountedRoot;  // main thread only: the root the last accepted mount added

}  // namespace

namespace hostwork {

void clearBackgroundFlag(const char*) { isAppBackground = false; }

void chartBoostFailed() {
    isAppBackground = false;
    demoClass::showInterstitialAd();
}

void scaleMyView(const std::string& text) {
    const std::optional<int64_t> parsed = parseWholeNumber(text);
    if (!parsed) {
        logLine("ScaleMyView: ignored a text of " + std::to_string(text.size()) +
                " bytes that is not a whole decimal number");
        return;
    }
    // Clamped while still an integer: "-5" gives 0 and a ScalePixels of 1, "20000" gives 10000 and
    // a ScalePixels of 10001, both exact in a float.
    const int64_t pixels = std::clamp<int64_t>(*parsed, 0, kMaxBannerPixels);
    ScalePixels = float(pixels + 1);

    Scene* scene = Director::instance().runningScene();
    if (scene == nullptr) {
        platform().callHost({hostcontract::kJniHelperClass, "taskbarRemoveCallback", "()V", {}});
        return;
    }
    float v = 0;
    if (settings().getBool("Ad_Gravity_Bottom", false)) {
        scene->setAnchorPoint({0.5f, 1.0f});
        v = std::trunc(ScalePixels / 100.0f);
    } else {
        scene->setAnchorPoint({0.5f, 0.0f});
        v = std::trunc(0.01f - ScalePixels / 100.0f);
    }
    if (scene->scaleY() != v) {
        scene->setScaleY(1.0f);
        scene->runAction(ScaleTo::create(0.5f, 1.0f, 1.0f));
        settings().setFloat("Scale_Ratio", 1.0f);
        settings().flush();
    }
}

void mountFilePath(const std::string& path) {
    if (const char* problem = mountPathProblem(path)) {
        logLine(std::string("getMountFilePath: refused the path (") + problem + ")");
        return;
    }
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A lone "/" becomes empty first, so its root is "/Qor" and not "//Qor"; "/data/obb/" gives
    // "/data/obb/Qor". Only the path itself was checked to exist, not this subdirectory.
    const std::string root = (base == "/" ? std::string() : base) + "/Qor";

    // The mounted root goes first; the other roots stay behind it and the built-in
    // assets stay last, so a file missing from the mount still loads.
    FileUtils& f = files();
    std::vector<std::string> roots = f.searchPaths();
    if (!f.builtinRoot().empty() && !roots.empty()) roots.pop_back();
    // Drops the previous mount's root and any copy of the new one, so mounting again replaces the
    // entry instead of piling up roots. g_mountedRoot must still hold the old value here, so it is
    // assigned only after the list is set.
    std::erase_if(roots, [&](const std::string& r) { return r == root || r == g_mountedRoot; });
    roots.insert(roots.begin(), root);
    f.setSearchPaths(std::move(roots));
    g_mountedRoot = root;

    settings().setBool("isObbLoaded", true);
    settings().flush();
}

void adColonyAvailable() {
    platform().messageBox("AdColony ad Available", "AdColony ad Available");
    settings().setBool("isAdColonyAdAvailable", true);
    settings().flush();
}

void adColonyVideoShown() {
    platform().messageBox("AdColony Video Compelte", "AdColony Video Compelte");
    settings().setBool("isAdColonyAdAvailable", false);
    settings().flush();
}

}  // namespace hostwork

void postHostCallback(const std::string& name, std::optional<std::string> arg) {
    const CallbackEntry* entry = findCallback(name);
    // A known name needs no copy, since its entry holds it; an unknown one is copied because name
    // is a reference that may be gone when the closure runs.
    std::string copiedName = entry ? std::string() : name;
    // Runs on the main thread; nothing above touches game state.
    platform().mainQueue().post([entry, copiedName = std::move(copiedName), arg = std::move(arg)] {
        if (entry == nullptr) {
            logLine("host callback '" + copiedName + "' is unknown; ignored");
            return;
        }
        // Must come before *arg is read below, as dereferencing an empty optional is undefined.
        // Entries that take no text ignore any argument.
        if (entry->takesText && !arg) {
            logLine(std::string("host callback ") + entry->name + ": null argument; ignored");
            return;
        }
        nlohmann::json args = nlohmann::json::array();
        if (entry->takesText) args.push_back(*arg);
        trace("callback", {{"name", entry->name}, {"args", std::move(args)}});
        entry->run(entry->takesText ? *arg : std::string());
    });
}

void registerHostCallbacks() {
    Registry& registry = Registry::instance();
    for (const CallbackEntry& c : kCallbacks) {
        const std::string name = c.name;
        registry.addCallback(
            name, [name](const std::optional<std::string>& arg) { postHostCallback(name, arg); });
    }
}
