// brindlemoor: the window player and the headless runner.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/application.h"
#include "platform/files.h"
#include "runner/contact_sheet.h"
#include "runner/options.h"
#include "runner/runner.h"
#include "runner/script.h"

#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
#include "render_hooks.h"
#endif
#ifdef BRINDLEMOOR_HAVE_DESKTOP
#include "desktop_player.h"
#endif

using namespace brindlemoor::runner;

namespace {

// Turns the command line into one run of the game and the outcome into the exit status. main
// answers help and version at once, then loads the script, settles the asset roots and hands over
// to the window player or the headless runner. Bad options or an unusable script end in kBadInput,
// missing assets in kCannotStart, both before an application is created.
bool readAll(const std::string& path, std::string& out) {
    if (path == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        out = ss.str();
        return true;
    }
    // A directory opens as a stream that reads nothing; it is no script.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The built-in pack is found from where the program is, so an installed or moved copy
// finds its own; the first place is named when none is there.
std::string builtinAssetRoot() {
    // A path from the environment wins over the search and is returned without a look at the disk;
    // main tests whether it is a directory. A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("BRINDLEMOOR_ASSET_PACK"); env && *env)
        return absolutePath(env);
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty result means no built-in pack to main, which can still go on with --assets.
    if (ec) return {};
    std::string first;
    for (const char* place : {BRINDLEMOOR_PACK_FROM_BIN}) {
        // Places are relative to the program's directory: "../share" seen from /opt/game/bin
        // becomes /opt/game/share.
        const std::string root = (exe.parent_path() / place).lexically_normal().string();
        if (std::filesystem::is_directory(root, ec)) return root;
        if (first.empty()) first = root;
    }
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = parseCommandLine(args, std::cerr);
    if (!options) return kBadInput;
    if (options->help) {
        std::cout << usageText();
        return kOk;
    }
    if (options->version) {
        std::cout << "brindlemoor " << BRINDLEMOOR_VERSION << "\n";
        return kOk;
    }

    // Stays empty when no script path is given, which is not an error.
    Script script;
    std::string scriptName = options->scriptPath == "-" ? "-" : options->scriptPath;
    if (!options->scriptPath.empty()) {
        std::string text;
        if (!readAll(options->scriptPath, text)) {
            std::cerr << "brindlemoor: cannot read script " << options->scriptPath << "\n";
            return kBadInput;
        }
        auto parsed = parseScript(text);
        if (auto* err = std::get_if<ParseError>(&parsed)) {
            std::cerr << scriptName << ":" << err->line << ": " << err->reason << "\n";
            return kBadInput;
        }
        script = std::get<Script>(std::move(parsed));
    }

    const std::string builtin = builtinAssetRoot();
    std::error_code ec;
    const bool haveBuiltin = !builtin.empty() && std::filesystem::is_directory(builtin, ec);
    const bool haveAssets =
        !options->assetsDir.empty() && std::filesystem::is_directory(options->assetsDir, ec);
    // A directory that was asked for but is missing ends the run even when the built-in pack is
    // there, instead of quietly playing with other assets.
    if (!options->assetsDir.empty() && !haveAssets) {
        std::cerr << "brindlemoor: asset directory " << options->assetsDir << " does not exist\n";
        return kCannotStart;
    }
    if (!haveBuiltin && !haveAssets) {
        std::cerr << "brindlemoor: no asset root (the built-in pack " << builtin
                  << " is missing; pass --assets DIR)\n";
        return kCannotStart;
    }
    // Must come before either player starts: the window player already looks up its icon through
    // files() while it opens.
    if (haveBuiltin) moor::files().setBuiltinRoot(builtin);

    if (!options->headless) {
#ifdef BRINDLEMOOR_HAVE_DESKTOP
        return runDesktopPlayer(*options, script, scriptName);
#else
        std::cerr << "brindlemoor: this build has no window player; use --headless\n";
        return kCannotStart;
#endif
    }

    // Declared before the runner, so it is destroyed after it; run only borrows the application.
    auto app = moor::createApplication();
    HeadlessRunner runner(*options, std::move(script), scriptName);
#ifdef BRINDLEMOOR_HAVE_COMPOSITOR
    runner.setFrameGrabber(makeFrameGrabber());
#endif
    const int status = runner.run(*app);
    // The sheet does not depend on the status, so a failed run with shots still gets one.
    if (!options->contactSheet.empty() && !runner.shots().empty()) {
        std::string error;
        // The run itself is over and keeps its status; the sheet is only its summary.
        if (!writeContactSheet(runner.shots(), options->contactSheet, &error))
            std::cerr << "brindlemoor: no contact sheet: " << error << "\n";
    }
    return status;
}
