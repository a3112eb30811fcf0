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
                    problems.push_back(fs::relative(it->path(), MOOR_SOURCE_DIR).string() + ": " +
                                       why);
            }
        }
    }
    for (const std::string& p : problems) ADD_FAILURE() << p;
    RecordProperty("asset_names_checked", int(checked));
}

const Manifest& manifest() {
    static const Manifest m = [] {
        std::string error;
        auto loaded = loadManifest(MOOR_ASSET_MANIFEST, &error);
        if (!loaded) ADD_FAILURE() << error;
        return loaded ? *loaded : Manifest{};
    }();
    return m;
}

// The gym builds frame names at run time from a pattern and a range, which the code scan
// above cannot see: the ranges it plays are listed here. A looped range must be drawn as a
// loop (its last frame leads back into its first), or the animation jerks at every turn.
TEST(GameCode, GymFrameRangesAreInTheManifest) {
    struct Range {
        const char* pattern;
        int first, last;
        bool looped;
    } ranges[] = {
        {"char-1_%d.png", 311, 335, true},     // idle
        {"char-1_%d.png", 90, 102, false},     // onto the bike
        {"Cycling-Run_%d.png", 0, 70, false},  // pedalling
        {"char-1_%d.png", 0, 14, false},       // small dumbbells held
        {"char-1_%d.png", 16, 42, false},      // left curl
        {"char-1_%d.png", 43, 68, false},      // right curl
        {"tride mill-Idle_EB_%d.png", 0, 40, false},
        {"tride mill-Run_%d.png", 0, 24, false},
        {"char_skipping-1_%d.png", 269, 289, false},
        {"char_1_boxing_%d.png", 1, 10, true},
        {"boxing-Punching_Bag_%d.png", 20, 44, false},
        {"boxing-Punching_Bag_%d.png", 45, 68, false},
        {"dumble 2-Idle_EB_%d.png", 0, 16, true},
        {"dumble 2-Tap_%d.png", 0, 55, false},
        {"char_ball-%d.png", 1, 1, false},
        {"char_ball-%d.png", 2, 30, false},
        {"Back_Workout-Idle_EB_%d.png", 25, 36, true},
        {"Back_Workout-Tap_EB_%d.png", 0, 40, false},
        {"Machine_2-Idle_2_EB_%d.png", 0, 16, true},
        {"Machine_2-Open_To_Close_%d.png", 0, 81, false},
        {"dips-Idle_EB_%d.png", 0, 19, true},
        {"dips-Dip_%d.png", 0, 40, false},
        {"exercise_btn_%d.png", 1, 10, false},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::string(r.pattern) + " " + std::to_string(r.first) + ".." +
                     std::to_string(r.last));
        for (int k = r.first; k <= r.last; ++k)
            EXPECT_TRUE(manifest().hasFile(frameName(r.pattern, k))) << frameName(r.pattern, k);
        if (!r.looped) continue;
        bool drawnAsLoop = false;
        for (const Sequence& seq : manifest().sequences)
            for (const SequenceRange& mr : seq.ranges)
                drawnAsLoop |=
                    seq.pattern == r.pattern && mr.first == r.first && mr.last == r.last && mr.loop;
        EXPECT_TRUE(drawnAsLoop) << "played looped but not drawn as one loop range";
    }
}

// The single pictures and the sounds the gym loads, so that a manifest edit cannot drop one
// while the gym's code is not there to be scanned.
TEST(GameCode, GymPicturesAndSoundsAreInTheManifest) {
    const char* names[] = {
        "gym-bg.png", "imgHome.png", "imgSoundOn.png", "imgSoundOff.png", "facebook.png",
        "arrow.png", "swipe.png", "tap.png", "pinch.png", "L.png", "R.png",
        "char_skipping-1_279.png", "char_ball-1.png", "barnew.png", "characterhead.png",
        "dangerhead.png", "pixel3.png", "exercise_pain_1.png", "exercise_pain_2.png",
        "exercise_pain_3.png", "exercise_pain_4.png",
        // Intros, steps and the injury.
        "other button.mp3", "Welcome to the fitness centre.mp3", "Lets do cycling.mp3",
        "he he huh hun.mp3", "Ex_9.mp3", "Ex_10.mp3", "Cycle less.mp3", "Dumbles.mp3",
        "Lifting small dumbel.mp3", "Its cardio time.mp3", "Breathing at intervals.mp3",
        "Breathing fast.mp3", "Tread mill.mp3", "Jumping rope.mp3", "jump.mp3", "Boxing time.mp3",
        "Boxing coming Down.mp3", "Boxing bag boming down.mp3", "boxing 1.mp3",
        "Weight Lifting.mp3", "Lifting big dumbel.mp3", "Long uunhhh.mp3", "ohh.mp3",
        "whoouuhh.mp3", "Big Dumble drop.mp3", "Stretching Ball.mp3", "Going on ball.mp3",
        "Arms Excercise.mp3", "Gym MAchine Butterfly.mp3", "Shoulder Stretching.mp3",
        "Gym Machine 1 Going Down.mp3", "Time to do the push up.mp3", "be carefull.m4a",
        "Slow Down.m4a", "you are doing it too fast.m4a", "Oh my legs.mp3", "Aah my hands.mp3",
        "My face is hurting.mp3", "Title Pop up.mp3",
        // Cheers.
        "Bring it on.mp3", "Doing great.mp3", "Dont Give up.mp3", "Feeling Fresh.mp3",
        "Give your best.mp3", "Great Job.mp3", "I feel good now.mp3", "I feel great.mp3",
        "Keep doing it.mp3", "Phenomenal Work.mp3"};
    for (const char* name : names) EXPECT_TRUE(manifest().hasFile(name)) << name;
}

// The hospital's frame animations: the x-ray's scan and the bandage designs of the popup and
// on the body.
TEST(GameCode, HospitalFrameRangesAreInTheManifest) {
    struct Range {
        const char* pattern;
        int first, last;
    } ranges[] = {
        {"xray_ani%d.png", 1, 12},
        {"bandage%d.png", 1, 10},
        {"bandage_use%d.png", 1, 10},
    };
    for (const Range& r : ranges)
        for (int k = r.first; k <= r.last; ++k)
            EXPECT_TRUE(manifest().hasFile(frameName(r.pattern, k))) << frameName(r.pattern, k);
}

// The hospital's single pictures, particle files and sounds, for the same reason as the gym's.
TEST(GameCode, HospitalPicturesAndSoundsAreInTheManifest) {
    const char* names[] = {
        // The room, the character, his wounds and the x-ray view of him.
        "hospital_bg_ipad.png", "imgHome.png", "imgSoundOn.png", "imgSoundOff.png", "setting.png",
        "setting_menu.png", "char-1_311.png", "char-1_pain1.png", "char-1_pain2.png",
        "char-1_leg_injury.png", "injury1.png", "injury2.png", "blood.png", "char-1_broken.png",
        "char-1_leg_broken.png",
        // The shelf, its buttons and the tools in the hand.
        "shelf.png", "injection_btn.png", "bandage_btn.png", "xray_btn.png", "spray_btn.png",
        "hotplaster_btn.png", "cotton_btn.png", "injection_tool1.png", "injection_tool.png",
        "spray_tool.png", "Spray_White.png", "hotplaster_tool.png", "cotton_tool.png",
        "cottonred.png", "dustbin.png", "arrow.png",
        // The x-ray and its joystick; the hidden hit-test markers.
        "xray_tool.png", "blackpart copy.png", "xray_Play.png", "xray_round_play.png",
        "joystick_base.png", "joystick.png", "pixel2.png", "pixel3.png",
        // What the set-up builds for the popups, the notepad and the cast.
        "food_use1.png", "coke_use1.png", "chocolate_use1.png", "glass.png", "water.png",
        "imagine_food.png", "imagine_coke.png", "imagine_chocolate.png", "imagine_water.png",
        "notepad.png", "plate.png", "plaster_button.png",
        // Particles.
        "drug_spray_particle.plist", "Dirt_Clining_Particals.plist",
        // Sounds and voices.
        "other button.mp3", "Welcome to the Hospital.mp3", "Please Help me.mp3", "Injection.mp3",
        "Aauch.mp3", "Particle_sound.mp3", "Thank you so much.mp3",
        "Thank you so much I feel good now.mp3", "Thanks for your help.mp3", "Thats a relief.mp3",
        "band_aid_placed_on_body.mp3", "Spray.mp3", "Chill pack.mp3", "Cotton.mp3", "X ray.mp3",
        "X-ray_ Image coming.mp3", "Joystick.mp3"};
    for (const char* name : names) EXPECT_TRUE(manifest().hasFile(name)) << name;
}

}  // namespace
}  // namespace moor::assetgen
