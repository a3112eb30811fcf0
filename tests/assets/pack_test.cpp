// The generated pack: every file is there and readable, pictures have their manifest size,
// sounds are real mp3/m4a, particle files parse, and the sizes fit the game's layout.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stb_image.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "assetgen/manifest.h"
#include "assetgen/spawn.h"

namespace moor::assetgen {
namespace {

namespace fs = std::filesystem;

const Manifest& manifest() {
    static const Manifest m = [] {
        std::string error;
        auto loaded = loadManifest(MOOR_ASSET_MANIFEST, &error);
        if (!loaded) ADD_FAILURE() << error;
        return loaded ? *loaded : Manifest{};
    }();
    return m;
}

std::string packPath(const std::string& name) {
    return std::string(MOOR_ASSET_PACK_DIR) + "/" + name;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A decoded RGBA picture, y down as stored.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    uint8_t alpha(int x, int y) const { return px[(size_t(y) * w + x) * 4 + 3]; }
};

Picture load(const std::string& name) {
    Picture p;
    int n = 0;
    uint8_t* data = stbi_load(packPath(name).c_str(), &p.w, &p.h, &n, 4);
    if (!data) {
        ADD_FAILURE() << name << ": " << stbi_failure_reason();
        return p;
    }
    p.px.assign(data, data + size_t(p.w) * p.h * 4);
    stbi_image_free(data);
    return p;
}

const PictureJob& pictureEntry(const std::string& name) {
    static std::vector<PictureJob> all = manifest().expandPictures();
    for (const PictureJob& j : all)
        if (j.name == name) return j;
    ADD_FAILURE() << name << " is not a picture of the manifest";
    static PictureJob none;
    return none;
}

TEST(Pack, HasEveryFileOfTheManifest) {
    std::vector<std::string> problems;
    for (const std::string& name : manifest().fileNames()) {
        std::error_code ec;
        auto size = fs::file_size(packPath(name), ec);
        if (ec)
            problems.push_back(name + ": missing");
        else if (size == 0)
            problems.push_back(name + ": empty");
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    EXPECT_GT(manifest().fileNames().size(), 800u);
}

TEST(Pack, PicturesDecodeAtTheirManifestSize) {
    std::vector<std::string> problems;
    for (const PictureJob& job : manifest().expandPictures()) {
        int w = 0, h = 0, n = 0;
        uint8_t* data = stbi_load(packPath(job.name).c_str(), &w, &h, &n, 4);
        if (!data) {
            problems.push_back(job.name + ": " + stbi_failure_reason());
            continue;
        }
        stbi_image_free(data);
        if (w != job.width || h != job.height)
            problems.push_back(job.name + ": " + std::to_string(w) + "x" + std::to_string(h) +
                               ", manifest says " + std::to_string(job.width) + "x" +
                               std::to_string(job.height));
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// ID3v2 tag (if any) followed by an MPEG audio frame header; or an MP4 'ftyp' box.
std::string audioHeaderProblem(const std::vector<uint8_t>& b, AudioFormat format) {
    if (format == AudioFormat::Mp3) {
        size_t at = 0;
        if (b.size() >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
            at = 10 + ((size_t(b[6] & 0x7f) << 21) | (size_t(b[7] & 0x7f) << 14) |
                       (size_t(b[8] & 0x7f) << 7) | size_t(b[9] & 0x7f));
        if (at + 4 > b.size()) return "too short for an mp3 frame";
        if (b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0) return "no mp3 frame sync";
        if (((b[at + 1] >> 1) & 3) != 1) return "not layer III";
        return {};
    }
    if (b.size() < 12 || std::string(b.begin() + 4, b.begin() + 8) != "ftyp") return "no ftyp box";
    if (std::string(b.begin() + 8, b.begin() + 12) != "M4A ") return "brand is not M4A";
    return {};
}

TEST(Pack, SoundsAreMp3OrM4aAndDecode) {
    std::vector<std::string> problems;
    for (const Sound& s : manifest().sounds) {
        std::string p = audioHeaderProblem(readAll(packPath(s.name)), s.format);
        if (!p.empty()) problems.push_back(s.name + ": " + p);
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    if (!programExists("ffprobe")) GTEST_SKIP() << "ffprobe not installed; headers checked only";
    // Decode each to the end: a sound with a duration and no decoding errors.
    std::mutex m;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < manifest().sounds.size();) {
            const Sound& s = manifest().sounds[i];
            ProcessResult r =
                runProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                            "default=nw=1:nk=1", packPath(s.name)});
            double seconds = std::atof(r.output.c_str());
            if (r.exitCode != 0 || !(seconds > 0.01) || seconds > 60) {
                std::lock_guard<std::mutex> lock(m);
                problems.push_back(s.name + ": ffprobe says \"" + r.output + "\"");
            }
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < 4; ++k) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

TEST(Pack, ParticleFilesAreEmitterPropertyLists) {
    const std::set<std::string> required = {"maxParticles",
                                            "duration",
                                            "emitterType",
                                            "particleLifespan",
                                            "angle",
                                            "angleVariance",
                                            "speed",
                                            "gravityx",
                                            "gravityy",
                                            "startParticleSize",
                                            "finishParticleSize",
                                            "startColorRed",
                                            "startColorAlpha",
                                            "finishColorAlpha",
                                            "sourcePositionVariancex",
                                            "blendFuncSource",
                                            "blendFuncDestination",
                                            "textureFileName"};
    ASSERT_FALSE(manifest().particles.empty());
    for (const Particle& p : manifest().particles) {
        SCOPED_TRACE(p.name);
        xmlDocPtr doc = xmlReadFile(packPath(p.name).c_str(), nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        xmlNodePtr root = xmlDocGetRootElement(doc);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "plist");
        std::map<std::string, std::string> values;
        for (xmlNodePtr dict = root->children; dict; dict = dict->next) {
            if (dict->type != XML_ELEMENT_NODE) continue;
            EXPECT_STREQ(reinterpret_cast<const char*>(dict->name), "dict");
            std::string key;
            for (xmlNodePtr n = dict->children; n; n = n->next) {
                if (n->type != XML_ELEMENT_NODE) continue;
                xmlChar* text = xmlNodeGetContent(n);
                std::string content = text ? reinterpret_cast<const char*>(text) : "";
                xmlFree(text);
                if (std::string(reinterpret_cast<const char*>(n->name)) == "key")
                    key = content;
                else
                    values[key] = content;
            }
        }
        xmlFreeDoc(doc);
        for (const std::string& k : required) EXPECT_TRUE(values.count(k)) << "missing " << k;
        // The texture is a picture of the pack, so the system never draws nothing.
        EXPECT_TRUE(manifest().hasFile(values["textureFileName"]));
        EXPECT_TRUE(fs::exists(packPath(values["textureFileName"])));
        EXPECT_GT(std::atof(values["maxParticles"].c_str()), 0);
        // Systems are shown seconds after they start and must still be emitting then.
        EXPECT_EQ(std::atof(values["duration"].c_str()), -1.0);
    }
}

// Pictures that move: neighbouring poses of an animation must not look the same.
TEST(Pack, AnimationFramesVisiblyDiffer) {
    for (const Sequence& seq : manifest().sequences) {
        for (const SequenceRange& r : seq.ranges) {
            if (r.last - r.first < 2 || seq.draw != "character") continue;
            SCOPED_TRACE(seq.pattern + " from " + std::to_string(r.first));
            Picture a = load(frameName(seq.pattern, r.first));
            // A quarter of the way: half-way round a loop can come back to the first pose.
            Picture b = load(frameName(seq.pattern, r.first + (r.last - r.first + 1) / 4));
            ASSERT_EQ(a.px.size(), b.px.size());
            size_t changed = 0;
            for (size_t i = 0; i < a.px.size(); i += 4)
                if (std::abs(int(a.px[i + 3]) - int(b.px[i + 3])) > 64 ||
                    std::abs(int(a.px[i]) - int(b.px[i])) > 64)
                    ++changed;
            EXPECT_GT(changed, size_t(a.w) * a.h / 200) << "frames look the same";
        }
    }
}

// A pose that carries a bar, a bag or a foot out of its picture is cut off on screen. Only a
// rope-thin line (the punching bag's chain, hung from the ceiling) may run off an edge.
TEST(Pack, CharacterFramesStayInsideTheirPicture) {
    std::vector<std::string> problems;
    for (const Sequence& seq : manifest().sequences) {
        if (seq.draw != "character") continue;
        for (const SequenceRange& r : seq.ranges)
            for (int k = r.first; k <= r.last; k += 3) {
                std::string name = frameName(seq.pattern, k);
                Picture p = load(name);
                if (p.px.empty()) continue;
                int top = 0, bottom = 0, left = 0, right = 0;
                for (int x = 0; x < p.w; ++x) {
                    top += p.alpha(x, 0) > 128;
                    bottom += p.alpha(x, p.h - 1) > 128;
                }
                for (int y = 0; y < p.h; ++y) {
                    left += p.alpha(0, y) > 128;
                    right += p.alpha(p.w - 1, y) > 128;
                }
                if (std::max({top, bottom, left, right}) > 12)
                    problems.push_back(name + ": cut off (edge pixels top " + std::to_string(top) +
                                       ", bottom " + std::to_string(bottom) + ", left " +
                                       std::to_string(left) + ", right " + std::to_string(right) +
                                       ")");
            }
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// Objects and icons sit on a transparent background; full-window pictures cover it all.
TEST(Pack, TransparencyFitsWhatThePictureIs) {
    struct Case {
        const char* name;
        bool opaqueCorners;
    } cases[] = {
        {"blue-bg.png", true},     {"gym-bg.png", true},           {"hospital_bg_ipad.png", true},
        {"Splash.png", true},      {"imgSoundOn.png", false},      {"play.png", false},
        {"char-1_311.png", false}, {"injection_tool1.png", false}, {"food1.png", false},
        {"bandage3.png", false},   {"exercise_btn_1.png", false}};
    for (const Case& c : cases) {
        Picture p = load(c.name);
        if (p.px.empty()) continue;
        for (auto [x, y] : {std::pair{0, 0}, {p.w - 1, 0}, {0, p.h - 1}, {p.w - 1, p.h - 1}})
            EXPECT_EQ(p.alpha(x, y) == 255, c.opaqueCorners) << c.name << " at " << x << "," << y;
    }
    for (const char* name : {"blue-bg.png", "Splash.png", "gym-bg.png", "hospital_bg_ipad.png",
                             "black_bg.png", "round_fade_mask.png", "BG_Plaster_Board.png"}) {
        const PictureJob& job = pictureEntry(name);
        EXPECT_EQ(job.width, 768) << name;
        EXPECT_EQ(job.height, 1024) << name;
    }
}

// The round fade's mask: scaled 17 times about the window centre its hole swallows the
// whole window; at scale 1 it hides all but a small hole in the middle.
TEST(Pack, RoundFadeMaskHoleFitsTheTransition) {
    Picture p = load("round_fade_mask.png");
    ASSERT_EQ(p.w, 768);
    ASSERT_EQ(p.h, 1024);
    int cx = p.w / 2, cy = p.h / 2, hole = 0;
    while (hole < cx && p.alpha(cx + hole, cy) < 128) ++hole;
    double halfDiagonal = std::hypot(384.0, 512.0);
    EXPECT_GE(hole * 17.0, halfDiagonal) << "a scaled-up mask would still cover the window corners";
    EXPECT_LE(hole, 80) << "at scale 1 the mask should cover almost everything";
    EXPECT_EQ(p.alpha(0, 0), 255);
    EXPECT_EQ(p.alpha(cx, cy), 0);
    size_t covered = 0;
    for (size_t i = 3; i < p.px.size(); i += 4) covered += p.px[i] == 255;
    EXPECT_GT(double(covered) / (p.w * p.h), 0.98);
}

// The x-ray head carries its lens 180 points left of and 15 below its centre; the ring in
// the picture frames that spot, and the lens mask fits inside the ring.
TEST(Pack, XrayRingFramesTheLens) {
    Picture tool = load("xray_tool.png");
    Picture lens = load("blackpart copy.png");
    ASSERT_FALSE(tool.px.empty());
    int lx = tool.w / 2 - 180, ly = tool.h / 2 + 15;  // y down in the picture
    EXPECT_EQ(tool.alpha(lx, ly), 0) << "the lens must show through the ring";
    EXPECT_EQ(tool.alpha(lx + 95, ly), 255) << "the ring surrounds the lens";
    EXPECT_EQ(lens.alpha(lens.w / 2, lens.h / 2), 255);
    EXPECT_LE(lens.w, 2 * 86 + 2);
}

// The x-ray lens shows the x-ray picture over the character, both 440 x 560 at (450, 512)
// and shown at 80 % height: the x-ray must hide every part of the character (or the lens
// shows his shirt among the bones), and the break must be under the game's fracture spot,
// design (370, 488) for an arm and (423, 341) for a leg, where the lens finds it.
TEST(Pack, XrayViewHidesTheCharacterAndBreaksAtTheFractureSpot) {
    Picture body = load("char-1_311.png");
    ASSERT_FALSE(body.px.empty());
    struct Case {
        const char* name;
        double spotX, spotY;  // design point of the fracture spot
        bool broken;
    } cases[] = {{"char-1_broken.png", 370, 488, true},
                 {"char-1_leg_broken.png", 423, 341, true},
                 {"char-1_Full.png", 370, 488, false},
                 {"char-1_leg_full.png", 423, 341, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture x = load(c.name);
        ASSERT_EQ(x.w, body.w);
        ASSERT_EQ(x.h, body.h);
        size_t showing = 0;
        for (int y = 0; y < x.h; ++y)
            for (int px = 0; px < x.w; ++px)
                showing += body.alpha(px, y) > 128 && x.alpha(px, y) < 250;
        EXPECT_LT(showing, size_t(body.w)) << "the character shows through the x-ray";
        // Red of the break's glow near the spot: the picture is drawn 1.25 times taller.
        int cx = int(std::lround(x.w / 2.0 + (c.spotX - 450))),
            cy = int(std::lround(x.h / 2.0 - (c.spotY - 512) / 0.8));
        int reddest = -255;
        for (int y = cy - 8; y <= cy + 8; ++y)
            for (int px = cx - 8; px <= cx + 8; ++px) {
                const uint8_t* q = &x.px[(size_t(y) * x.w + px) * 4];
                reddest = std::max(reddest, int(q[0]) - int(q[2]));
            }
        if (c.broken)
            EXPECT_GT(reddest, 80) << "no break at the fracture spot";
        else
            EXPECT_LT(reddest, 40) << "a mended bone still shows the break";
    }
}

// The injection's needle probe is tested 130 points left of the finger, which holds the
// syringe by its centre: the needle's tip must be there.
TEST(Pack, SyringeTipIsWhereTheProbeIs) {
    Picture p = load("injection_tool1.png");
    ASSERT_FALSE(p.px.empty());
    int cx = p.w / 2, cy = p.h / 2;
    EXPECT_GT(p.alpha(cx - 126, cy), 128) << "no needle just inside the tip";
    EXPECT_LT(p.alpha(cx - 136, cy), 16) << "the needle reaches past the probe";
}

struct Placed {
    const char* name;
    double x, y, sx, sy;
};

bool overlap(const Placed& a, const Placed& b) {
    const PictureJob& ja = pictureEntry(a.name);
    const PictureJob& jb = pictureEntry(b.name);
    double aw = ja.width * a.sx / 2, ah = ja.height * a.sy / 2;
    double bw = jb.width * b.sx / 2, bh = jb.height * b.sy / 2;
    return std::fabs(a.x - b.x) <= aw + bw && std::fabs(a.y - b.y) <= ah + bh;
}

// Hit tests are boxes: buttons that stand side by side in the game must not overlap, or
// one touch would press both. Positions are where the scenes place them.
TEST(Pack, NeighbouringButtonsDoNotOverlap) {
    const Placed shelf[] = {
        {"injection_btn.png", 91, 734, 1, 0.8},  {"bandage_btn.png", 100, 643.7, 1, 0.8},
        {"xray_btn.png", 88, 545.4, 1, 0.8},     {"spray_btn.png", 90, 459, 1, 0.8},
        {"hotplaster_btn.png", 91, 360, 1, 0.8}, {"cotton_btn.png", 87, 279, 1, 0.8}};
    for (size_t i = 0; i + 1 < std::size(shelf); ++i)
        EXPECT_FALSE(overlap(shelf[i], shelf[i + 1]))
            << shelf[i].name << " / " << shelf[i + 1].name;
    struct Pair {
        Placed a, b;
    } pairs[] = {
        {{"imgRateUs.png", 706, 1096, 1, 1}, {"imgmoreApps.png", 706, 988, 1, 1}},
        {{"imgSoundOn.png", 54, 1096, 1, 1}, {"imgShareBtn.png", 54, 873, 1, 1}},
        {{"name.png", 413, 1013, 0.95, 0.95}, {"imgRateUs.png", 706, 1096, 1, 1}},
        {{"name.png", 413, 1013, 0.95, 0.95}, {"imgSoundOn.png", 54, 1096, 1, 1}},
        {{"imgHome.png", 50, 1102, 1, 1}, {"imgSoundOn.png", 150, 1102, 1, 1}},
        {{"imgHome.png", 50, 970, 1, 0.8}, {"imgSoundOn.png", 150, 970, 1, 0.8}},
        // The gym's tap targets above its strip of exercise buttons.
        {{"tap.png", 115, 340, 1, 1}, {"exercise_btn_1.png", 125, 217, 1, 1}},
        {{"L.png", 115, 350, 1, 1}, {"exercise_btn_1.png", 125, 217, 1, 1}},
        {{"R.png", 650, 350, 1, 1}, {"exercise_btn_5.png", 655, 217, 1, 1}},
        {{"bandage1.png", 184, 640, 1, 1}, {"bandage2.png", 284, 640, 1, 1}},
        {{"bandage1.png", 184, 640, 1, 1}, {"bandage6.png", 184, 400, 1, 1}},
        {{"coke2.png", 394, 680, 1, 1}, {"coke3.png", 534, 680, 1, 1}},
        {{"Color1_Bottle.png", 150, 756, 0.7, 0.7}, {"Color2_Bottle.png", 200, 756, 0.7, 0.7}},
        {{"BTN_Eraser.png", 250, 210, 1, 0.8}, {"BTN_Right.png", 380, 210, 1, 0.8}},
    };
    for (const Pair& p : pairs) EXPECT_FALSE(overlap(p.a, p.b)) << p.a.name << " / " << p.b.name;
}

}  // namespace
}  // namespace moor::assetgen
