// Command-line parsing.
#include "runner/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "runner/script.h"

namespace brindlemoor::runner {
namespace {

// Turns the command line into a RunnerOptions, or into a message on the error stream and an empty
// result. Arguments are first rewritten so that "--name=value" and "--name value" look alike, then
// read from left to right, each value checked as it is met. Rules that involve two options wait
// until the whole line is read, so the order of options does not matter to them. Defaults that
// depend on the environment are filled in last, and the help text draws on the same data directory
// function.
template <class T>
bool parseUnsigned(const std::string& s, T& out) {
    // from_chars stops at the first character that doesn't fit, so "12x" yields 12 with `p` short
    // of the end and is refused, as is a number too large for T. A signed T still lets a minus
    // through; callers with such a type must check the lower bound themselves.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// Works on the text of the path: "a/../b" becomes "b" under the current directory, and symbolic
// links are not followed. If the current directory can't be found, the path comes back unchanged.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// An option added to parseCommandLine needs its entry here by hand; only the data directory's
// default is worked out, from the environment of the moment.
std::string usageText() {
    return "usage: brindlemoor [options]   (--name=value is the same as --name value)\n"
           "  --headless            no window, no audio device; a simulated clock\n"
           "  --script FILE|-       input script to play (headless: the run ends at its end)\n"
           "  --trace FILE|-        write the JSON-lines trace (\"-\" = stdout)\n"
           "  --shots DIR           where `shot` writes pictures (default ./shots)\n"
           "  --contact-sheet FILE  after the run, every shot in one labelled PNG grid\n"
           "  --data-dir DIR        the game's writable directory: settings, written pictures\n"
           "                        (default " +
           defaultDataDir() +
           ")\n"
           "  --assets DIR          an asset root searched first; the built-in pack answers\n"
           "                        for every file it lacks\n"
           "  --window WxH          headless: the frame in pixels (default 768x1024); in a\n"
           "                        window: its size in points (default 3:4, 80% of the screen)\n"
           "  --stretch             (window) fill the whole window instead of keeping the\n"
           "                        picture's shape between bars\n"
           "  --seed N              seed of the random source (default 1 headless, the time\n"
           "                        in a window)\n"
           "  --fps N               frames per second of the clock (default 60)\n"
           "  --frames N            stop after N frames\n"
           "  --draw                compose every frame, even with no shot asked\n"
           "  --record FILE         (window) write what the player did as a script\n"
           "  --frame-times FILE    write each frame's wall time on the main thread as CSV,\n"
           "                        a header, then a line a frame: frame,ms,scene,replaced,\n"
           "                        requested,transition,drawn,shots,textures\n"
           "  --monkey SECONDS      (headless) random input for SECONDS after the script;\n"
           "                        with --record, what it did as a script\n"
           "  --help, --version\n"
           "\n"
           "exit status: 0 done; 1 an expect failed; 2 a bad command line or script line;\n"
           "3 the game could not start (no display, no asset root, an unwritable trace or\n"
           "frame times file)\n";
}

// A variable that is set but empty counts as unset. XDG_DATA_HOME wins over HOME: with "/data" in
// it the result is "/data/brindlemoor". Nothing is created here.
std::string defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/brindlemoor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/brindlemoor";
    // With neither variable, a relative path, so it depends on the directory the process runs in.
    return "brindlemoor-data";
}

// `given` must not include the program's name, which would be refused as an unknown option. When
// an option is repeated, the last value stays.
std::optional<RunnerOptions> parseCommandLine(const std::vector<std::string>& given,
                                              std::ostream& err) {
    // "--name=value" is read as "--name value"; a switch takes no value.
    std::vector<std::string> args;
    for (const std::string& a : given) {
        const std::size_t eq = a.find('=');
        // Only words that begin with "--" are split, so a separate value such as "dir=1" stays
        // whole. The split is at the first "=": "--script=a=b" gives "--script" and "a=b", and
        // "--seed=" gives an empty value, which the seed check then refuses.
        if (a.rfind("--", 0) != 0 || eq == std::string::npos) {
            args.push_back(a);
            continue;
        }
        const std::string name = a.substr(0, eq);
        // Without this check "--draw=no" would turn the switch on and then complain about an
        // unknown option "no". A new switch without a value belongs in this list too.
        for (const char* flag : {"--headless", "--draw", "--help", "--version", "--stretch"}) {
            if (name == flag) {
                err << "brindlemoor: " << name << " takes no value\n";
                return std::nullopt;
            }
        }
        args.push_back(name);
        args.push_back(a.substr(eq + 1));
    }
    RunnerOptions o;
    // Moves the caller's `i` onto the value, so the loop's own step then goes past it. The next
    // word is taken whatever it looks like, which lets "-" stand for a standard stream.
    auto needValue = [&](std::size_t& i, std::string& out) {
        if (i + 1 >= args.size()) {
            err << "brindlemoor: " << args[i] << " needs a value\n";
            return false;
        }
        out = args[++i];
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        // `args` no longer changes, so `a` keeps naming the option after needValue has moved `i`.
        const std::string& a = args[i];
        std::string v;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--draw")
            o.draw = true;
        else if (a == "--stretch")
            o.stretch = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--script") {
            if (!needValue(i, o.scriptPath)) return std::nullopt;
        } else if (a == "--trace") {
            if (!needValue(i, o.tracePath)) return std::nullopt;
        } else if (a == "--shots") {
            if (!needValue(i, o.shotsDir)) return std::nullopt;
        } else if (a == "--contact-sheet") {
            if (!needValue(i, o.contactSheet)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!needValue(i, o.dataDir)) return std::nullopt;
        } else if (a == "--assets") {
            if (!needValue(i, o.assetsDir)) return std::nullopt;
        } else if (a == "--record") {
            if (!needValue(i, o.recordPath)) return std::nullopt;
        } else if (a == "--frame-times") {
            if (!needValue(i, o.frameTimesPath)) return std::nullopt;
        } else if (a == "--window") {
            if (!needValue(i, v)) return std::nullopt;
            const auto x = v.find('x');
            int w = 0, h = 0;
            // "640x480" splits at the first x into 640 and 480. In "640x480x2" the second part is
            // "480x2", which is refused because it isn't a number to its end.
            if (x == std::string::npos || !parseUnsigned(v.substr(0, x), w) ||
                !parseUnsigned(v.substr(x + 1), h) || w < 1 || h < 1 || w > 8192 || h > 8192) {
                err << "brindlemoor: bad --window '" << v << "' (expected WxH, 1 to 8192)\n";
                return std::nullopt;
            }
            o.windowWidth = w;
            o.windowHeight = h;
            // Tells a size that was asked for from the default, which differs between headless and
            // window runs.
            o.windowGiven = true;
        } else if (a == "--seed") {
            if (!needValue(i, v)) return std::nullopt;
            if (!parseUnsigned(v, o.seed)) {
                err << "brindlemoor: bad --seed '" << v << "'\n";
                return std::nullopt;
            }
            // Lets an explicit seed of 1 be told from no seed at all, where a window run takes the
            // time.
            o.seedGiven = true;
        } else if (a == "--fps") {
            if (!needValue(i, v)) return std::nullopt;
            if (!parseUnsigned(v, o.fps) || o.fps < 1 || o.fps > 1000) {
                err << "brindlemoor: bad --fps '" << v << "' (1 to 1000)\n";
                return std::nullopt;
            }
        } else if (a == "--monkey") {
            if (!needValue(i, v)) return std::nullopt;
            const auto s = parseDecimal(v);
            // Zero is refused because the checks after the loop read it as no monkey at all.
            if (!s || *s <= 0 || *s > kMaxScriptSeconds) {
                err << "brindlemoor: bad --monkey '" << v << "' (seconds, above 0 up to a day)\n";
                return std::nullopt;
            }
            o.monkeySeconds = *s;
        } else if (a == "--frames") {
            if (!needValue(i, v)) return std::nullopt;
            uint64_t n = 0;
            // There is no lower bound here, so "--frames 0" is accepted.
            if (!parseUnsigned(v, n)) {
                err << "brindlemoor: bad --frames '" << v << "'\n";
                return std::nullopt;
            }
            o.frames = n;
        } else {
            // Stray words without dashes end up here too.
            err << "brindlemoor: unknown option '" << a << "'\n" << usageText();
            return std::nullopt;
        }
    }
    // Checked after the loop so that "--monkey 5 --headless" works in either order. These checks
    // also apply when --help or --version was given.
    if (o.monkeySeconds > 0 && !o.headless) {
        err << "brindlemoor: --monkey needs --headless\n";
        return std::nullopt;
    }
    // Headless there is no player to record, only the monkey.
    if (!o.recordPath.empty() && o.headless && o.monkeySeconds <= 0) {
        err << "brindlemoor: --record records a window session (headless, only with --monkey)\n";
        return std::nullopt;
    }
    // Also covers "--data-dir=" with nothing after it.
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    // Asset paths are resolved once, here: the file layer takes them as they are.
    if (!o.assetsDir.empty()) o.assetsDir = absolutePath(o.assetsDir);
    return o;
}

}  // namespace brindlemoor::runner
