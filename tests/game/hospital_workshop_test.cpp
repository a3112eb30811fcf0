// The fracture after the x-ray, the tray and the cast, and the workshop where the cast is
// painted, erased, cut away or accepted; the mask node and the composition's blend pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "MaskNode.h"
#include "compositor/compositor.h"
#include "core/picture_loader.h"
#include "core/texture.h"
#include "hospital_fixture.h"
#include "support/picture_workers.h"

using namespace moor;

namespace {

// Premultiplied pixel of a render texture, upright (y down from the top).
std::array<int, 4> pixel(const Image& img, int x, int y) {
    const uint8_t* p = img.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

class Workshop : public HospitalFixture {
protected:
    void SetUp() override {
        HospitalFixture::SetUp();
        installCompositor();
    }
    HospitalTestAccess::Workshop w() { return HospitalTestAccess::workshop(hospital_); }

    // The bone set and the tray in (the x-ray's end as its play marker leaves it).
    void trayIn(Injury injury) {
        enterHospital(injury);
        seconds(2);
        // The play marker's tap parks the marker and schedules the setting of the bone.
        HospitalTestAccess::fractureSpot(hospital_)->setPosition(designPoint(10000, 10000));
        w().joinBone();
        seconds(0.7 + 1 + 1.1);
    }
    // The plaster dragged onto the wound and the finger lifted elsewhere; the cast is on.
    void castOn(Injury injury) {
        trayIn(injury);
        w().takePlaster();
        QorImage* wound = injury == Injury::Arms ? w().armWound() : w().legWound();
        w().move(wound->position());
        ASSERT_EQ(w().castState(), 2);
        w().end({700, 900});
    }
    void openWorkshop(Injury injury = Injury::Legs) {
        castOn(injury);
        w().end(w().cast()->position());
        ASSERT_TRUE(w().open());
        seconds(2);
    }
    // A finger drawn over the cast in the workshop, one move per point given.
    void stroke(std::initializer_list<Vec2> points) {
        for (Vec2 p : points) w().move(p);
        w().end(*(points.end() - 1));
    }
    static int alphaAt(RenderTexture* rt, int x, int y) {
        const Image img = rt->newImage();
        return pixel(img, x, img.height - 1 - y)[3];
    }
};

TEST(StrokePoints, StampsOnePointApartFromNextToThePreviousUpToTheCurrent) {
    struct Case {
        Vec2 to, from;
        size_t stamps;
    };
    const Case cases[] = {
        {{0, 0}, {10.6f, 0}, 10},  {{5, 5}, {5, 5}, 0},     {{0, 0}, {1, 0}, 0},
        {{0, 0}, {0.6f, 0.6f}, 0}, {{0, 0}, {0, 1.01f}, 1}, {{3, 4}, {0, 0}, 5},
    };
    for (const Case& c : cases) {
        const std::vector<Vec2> pts = Hospital_View::strokePoints(c.to, c.from);
        ASSERT_EQ(pts.size(), c.stamps) << c.from.x << "," << c.from.y;
        if (pts.empty()) continue;
        EXPECT_FLOAT_EQ(pts.back().x, c.to.x);  // the current point itself comes last
        EXPECT_FLOAT_EQ(pts.back().y, c.to.y);
        for (size_t i = 1; i < pts.size(); ++i) {
            const float step = std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
            EXPECT_NEAR(step, 1.0f, 1e-4f);
        }
    }
    // The fast move of 10.6: fractions 9/10.6 down to 0 of the way back.
    const std::vector<Vec2> pts = Hospital_View::strokePoints({0, 0}, {10.6f, 0});
    EXPECT_NEAR(pts.front().x, 9.0f, 1e-4f);
}

TEST_F(Workshop, SettingTheBoneRecordsTheFaceAtOnceAndBringsTheTrayForLimbs) {
    enterHospital(Injury::Face);
    w().joinBone();
    seconds(0.65);
    EXPECT_FALSE(HospitalTestAccess::doneFlags(hospital_)[4]);
    seconds(0.1);
    EXPECT_TRUE(HospitalTestAccess::doneFlags(hospital_)[4]);
    EXPECT_EQ(w().notepad()->position(), designPoint(650, 250));
    EXPECT_FALSE(w().charBroken()->isVisible());
    seconds(2.5);
    EXPECT_EQ(w().plate()->position(), designPoint(1660, 520));  // no tray
    EXPECT_EQ(w().castPending(), 1000);

    for (Injury injury : {Injury::Legs, Injury::Arms}) {
        cycle_pain = dumbel_pain = punch_pain = 0;
        trayIn(injury);
        EXPECT_EQ(w().plate()->position(), designPoint(660, 520));
        EXPECT_EQ(w().plasterMenu()->position(), designPoint(650, 530));
        EXPECT_TRUE(w().plasterMenu()->isVisible());
        EXPECT_EQ(w().castPending(), 1);
        EXPECT_FALSE(HospitalTestAccess::doneFlags(hospital_)[4]);
        // The hint arrow the first time only.
        EXPECT_TRUE(w().arrow()->isVisible());
        EXPECT_EQ(w().hintCount(), 1);
        EXPECT_FLOAT_EQ(w().arrow()->rotation(), -90);
        w().arrow()->setVisible(false);
        w().showPlate();
        EXPECT_EQ(w().hintCount(), 2);
        EXPECT_FALSE(w().arrow()->isVisible());
    }
}

TEST_F(Workshop, ThePlasterGoesOnTheWoundOrBackToItsButton) {
    trayIn(Injury::Legs);
    // Lifted before it met the wound: parked, the button back, taken again.
    w().takePlaster();
    EXPECT_EQ(w().castState(), 1);
    EXPECT_FALSE(w().plasterMenu()->isVisible());
    w().move({600, 700});
    EXPECT_EQ(w().plasterImage()->position(), Vec2(600, 700));
    w().end({600, 700});
    EXPECT_EQ(w().castState(), 0);
    EXPECT_EQ(w().plasterImage()->position(), designPoint(10000, 10000));
    EXPECT_TRUE(w().plasterMenu()->isVisible());
    EXPECT_EQ(w().plasterMenu()->position(), designPoint(650, 530));
    EXPECT_FALSE(w().cast()->isVisible());

    w().takePlaster();
    const int taps = played("other button.mp3");
    w().move(w().legWound()->position());
    EXPECT_EQ(w().castState(), 2);
    EXPECT_TRUE(w().cast()->isVisible());
    EXPECT_EQ(w().cast()->position(), w().legWound()->position());
    EXPECT_FLOAT_EQ(w().cast()->scaleX(), 0.8f);
    EXPECT_EQ(played("other button.mp3"), taps + 1);
    seconds(1.1);
    EXPECT_FLOAT_EQ(w().plate()->position().x, designPoint(1650, 0).x);
}

TEST_F(Workshop, AnArmCastGoesToItsPlaceWhereverThePlasterTouched) {
    trayIn(Injury::Arms);
    w().takePlaster();
    const Vec2 wound = w().armWound()->position();
    w().move({wound.x + 20, wound.y - 15});
    ASSERT_EQ(w().castState(), 2);
    EXPECT_EQ(w().cast()->position(), designPoint(370, 481));
    EXPECT_EQ(w().cast()->texture()->path().find("plaster_hand.png") != std::string::npos, true);
}

// Keep: the release of any touch over the cast opens the workshop, the dropping one too.
TEST_F(Workshop, ReleasingOverTheCastOpensTheWorkshopOnceAndNeverAfterACut) {
    trayIn(Injury::Legs);
    w().takePlaster();
    w().move(w().legWound()->position());
    w().end(w().cast()->position());  // the same touch that laid it
    EXPECT_TRUE(w().open());
    ASSERT_NE(w().plaster(), nullptr);
    ASSERT_NE(w().canvas(), nullptr);
    ASSERT_NE(w().mask(), nullptr);
    EXPECT_EQ(w().canvas()->pixelsWide(), 768);
    EXPECT_EQ(w().canvas()->pixelsHigh(), 1024);
    EXPECT_EQ(w().plaster()->localZOrder(), 201);
    EXPECT_EQ(w().board()->localZOrder(), 197);
    EXPECT_FALSE(HospitalTestAccess::toolMenu(hospital_, 0)->isEnabled());
    EXPECT_FALSE(HospitalTestAccess::homeMenu(hospital_)->isEnabled());
    seconds(2);
    EXPECT_EQ(w().bottleMenu(1)->position(), Vec2(150, 800 - float(I5_Height)));
    EXPECT_EQ(w().bottleMenu(10)->position(), Vec2(600, 800 - float(I5_Height)));
    EXPECT_EQ(w().correctMenu()->position(), designPoint(380, 210));

    // Open already: a second tap builds nothing new.
    MaskNode* first = w().mask();
    w().end(w().cast()->position());
    EXPECT_EQ(w().mask(), first);
}

TEST_F(Workshop, BottlesLoadTheBrushWithTheirColourAndRejectForeignTags) {
    openWorkshop();
    struct Case {
        int bottle;
        Color3B colour;
    };
    for (const Case& c :
         {Case{1, {247, 77, 255}}, Case{6, {255, 12, 8}}, Case{10, {140, 32, 123}}}) {
        w().pickBottle(c.bottle);
        EXPECT_FALSE(HospitalTestAccess::touchListener(hospital_)->isEnabled());
        EXPECT_EQ(w().brush()->color(), c.colour) << c.bottle;
        EXPECT_EQ(w().bottle(c.bottle)->tag(), c.bottle - 1);
        EXPECT_EQ(w().brushOn(), 1);
        EXPECT_EQ(w().brush()->blendFunc().src, BlendFactor::One);
        EXPECT_EQ(w().brush()->blendFunc().dst, BlendFactor::OneMinusSrcAlpha);
        seconds(0.3);
        EXPECT_NEAR(w().bottleMenu(c.bottle)->scaleX(), 0.75f, 1e-5f);
        seconds(0.05);
        EXPECT_TRUE(HospitalTestAccess::touchListener(hospital_)->isEnabled());
    }
    // A tag outside 0..9 indexes nothing.
    QorButtonImage* stray = w().bottle(3);
    const Color3B before = w().brush()->color();
    stray->setTag(10);
    hospital_->func_PencilThumbAction(stray);
    stray->setTag(-1);
    hospital_->func_PencilThumbAction(stray);
    EXPECT_EQ(w().brush()->color(), before);
}

TEST_F(Workshop, PaintingStampsIntoTheCanvasFromTheSecondMoveOverTheCast) {
    openWorkshop();
    w().pickBottle(6);
    const Vec2 c = w().plaster()->position();
    w().move(c);  // brings the parked brush to the finger
    EXPECT_EQ(alphaAt(w().canvas(), int(c.x), int(c.y)), 0);
    w().move({c.x + 30, c.y});
    EXPECT_FALSE(w().fresh());
    const Image img = w().canvas()->newImage();
    const auto mid = pixel(img, int(c.x + 15), img.height - 1 - int(c.y));
    EXPECT_EQ(mid[3], 255);
    EXPECT_GT(mid[0], 200);  // the red bottle
    EXPECT_LT(mid[1], 40);
    // Far outside the cast: the brush only follows.
    w().end({c.x + 30, c.y});
    w().move({700, 950});
    w().move({720, 950});
    EXPECT_EQ(alphaAt(w().canvas(), 710, 950), 0);
    // Beyond the margin nothing moves at all.
    const Vec2 brushAt = w().brush()->position();
    w().move({760, 500});
    EXPECT_EQ(w().brush()->position(), brushAt);
}

// The game's busiest frames, the workshop's (its masked board over the scene) and the
// x-ray's (its canvas over the scene), come out the same whether covered tiles are skipped
// (drawn over a stale frame) and in however many bands on threads they are drawn.
TEST_F(Workshop, TheBusiestFramesLookTheSameSkippingCoveredTilesAndInBands) {
    // `redraw` draws the scene's render textures again under each setting.
    auto expectSameFrames = [](const char* what, const std::function<void()>& redraw) {
        Director& d = Director::instance();
        const Size fs = d.frameSize();
        const Transform2d toFrame = designToFrame(d.winSize(), int(fs.width), int(fs.height));
        Compositor& c = compositor();
        auto frame = [&](bool skip, int bands) {
            c.setSkipCovered(skip);
            c.setBands(bands);
            redraw();
            Surface s(int(fs.width), int(fs.height));
            s.clear(Color4B{255, 0, 255, 255});
            c.compose(s, toFrame, d.runningScene());
            return s;
        };
        const Surface one = frame(false, 1);
        for (auto [skip, bands] : {std::pair{true, 1}, {true, 3}, {false, 4}, {true, 16}}) {
            SCOPED_TRACE(std::string(what) + (skip ? ", skipping" : "") + ", bands " +
                         std::to_string(bands));
            const Surface other = frame(skip, bands);
            int differing = 0;
            for (int y = 0; y < one.height(); ++y)
                differing +=
                    std::memcmp(one.row(y), other.row(y), std::size_t(one.width()) * 4) != 0;
            EXPECT_EQ(differing, 0) << "rows";
        }
        c.setSkipCovered(true);
        c.setBands(Compositor::defaultBands());
    };
    openWorkshop();
    w().pickBottle(6);
    const Vec2 c = w().plaster()->position();
    stroke({c, {c.x + 30, c.y}, {c.x + 30, c.y + 20}});
    expectSameFrames("workshop", [] {});

    enterHospital(Injury::Arms);
    seconds(2);
    HospitalTestAccess::charBroken(hospital_)->setVisible(true);
    const Vec2 head = designPoint(550, 420);
    HospitalTestAccess::xrayTool(hospital_)->setPosition(head);
    HospitalTestAccess::xrayMask(hospital_)->setPosition({head.x - 180, head.y - 15});
    expectSameFrames("x-ray", [this] {
        HospitalTestAccess::clearTexture(hospital_);
        HospitalTestAccess::drawTexture(hospital_);
    });
}

// The workshop's own pictures (its board, panel and shade) are decoded on the workers from
// when the plaster is taken, and again after each accepted design, and land in the cache only
// as the workshop opens.
TEST_F(Workshop, ThePicturesOfTheWorkshopAreDecodedAheadFromThePlastersTaking) {
    test::PictureWorkersOn workers;
    trayIn(Injury::Legs);
    EXPECT_EQ(w().workshopPictures(), nullptr);
    w().takePlaster();
    ASSERT_NE(w().workshopPictures(), nullptr);
    EXPECT_GE(w().workshopPictures()->pending(), 1u);
    pictureLoader().waitIdle();
    EXPECT_EQ(textureCache().textureForName("BG_Plaster_Board.png"), nullptr);
    QorImage* wound = w().legWound();
    w().move(wound->position());
    ASSERT_EQ(w().castState(), 2);
    w().end({700, 900});
    w().end(w().cast()->position());
    ASSERT_TRUE(w().open());
    EXPECT_NE(textureCache().textureForName("BG_Plaster_Board.png"), nullptr);
    EXPECT_EQ(w().workshopPictures(), nullptr);  // nothing held past the opening

    // Accepting empties the cache, and a touch on the cast opens the workshop again: its
    // pictures are decoded ahead once more.
    w().accept();
    ASSERT_FALSE(w().open());
    ASSERT_NE(w().workshopPictures(), nullptr);
    EXPECT_GE(w().workshopPictures()->pending(), 1u);
    pictureLoader().waitIdle();
    EXPECT_EQ(textureCache().textureForName("BG_Plaster_Board.png"), nullptr);
    w().end(w().cast()->position());
    ASSERT_TRUE(w().open());
    EXPECT_NE(textureCache().textureForName("BG_Plaster_Board.png"), nullptr);
    EXPECT_EQ(w().workshopPictures(), nullptr);
}

TEST_F(Workshop, TheEraserStartsAfreshUnlessTheCastIsCut) {
    openWorkshop();
    w().pickBottle(1);
    const Vec2 c = w().plaster()->position();
    stroke({c, {c.x + 20, c.y}});
    RenderTexture* before = w().canvas();
    ASSERT_GT(alphaAt(before, int(c.x + 10), int(c.y)), 0);
    w().erase();
    EXPECT_EQ(w().brushOn(), 0);
    EXPECT_TRUE(w().fresh());
    ASSERT_NE(w().canvas(), nullptr);
    EXPECT_EQ(alphaAt(w().canvas(), int(c.x + 10), int(c.y)), 0);
    EXPECT_FLOAT_EQ(w().shade() ? 1.0f : 0.0f, 1.0f);
}

// Mend: after a cut the nodes it removed are forgotten; a bottle, a stroke, the eraser, the
// accept step and the next build never reach them.
TEST_F(Workshop, CuttingFadesTheCastAndLeavesNothingStaleBehind) {
    openWorkshop();
    // Pressed and lifted without a move: nothing changes, the loop stops.
    w().pickScissors();
    EXPECT_EQ(w().scissorOn(), 1);
    EXPECT_TRUE(playing("Scissor.mp3"));
    w().end({700, 900});
    EXPECT_EQ(w().scissorOn(), 0);
    EXPECT_FALSE(playing("Scissor.mp3"));
    EXPECT_EQ(w().plaster()->opacity(), 255);

    w().pickScissors();
    const Vec2 c = w().plaster()->position();
    w().move(c);  // the marker comes to the finger
    for (int i = 0; i < 51; ++i) w().move({c.x + float(i % 2), c.y});
    EXPECT_EQ(w().plaster()->opacity(), 0);
    EXPECT_FALSE(w().castCut());
    w().move(c);
    EXPECT_TRUE(w().castCut());
    EXPECT_EQ(w().castState(), 3);
    EXPECT_EQ(w().canvas(), nullptr);
    EXPECT_EQ(w().mask(), nullptr);
    EXPECT_FALSE(w().cast()->isVisible());
    EXPECT_FALSE(HospitalTestAccess::homeMenu(hospital_)->isEnabled());
    EXPECT_EQ(played("Particle_sound.mp3"), 1);
    w().end(c);

    w().pickBottle(2);
    stroke({c, {c.x + 20, c.y}});  // nothing to paint into
    w().erase();                   // does not rebuild
    EXPECT_EQ(w().canvas(), nullptr);
    w().accept();
    EXPECT_TRUE(HospitalTestAccess::doneFlags(hospital_)[4]);
    EXPECT_FALSE(w().open());
    EXPECT_EQ(w().plaster(), nullptr);
    EXPECT_EQ(w().board(), nullptr);
    EXPECT_FALSE(w().cast()->isVisible());
    EXPECT_TRUE(HospitalTestAccess::homeMenu(hospital_)->isEnabled());
    // A later build removes only what it still holds.
    w().rebuild();
    EXPECT_NE(w().canvas(), nullptr);
    frames(2);
}

// `--data-dir d` gives a relative writable directory: the photo is still read back from it
// (by full path), not looked for among the assets.
TEST_F(Workshop, APhotoSavedUnderARelativeDataDirectoryStillReachesTheCast) {
    const std::filesystem::path was = std::filesystem::current_path();
    const std::string dir = moor::files().writablePath();
    std::filesystem::current_path(std::filesystem::path(dir).parent_path().parent_path());
    moor::files().setWritablePath(std::filesystem::path(dir).parent_path().filename().string());
    openWorkshop();
    Texture2D* plain = w().cast()->texture();
    w().pickBottle(9);
    const Vec2 c = w().plaster()->position();
    stroke({c, {c.x + 25, c.y}});
    w().accept();
    EXPECT_NE(w().cast()->texture(), plain);
    moor::files().setWritablePath(dir);
    std::filesystem::current_path(was);
}

TEST_F(Workshop, AcceptingPutsThePaintedDesignOnTheCastAndClosesTheWorkshop) {
    openWorkshop();
    Texture2D* plain = w().cast()->texture();
    w().pickBottle(9);  // orange
    const Vec2 c = w().plaster()->position();
    stroke({c, {c.x + 25, c.y}});
    w().accept();
    EXPECT_FALSE(w().open());
    EXPECT_EQ(w().castPending(), 0);
    EXPECT_TRUE(HospitalTestAccess::doneFlags(hospital_)[4]);
    EXPECT_EQ(w().canvas(), nullptr);
    EXPECT_EQ(w().mask(), nullptr);
    EXPECT_EQ(w().plaster(), nullptr);
    EXPECT_FALSE(w().correctMenu()->isEnabled());
    EXPECT_EQ(w().brushOn(), 0);
    EXPECT_EQ(w().castState(), 2);  // still tappable
    const std::string dir = moor::files().writablePath();
    EXPECT_TRUE(std::filesystem::exists(dir + "/finel_photo.png") ||
                std::filesystem::exists(dir + "finel_photo.png"));

    // The cast shows the design, cut to its outline: orange in the middle of the stroke,
    // nothing outside the cast's picture.
    Texture2D* t = w().cast()->texture();
    ASSERT_NE(t, plain);
    EXPECT_TRUE(w().cast()->isFlippedY());
    const Size ms = w().cast()->contentSize();
    EXPECT_EQ(t->image().width, int(ms.width));
    const Image& img = t->image();
    // Stored bottom row first: row r is y = r above the mask's bottom edge.
    const int mx = int(ms.width / 2 + 12), my = int(ms.height / 2);
    const uint8_t* p = img.row(t->storedBottomRowFirst() ? my : img.height - 1 - my) + mx * 4;
    EXPECT_EQ(p[3], 255);
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[1], 90);
    EXPECT_LT(p[2], 60);

    // Reopened, the accepted design is what the workshop starts from.
    w().end(w().cast()->position());
    ASSERT_TRUE(w().open());
    EXPECT_EQ(w().plaster()->texture(), t);
    // Erased and accepted without a stroke: the next opening shows the plain picture.
    w().erase();
    w().accept();
    w().end(w().cast()->position());
    EXPECT_TRUE(w().fresh());
    EXPECT_NE(w().plaster()->texture(), t);
}

// Mend: an unwritable data directory leaves the cast as it was, and the workshop still closes.
TEST_F(Workshop, AFailedPhotoLeavesTheCastAndStillRecordsTheStep) {
    openWorkshop();
    w().pickBottle(1);
    const Vec2 c = w().plaster()->position();
    stroke({c, {c.x + 25, c.y}});
    Texture2D* before = w().cast()->texture();
    // The data directory replaced by a plain file: nothing can be written under it.
    const std::filesystem::path dir = moor::files().writablePath();
    std::filesystem::remove_all(dir);
    std::ofstream(dir.string().back() == '/' ? dir.parent_path() : dir) << "x";
    w().accept();
    EXPECT_EQ(w().cast()->texture(), before);
    EXPECT_FALSE(w().open());
    EXPECT_TRUE(HospitalTestAccess::doneFlags(hospital_)[4]);
    EXPECT_EQ(w().canvas(), nullptr);
    std::filesystem::remove(dir.string().back() == '/' ? dir.parent_path() : dir);
    std::filesystem::create_directories(dir);
}

// Mend: the workshop holds the food requests while it is open and gives them back when it
// closes, but never once the level is over.
TEST_F(Workshop, ClosingTheWorkshopResumesTheFoodRequestsOnlyWhileTheLevelRuns) {
    for (bool over : {false, true}) {
        cycle_pain = dumbel_pain = punch_pain = 0;
        openWorkshop();
        EXPECT_FALSE(w().foodScheduled());
        w().levelOver() = over;
        w().accept();
        EXPECT_EQ(w().foodScheduled(), !over) << over;
    }
}

// Mend: any exercise_pain but 1 gets the leg's cast, so no value leaves the workshop without one.
TEST_F(Workshop, EveryInjuryValueGetsACastPicture) {
    enterHospital(Injury::Legs);
    for (int pain : {0, 1, 2, 3, -7}) {
        exercise_pain = pain;
        w().fresh() = true;
        w().rebuild();
        ASSERT_NE(w().plaster(), nullptr);
        ASSERT_NE(w().plaster()->texture(), nullptr) << pain;
        ASSERT_NE(w().mask(), nullptr) << pain;
        const std::string want = pain == 1 ? "plaster_hand.png" : "leg_plaster_big.png";
        EXPECT_NE(w().plaster()->texture()->path().find(want), std::string::npos) << pain;
        EXPECT_EQ(w().maskSprite()->texture(), w().plaster()->texture()) << pain;
    }
}

class MaskTest : public HospitalFixture {
protected:
    void SetUp() override {
        HospitalFixture::SetUp();
        installCompositor();
    }
};

// A tiny solid picture as a sprite.
Sprite* solid(int w, int h, std::array<uint8_t, 4> rgba, std::function<bool(int, int)> keep = {}) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool on = !keep || keep(x, y);
            for (int k = 0; k < 4; ++k) img.row(y)[x * 4 + k] = on ? rgba[k] : 0;
        }
    return Sprite::createWithTexture(Texture2D::create(std::move(img)));
}

TEST_F(MaskTest, TheMaskCutsAHoleWhereverItIsOpaqueAndRejectsNulls) {
    enterHospital(Injury::Legs);
    EXPECT_EQ(MaskNode::createMaskForObject(nullptr, solid(2, 2, {255, 0, 0, 255})), nullptr);
    EXPECT_EQ(MaskNode::createMaskForObject(Node::create(), nullptr), nullptr);

    Sprite* object = solid(40, 40, {0, 0, 255, 255});
    object->setPosition(100, 100);
    // The mask is opaque in its left half only.
    Sprite* mask = solid(40, 40, {255, 255, 255, 255}, [](int x, int) { return x < 20; });
    mask->setPosition(100, 100);
    MaskNode* node = MaskNode::createMaskForObject(object, mask);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(mask->blendFunc().src, BlendFactor::Zero);
    EXPECT_EQ(mask->blendFunc().dst, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(node->maskedTexture()->sprite()->blendFunc().src, BlendFactor::SrcAlpha);
    Scene* scene = Director::instance().runningScene();
    scene->setScaleY(0.5f);
    node->mask();
    EXPECT_FLOAT_EQ(scene->scaleY(), 0.5f);
    scene->setScaleY(1);
    const Image img = node->maskedTexture()->newImage();
    auto at = [&](int x, int y) { return pixel(img, x, img.height - 1 - y); };
    EXPECT_EQ(at(90, 100)[3], 0);     // under the opaque half: a hole
    EXPECT_EQ(at(110, 100)[3], 255);  // the object stays
    EXPECT_EQ(at(110, 100)[2], 255);
    EXPECT_EQ(at(200, 200)[3], 0);  // cleared around it
}

TEST_F(MaskTest, TheCompositionTakesThePicturesColourTimesTheMasksAlpha) {
    enterHospital(Injury::Legs);
    auto w = HospitalTestAccess::workshop(hospital_);
    // As the accept step lays them out: the picture centred on its own half size.
    Sprite* picture = solid(40, 40, {200, 100, 0, 255});
    picture->setPosition(20, 20);
    Sprite* mask = solid(20, 20, {255, 255, 255, 255}, [](int x, int) { return x >= 10; });
    mask->setPosition(20, 20);
    hospital_->maskedSpriteWithSprite(picture, mask, 0, 0);
    EXPECT_EQ(picture->position(), Vec2(20, 20));  // both put back
    EXPECT_EQ(mask->position(), Vec2(20, 20));
    EXPECT_EQ(picture->blendFunc().src, BlendFactor::DstAlpha);
    EXPECT_EQ(picture->blendFunc().dst, BlendFactor::Zero);
    EXPECT_EQ(mask->blendFunc().src, BlendFactor::One);
    EXPECT_EQ(mask->blendFunc().dst, BlendFactor::Zero);
    Texture2D* t = w.cast()->texture();
    ASSERT_EQ(t->image().width, 20);
    ASSERT_EQ(t->image().height, 20);
    EXPECT_TRUE(w.cast()->isFlippedY());
    const uint8_t* row = t->image().row(10);
    EXPECT_EQ(row[2 * 4 + 3], 0);  // the mask's clear half
    EXPECT_EQ(row[15 * 4 + 0], 200);
    EXPECT_EQ(row[15 * 4 + 1], 100);
    EXPECT_EQ(row[15 * 4 + 3], 255);
    EXPECT_TRUE(std::filesystem::exists(moor::files().writablePathFor("Save_Temp.png")));
}

}  // namespace

namespace {

// Soft pictures for the blend pairs: a translucent gradient and a mask whose alpha ramps
// down the rows and across the columns, so every product of the two shows somewhere.
Image gradientPicture(int n) {
    Image img;
    img.width = img.height = n;
    img.pixels.resize(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = 40 + 215 * x / (n - 1);
            const int c[3] = {250 * y / (n - 1), 180, 255 - 200 * y / (n - 1)};
            uint8_t* p = img.row(y) + x * 4;
            for (int k = 0; k < 3; ++k) p[k] = uint8_t((c[k] * a + 127) / 255);
            p[3] = uint8_t(a);
        }
    return img;
}
Image rampMask(int n) {
    Image img;
    img.width = img.height = n;
    img.pixels.resize(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = (y < n / 4) ? 0 : std::min(255, 255 * y / (n - 1) + (x % 4) * 10);
            uint8_t* p = img.row(y) + x * 4;
            p[0] = p[1] = p[2] = p[3] = uint8_t(a);
        }
    return img;
}

// Colour and alpha side by side, every byte kept (an alpha-only pass leaves colour above alpha).
Image sideBySide(const Image& s) {
    Image v;
    v.width = 2 * s.width;
    v.height = s.height;
    v.pixels.assign(size_t(v.width) * v.height * 4, 0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* p = s.row(y) + x * 4;
            uint8_t* l = v.row(y) + x * 4;
            uint8_t* r = v.row(y) + (x + s.width) * 4;
            l[0] = p[0], l[1] = p[1], l[2] = p[2], l[3] = 255;
            r[0] = r[1] = r[2] = p[3], r[3] = 255;
        }
    return v;
}

int maxDifference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int m = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return m;
}

// The checked-in picture beside this file; MOOR_UPDATE_RENDER_REFS=1 writes it afresh.
void expectMatchesReference(const Image& actual, const std::string& name) {
    const std::string path =
        (std::filesystem::path(__FILE__).parent_path() / "ref" / (name + ".png")).string();
    std::string error;
    if (std::getenv("MOOR_UPDATE_RENDER_REFS")) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(savePngFile(actual, path, PngChannels::Rgba, &error)) << error;
    }
    const auto expected = loadPngFile(path, &error);
    ASSERT_TRUE(expected) << error;
    const int d = maxDifference(actual, *expected);
    if (d > 1) savePngFile(actual, name + "-actual.png", PngChannels::Rgba);
    EXPECT_LE(d, 1) << name << " differs from " << path << "; the actual picture is "
                    << std::filesystem::absolute(name + "-actual.png").string();
}

constexpr int kSide = 32;

// The cast's composition: the mask copied (One, Zero), then the picture scaled by the alpha
// already there (DstAlpha, Zero), so every channel of the design is picture times mask alpha.
TEST_F(MaskTest, TheCastsCompositionMatchesItsBlendPairsOnSoftPictures) {
    enterHospital(Injury::Arms);
    auto w = HospitalTestAccess::workshop(hospital_);
    const Image pic = gradientPicture(kSide), msk = rampMask(kSide);
    Sprite* picture = Sprite::createWithTexture(Texture2D::create(Image(pic)));
    Sprite* mask = Sprite::createWithTexture(Texture2D::create(Image(msk)));
    picture->setPosition(kSide / 2, kSide / 2);
    mask->setPosition(kSide / 2, kSide / 2);
    hospital_->maskedSpriteWithSprite(picture, mask, 0, 0);
    const Image& got = w.cast()->texture()->image();
    ASSERT_EQ(got.width, kSide);
    ASSERT_EQ(got.height, kSide);
    // The texture holds the bottom row first, which is why the cast is flipped.
    Image want = got;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = pic.row(y) + x * 4;
            const int ma = msk.row(y)[x * 4 + 3];
            uint8_t* o = want.row(kSide - 1 - y) + x * 4;
            for (int k = 0; k < 4; ++k) o[k] = uint8_t((p[k] * ma + 127) / 255);
        }
    EXPECT_LE(maxDifference(got, want), 1);
    expectMatchesReference(sideBySide(got), "cast_composition");
}

// The mask node: the object drawn as it is, then the mask through (Zero, OneMinusSrcAlpha) on
// alpha alone, so the object's alpha falls by the mask's and its colour bytes stay.
TEST_F(MaskTest, TheMaskNodesPassKeepsColourAndCutsAlphaOnSoftPictures) {
    enterHospital(Injury::Arms);
    const Image pic = gradientPicture(kSide), msk = rampMask(kSide);
    Sprite* object = Sprite::createWithTexture(Texture2D::create(Image(pic)));
    Sprite* mask = Sprite::createWithTexture(Texture2D::create(Image(msk)));
    object->setPosition(kSide / 2, kSide / 2);
    mask->setPosition(kSide / 2, kSide / 2);
    MaskNode* node = MaskNode::createMaskForObject(object, mask);
    ASSERT_NE(node, nullptr);
    node->mask();
    const Image full = node->maskedTexture()->newImage();
    // The bottom-left square of the upright picture, top row first as the sources are.
    Image got;
    got.width = got.height = kSide;
    got.pixels.resize(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        std::copy_n(full.row(full.height - kSide + y), kSide * 4, got.row(y));
    Image want = got;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = pic.row(y) + x * 4;
            const int ma = msk.row(y)[x * 4 + 3];
            uint8_t* o = want.row(y) + x * 4;
            for (int k = 0; k < 3; ++k) o[k] = p[k];
            o[3] = uint8_t((p[3] * (255 - ma) + 127) / 255);
        }
    EXPECT_LE(maxDifference(got, want), 1);
    expectMatchesReference(sideBySide(got), "mask_node");
}

}  // namespace
