// Reading and checking the asset manifest.
#include "assetgen/manifest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace moor::assetgen {

namespace {

// Bounds that keep a typo from asking for a gigantic picture or a million frames.
constexpr int kMaxPictureSide = 4096;
// Applies to one range and to the sum of a sequence's ranges; exactly 1000 frames, such as 0..999,
// still pass.
constexpr int kMaxFramesPerSequence = 1000;

// Thrown by fail from any depth of the readers and caught in parseManifest, which turns it into
// the error text and an empty result.
struct Fault {
    std::string message;
};

// Never returns, so the readers can go on after a failed check without an else. The message reads
// like: pictures[2] "a.png": missing "size".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw Fault{where + ": " + what};
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Returns a reference into the object, not a copy, so it is valid only while that object lives
// unchanged.
const Json& member(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) fail(where, std::string("missing \"") + key + "\"");
    return *it;
}

std::string stringMember(const Json& object, const char* key, const std::string& where) {
    const Json& v = member(object, key, where);
    // The type is tested first because get_ref throws on a value that is not a string.
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
        fail(where, std::string("\"") + key + "\" must be a non-empty string");
    return v.get<std::string>();
}

void readSize(const Json& entry, const std::string& where, int* w, int* h) {
    const Json& size = member(entry, "size", where);
    // is_number_integer refuses 64.0 as well as 64.5, as both are stored as floating point.
    if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() ||
        !size[1].is_number_integer())
        fail(where, "\"size\" must be [width, height] in whole pixels");
    // Read as long long so that the range test comes before narrowing: 4294967297 is refused here,
    // where a 32-bit int could have turned it into 1.
    long long sw = size[0].get<long long>(), sh = size[1].get<long long>();
    if (sw < 1 || sh < 1 || sw > kMaxPictureSide || sh > kMaxPictureSide)
        fail(where, "size out of range 1.." + std::to_string(kMaxPictureSide));
    *w = int(sw);
    *h = int(sh);
}

double readSquash(const Json& entry, const std::string& where) {
    auto it = entry.find("squash");
    if (it == entry.end()) return 1.0;
    if (!it->is_number()) fail(where, "\"squash\" must be a number");
    double s = it->get<double>();
    // Zero is excluded because the picture is drawn stretched by 1/squash; 1 means no stretching.
    if (!(s > 0.0 && s <= 1.0)) fail(where, "\"squash\" must be in (0, 1]");
    return s;
}

std::string readDraw(const Json& entry, const std::string& where) {
    std::string draw = stringMember(entry, "draw", where);
    // Checked while reading, so a misspelt drawing stops the run before any picture is made.
    if (!isKnownDrawKind(draw)) fail(where, "unknown drawing \"" + draw + "\"");
    return draw;
}

void checkName(const std::string& name, std::string_view extension, const std::string& where) {
    if (!isSafeFileName(name)) fail(where, "not a plain file name");
    if (!endsWith(name, extension)) fail(where, "name must end in " + std::string(extension));
}

bool isColour(const std::string& s) {
    // Six or eight hex digits after the '#'. Testing the length first also makes s[0] valid for an
    // empty string.
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char may
    // hold.
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

// Checks the members common to all pictures. From the moment the name is known, where carries both
// the position and the name, so later messages show both.
PictureJob readPicture(const Json& entry, size_t index) {
    std::string where = "pictures[" + std::to_string(index) + "]";
    if (!entry.is_object()) fail(where, "must be an object");
    PictureJob job;
    job.name = stringMember(entry, "name", where);
    where += " \"" + job.name + "\"";
    checkName(job.name, ".png", where);
    readSize(entry, where, &job.width, &job.height);
    job.squash = readSquash(entry, where);
    job.draw = readDraw(entry, where);
    // The whole entry goes along, so members that are not checked here still reach the drawing
    // function.
    job.params = entry;
    return job;
}

Sequence readSequence(const Json& entry, size_t index) {
    std::string where = "sequences[" + std::to_string(index) + "]";
    if (!entry.is_object()) fail(where, "must be an object");
    Sequence seq;
    seq.pattern = stringMember(entry, "pattern", where);
    where += " \"" + seq.pattern + "\"";
    // For "a_%d.png" at is 2, no '%' follows from 4 on, and the first '%' is at 2, so it passes.
    // "%d_%d.png" fails the second test and "5%_%d.png" the third. hasFile relies on this when it
    // splits the pattern at the "%d".
    size_t at = seq.pattern.find("%d");
    if (at == std::string::npos || seq.pattern.find('%', at + 2) != std::string::npos ||
        seq.pattern.find('%') != at)
        fail(where, "pattern must hold exactly one %d and no other %");
    // Frame 0 stands in for the others: a different index changes only digits, which are allowed
    // characters in a name.
    checkName(frameName(seq.pattern, 0), ".png", where);
    readSize(entry, where, &seq.width, &seq.height);
    seq.squash = readSquash(entry, where);
    seq.draw = readDraw(entry, where);
    seq.params = entry;
    const Json& ranges = member(entry, "ranges", where);
    if (!ranges.is_array() || ranges.empty()) fail(where, "\"ranges\" must be a non-empty list");
    int total = 0;
    for (const Json& r : ranges) {
        // The contains tests must come first, since operator[] on a const object requires the key
        // to be present.
        if (!r.is_object() || !r.contains("first") || !r.contains("last") ||
            !r["first"].is_number_integer() || !r["last"].is_number_integer())
            fail(where, "each range needs integer \"first\" and \"last\"");
        SequenceRange range;
        long long first = r["first"].get<long long>(), last = r["last"].get<long long>();
        // The difference is one less than the frame count, hence >=: 0..999 differs by 999 and
        // passes, 0..1000 does not. last may equal first, which gives one frame.
        if (first < 0 || last < first || last - first >= kMaxFramesPerSequence)
            fail(where, "bad range " + std::to_string(first) + ".." + std::to_string(last));
        range.first = int(first);
        range.last = int(last);
        // Both members are optional. A value of the wrong type makes value() throw a Json
        // exception, which parseManifest catches.
        range.pose = r.value("pose", std::string());
        range.loop = r.value("loop", false);
        range.params = r;
        // Summed over the ranges, so two ranges of 600 frames pass singly but fail together at the
        // second one.
        total += range.last - range.first + 1;
        if (total > kMaxFramesPerSequence) fail(where, "too many frames");
        seq.ranges.push_back(std::move(range));
    }
    return seq;
}

// Needs the voices already read, as a spoken sound must name one of them. The checks depend on the
// kind, while the settings themselves are handed on unparsed in params.
Sound readSound(const Json& entry, size_t index, const Json& voices) {
    std::string where = "sounds[" + std::to_string(index) + "]";
    if (!entry.is_object()) fail(where, "must be an object");
    Sound sound;
    sound.name = stringMember(entry, "name", where);
    where += " \"" + sound.name + "\"";
    if (!isSafeFileName(sound.name)) fail(where, "not a plain file name");
    // The extension alone chooses the audio format; there is no separate member for it.
    if (endsWith(sound.name, ".mp3"))
        sound.format = AudioFormat::Mp3;
    else if (endsWith(sound.name, ".m4a"))
        sound.format = AudioFormat::M4a;
    else
        fail(where, "name must end in .mp3 or .m4a");
    std::string kind = stringMember(entry, "kind", where);
    if (kind == "voice") {
        sound.kind = SoundKind::Voice;
        // Called for its check alone: the text must be present and not empty, and is later found
        // in params.
        stringMember(entry, "text", where);
        std::string voice = stringMember(entry, "voice", where);
        if (!voices.contains(voice)) fail(where, "unknown voice \"" + voice + "\"");
    } else if (kind == "effect") {
        sound.kind = SoundKind::Effect;
        // Three lists deep: segments hold layers and layers hold words, as in [[["synth", "1"]]],
        // which is one segment with one layer of two words. Numbers must be quoted too, because a
        // word has to be a string.
        const Json& segments = member(entry, "segments", where);
        if (!segments.is_array() || segments.empty())
            fail(where, "\"segments\" must be a non-empty list");
        for (const Json& seg : segments) {
            if (!seg.is_array() || seg.empty())
                fail(where, "each segment is a non-empty list of layers");
            for (const Json& layer : seg) {
                if (!layer.is_array() || layer.empty())
                    fail(where, "each layer is a non-empty list of sox effect words");
                for (const Json& word : layer)
                    if (!word.is_string()) fail(where, "sox effect words must be strings");
            }
        }
    } else if (kind == "music") {
        sound.kind = SoundKind::Music;
        const Json& tracks = member(entry, "tracks", where);
        if (!tracks.is_array() || tracks.empty())
            fail(where, "\"tracks\" must be a non-empty list");
        if (!entry.contains("tempo") || !entry["tempo"].is_number() ||
            entry["tempo"].get<double>() <= 0)
            fail(where, "\"tempo\" must be a positive number (beats per minute)");
    } else {
        fail(where, "kind must be voice, effect or music");
    }
    // Optional, and allowed for all three kinds. An empty list is accepted.
    if (entry.contains("post")) {
        const Json& post = entry["post"];
        if (!post.is_array()) fail(where, "\"post\" must be a list of sox effect words");
        for (const Json& word : post)
            if (!word.is_string()) fail(where, "sox effect words must be strings");
    }
    sound.params = entry;
    return sound;
}

Particle readParticle(const Json& entry, size_t index) {
    std::string where = "particles[" + std::to_string(index) + "]";
    if (!entry.is_object()) fail(where, "must be an object");
    Particle p;
    p.name = stringMember(entry, "name", where);
    where += " \"" + p.name + "\"";
    checkName(p.name, ".plist", where);
    // Whether the texture exists is left to parse, which can look it up once the pictures and
    // sequences have been read.
    p.texture = stringMember(entry, "texture", where);
    const Json& emitter = member(entry, "emitter", where);
    if (!emitter.is_object()) fail(where, "\"emitter\" must be an object");
    // Lists, objects, booleans and null are refused because an emitter value has to be written out
    // as a number or a string.
    for (auto it = emitter.begin(); it != emitter.end(); ++it)
        if (!it->is_number() && !it->is_string())
            fail(where, "emitter value \"" + it.key() + "\" must be a number or a string");
    // Keeping this key out of the emitter leaves "texture" as the one place that names the
    // picture, and that is the name parse checks.
    if (emitter.contains("textureFileName")) fail(where, "the texture is named by \"texture\"");
    p.emitter = emitter;
    return p;
}

// Reads the sections first and then makes the checks that need several of them: names used twice,
// patterns used twice, and particle textures. The first fault ends the parse, so no partly filled
// manifest is returned.
Manifest parse(const Json& root) {
    if (!root.is_object()) fail("manifest", "must be a JSON object");
    Manifest m;
    if (root.contains("palette")) {
        const Json& pal = root["palette"];
        if (!pal.is_object()) fail("palette", "must be an object");
        for (auto it = pal.begin(); it != pal.end(); ++it) {
            if (!it->is_string() || !isColour(it->get<std::string>()))
                fail("palette \"" + it.key() + "\"", "must be \"#rrggbb\" or \"#rrggbbaa\"");
            m.palette[it.key()] = it->get<std::string>();
        }
    }
    // Must come before the sounds are read, because readSound looks voices up here. A missing
    // member counts as an empty object.
    m.voices = root.value("voices", Json::object());
    if (!m.voices.is_object()) fail("voices", "must be an object");
    // A missing section counts as an empty list, while one of another type is a fault. The empty
    // list is static because the lambda returns a reference that has to outlive the call.
    auto list = [&](const char* key) -> const Json& {
        static const Json empty = Json::array();
        auto it = root.find(key);
        if (it == root.end()) return empty;
        if (!it->is_array()) fail(key, "must be a list");
        return *it;
    };
    const Json& pictures = list("pictures");
    for (size_t i = 0; i < pictures.size(); ++i) m.pictures.push_back(readPicture(pictures[i], i));
    const Json& sequences = list("sequences");
    for (size_t i = 0; i < sequences.size(); ++i)
        m.sequences.push_back(readSequence(sequences[i], i));
    const Json& sounds = list("sounds");
    for (size_t i = 0; i < sounds.size(); ++i)
        m.sounds.push_back(readSound(sounds[i], i, m.voices));
    const Json& particles = list("particles");
    for (size_t i = 0; i < particles.size(); ++i)
        m.particles.push_back(readParticle(particles[i], i));
    for (const Json& name : list("written_at_runtime")) {
        if (!name.is_string() || name.get_ref<const std::string&>().empty())
            fail("written_at_runtime", "entries must be non-empty strings");
        m.writtenAtRuntime.push_back(name.get<std::string>());
    }

    // One file, one entry: a name made twice would be drawn twice with different looks.
    std::set<std::string> seen;
    // Expanded to single frames so that overlaps show up: ranges 0..3 and 3..5 of one sequence
    // both make frame 3 and are refused, as is a single picture with a frame's name.
    std::vector<PictureJob> all = m.expandPictures();
    auto claim = [&](const std::string& name) {
        if (!seen.insert(name).second) fail("\"" + name + "\"", "named by more than one entry");
    };
    for (const PictureJob& p : all) claim(p.name);
    for (const Sound& s : m.sounds) claim(s.name);
    for (const Particle& p : m.particles) claim(p.name);
    // Names alone do not catch this: two sequences can share a pattern with ranges 0..3 and 4..7
    // and have no file in common.
    std::set<std::string> patterns;
    for (const Sequence& s : m.sequences)
        if (!patterns.insert(s.pattern).second)
            fail("\"" + s.pattern + "\"", "pattern used by more than one sequence");
    // The search runs over the expanded list, so a texture may be a frame of a sequence as well as
    // a single picture.
    for (const Particle& p : m.particles)
        if (!std::any_of(all.begin(), all.end(),
                         [&](const PictureJob& j) { return j.name == p.texture; }))
            fail("\"" + p.name + "\"",
                 "texture \"" + p.texture + "\" is not a picture of the pack");
    return m;
}

}  // namespace

// Builds a new list on each call, copying the sequence's and the range's JSON into each frame's
// job, so a job can be used without its sequence.
std::vector<PictureJob> Manifest::expandPictures() const {
    std::vector<PictureJob> jobs = pictures;
    for (const Sequence& seq : sequences) {
        for (const SequenceRange& range : seq.ranges) {
            // Both ends belong to the range, so 4..7 has n = 4. As a loop its phases are 0, 0.25,
            // 0.5 and 0.75; as a one-shot they are 0, 1/3, 2/3 and 1. A one-shot of a single frame
            // gets 0, which avoids dividing by zero.
            int n = range.last - range.first + 1;
            for (int i = range.first; i <= range.last; ++i) {
                PictureJob job;
                job.name = frameName(seq.pattern, i);
                job.width = seq.width;
                job.height = seq.height;
                job.squash = seq.squash;
                job.draw = seq.draw;
                job.params = seq.params;
                job.frame = i;
                job.frameInRange = i - range.first;
                job.rangeLength = n;
                // A loop's last frame leads back into its first; a one-shot ends on its pose.
                if (range.loop)
                    job.phase = double(job.frameInRange) / n;
                else
                    job.phase = n > 1 ? double(job.frameInRange) / (n - 1) : 0.0;
                // Set by subsetManifest on the one-frame ranges it cuts out, for which the
                // calculation above would always give 0.
                if (range.params.contains("phase_override"))
                    job.phase = range.params["phase_override"].get<double>();
                job.pose = range.pose;
                job.rangeParams = range.params;
                jobs.push_back(std::move(job));
            }
        }
    }
    return jobs;
}

std::vector<std::string> Manifest::fileNames() const {
    std::vector<std::string> names;
    for (const PictureJob& p : expandPictures()) names.push_back(p.name);
    for (const Sound& s : sounds) names.push_back(s.name);
    for (const Particle& p : particles) names.push_back(p.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Answers without expanding the sequences: a frame name is taken apart around the pattern's "%d"
// and its index is looked up in the ranges.
bool Manifest::hasFile(std::string_view name) const {
    for (const PictureJob& p : pictures)
        if (p.name == name) return true;
    for (const Sound& s : sounds)
        if (s.name == name) return true;
    for (const Particle& p : particles)
        if (p.name == name) return true;
    for (const Sequence& seq : sequences) {
        size_t at = seq.pattern.find("%d");
        std::string_view head = std::string_view(seq.pattern).substr(0, at);
        std::string_view tail = std::string_view(seq.pattern).substr(at + 2);
        // The name must be longer than head and tail together, which leaves at least one character
        // for the index and keeps the two from overlapping. "char_12.png" against "char_%d.png"
        // has 11 characters against 5 + 4, leaving "12".
        if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
            !endsWith(name, tail))
            continue;
        std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        // A sign is refused as well, since frame indices start at 0.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (digits.size() > 1 && digits[0] == '0') continue;  // "%d" never writes leading zeros
        // Six digits fit an int, so stoi cannot throw for being out of range.
        if (digits.size() > 6) continue;
        int index = std::stoi(std::string(digits));
        // Ranges may leave gaps, so the index has to fall inside one of them: with 0..3 and
        // 10..12, frame 5 is not a file of the pack.
        for (const SequenceRange& r : seq.ranges)
            if (index >= r.first && index <= r.last) return true;
    }
    return false;
}

// Compares the whole pattern as text, so a literal with "%02d" does not match a sequence written
// with "%d".
bool Manifest::hasPattern(std::string_view pattern) const {
    return std::any_of(sequences.begin(), sequences.end(),
                       [&](const Sequence& s) { return s.pattern == pattern; });
}

// The error pointer may be null, and on success the string is left untouched.
std::optional<Manifest> parseManifest(std::string_view text, std::string* error) {
    try {
        Json root = Json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
        return parse(root);
    } catch (const Fault& f) {
        if (error) *error = f.message;
    } catch (const Json::exception& e) {
        if (error) *error = std::string("manifest is not valid JSON: ") + e.what();
    }
    return std::nullopt;
}

std::optional<Manifest> loadManifest(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file gives an empty string, which the JSON parser then reports as a fault.
    text << in.rdbuf();
    return parseManifest(text.str(), error);
}

// Unknown names are ignored and repeated ones count once. The order of the entries follows the
// manifest, not the list of names, and the result does not go through the checks of parse again.
Manifest subsetManifest(const Manifest& manifest, const std::vector<std::string>& names) {
    std::set<std::string> wanted(names.begin(), names.end());
    Manifest sub;
    sub.palette = manifest.palette;
    sub.voices = manifest.voices;
    sub.writtenAtRuntime = manifest.writtenAtRuntime;
    for (const PictureJob& p : manifest.pictures)
        if (wanted.count(p.name)) sub.pictures.push_back(p);
    for (const Sequence& seq : manifest.sequences) {
        // The copy keeps the pattern, size and drawing of the sequence; its ranges are rebuilt
        // from the wanted frames, and a sequence left with none is dropped.
        Sequence kept = seq;
        kept.ranges.clear();
        for (const SequenceRange& r : seq.ranges)
            for (int i = r.first; i <= r.last; ++i)
                if (wanted.count(frameName(seq.pattern, i))) {
                    // One-frame ranges keep the frame's place in the original range.
                    SequenceRange one = r;
                    one.first = one.last = i;
                    // The same formulas as in expandPictures, worked out while the full range is
                    // still known: frame 6 of 4..7 gets 2/4 = 0.5 in a loop and 2/3 in a one-shot.
                    // The change is made to the copy, so the source manifest stays as it was.
                    one.params["phase_override"] =
                        r.loop
                            ? double(i - r.first) / (r.last - r.first + 1)
                            : (r.last > r.first ? double(i - r.first) / (r.last - r.first) : 0.0);
                    kept.ranges.push_back(one);
                }
        if (!kept.ranges.empty()) sub.sequences.push_back(kept);
    }
    for (const Sound& s : manifest.sounds)
        if (wanted.count(s.name)) sub.sounds.push_back(s);
    // A particle is kept without its texture unless that picture is named too.
    for (const Particle& p : manifest.particles)
        if (wanted.count(p.name)) sub.particles.push_back(p);
    return sub;
}

// Replaces the first "%d" with the index, without padding; a pattern that has none comes back
// unchanged.
std::string frameName(std::string_view pattern, int index) {
    std::string out(pattern);
    size_t at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(index));
    return out;
}

// The cast lets bytes from 0x80 up pass, so UTF-8 names are accepted; where char is signed they
// would otherwise be negative and count as control characters. The limit of 200 is in bytes, not
// letters.
bool isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || uint8_t(c) < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace moor::assetgen
