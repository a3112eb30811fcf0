// Small scenes compared with checked-in pictures, as the player would see them (opaque).
// MOOR_UPDATE_COMPOSITOR_REFS=1 rewrites the pictures; a mismatch writes the actual frame
// and a difference picture to compositor_output/ beside the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compositor_fixture.h"
#include "core/particle_node.h"
#include "core/progress.h"
#include "core/transition.h"

namespace moor {
namespace {

using test::colorBox;
using test::spriteAt;

// Kernel sets may round a channel differently by one; leave a little room beyond that.
constexpr int kTolerance = 2;

// check() sets one kernel set after another, lets the test compose a frame with each, and passes
// it to checkFrame(), which flattens it with seen() and either compares it with name.png or
// rewrites that file. checker() and gradient() supply content with enough colour change to show
// errors.
class ReferenceImageTest : public test::CompositorTest {
protected:
    // What a window shows: the frame with its alpha ignored.
    static Image seen(const Surface& frame) {
        Image im = readUpright(frame, RowOrder::TopFirst);
        // Pixels are four bytes with alpha last, so the walk starts at byte 3 and steps by 4. The
        // colour bytes are not rescaled: a clear black pixel {0, 0, 0, 0} becomes {0, 0, 0, 255}.
        for (std::size_t i = 3; i < im.pixels.size(); i += 4) im.pixels[i] = 255;
        return im;
    }

    // Composes with every kernel set the processor has and compares each with the picture.
    template <class Compose>
    void check(const std::string& name, Compose compose) {
        // The kernel set is shared state that outlives the test, so it is put back at the end. A
        // failed ASSERT inside checkFrame() leaves only that function, so the loop goes on and the
        // restore still runs.
        const KernelSet before = kernelSet();
        for (const KernelSet k : availableKernelSets()) {
            SCOPED_TRACE(std::string(kernelSetName(k)));
            setKernelSet(k);
            // compose() runs once per kernel set, after the switch, so it must give the same
            // picture on each call and must not advance the scene.
            checkFrame(name, compose(), std::string(kernelSetName(k)));
        }
        setKernelSet(before);
    }

    void checkFrame(const std::string& name, const Surface& frame, const std::string& kernels) {
        const Image actual = seen(frame);
        const std::string refPath = std::string(MOOR_COMPOSITOR_REF_DIR) + "/" + name + ".png";
        if (std::getenv("MOOR_UPDATE_COMPOSITOR_REFS") != nullptr) {
            // When pictures are being rewritten, the other sets return here without comparing, so
            // such a run says nothing about whether they agree.
            if (kernels != kernelSetName(KernelSet::Portable)) return;  // one writer
            std::string error;
            ASSERT_TRUE(savePngFile(actual, refPath, PngChannels::Rgba, &error)) << error;
            return;
        }
        std::string error;
        const auto expected = loadPngFile(refPath, &error);
        ASSERT_TRUE(expected.has_value()) << refPath << ": " << error;
        // Both sizes must match before the loops below, which index the two images with the same x
        // and y.
        ASSERT_EQ(expected->width, actual.width);
        ASSERT_EQ(expected->height, actual.height);
        int worst = 0, wx = 0, wy = 0;
        Image diff = test::blankImage(actual.width, actual.height);
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x) {
                // The largest difference over the four channels, not their sum. seen() has set the
                // actual alpha to 255, so a reference saved with another alpha counts as a
                // difference too.
                int d = 0;
                for (int c = 0; c < 4; ++c)
                    d = std::max(d, std::abs(int(actual.row(y)[4 * x + c]) -
                                             int(expected->row(y)[4 * x + c])));
                // Differences beyond the tolerance in red, within it in grey.
                uint8_t* p = diff.row(y) + 4 * x;
                // With a tolerance of 2, a difference of 1 gives grey 40 and 2 gives 80, while 3
                // or more gives pure red. Raising the tolerance above 6 would overflow the byte,
                // as 7 * 40 is 280.
                p[0] = d > kTolerance ? 255 : uint8_t(d * 40);
                p[1] = p[2] = d > kTolerance ? 0 : uint8_t(d * 40);
                p[3] = 255;
                // The strict comparison keeps the first pixel in row order among equally bad ones,
                // which is the place the failure message names.
                if (d > worst) worst = d, wx = x, wy = y;
            }
        if (worst > kTolerance) {
            // The kernel name is part of the file name, so two sets failing on the same picture do
            // not overwrite each other's output. The folder is relative to the working directory.
            const std::string stem = "compositor_output/" + name + "-" + kernels;
            std::filesystem::create_directories("compositor_output");
            savePngFile(actual, stem + "-actual.png", PngChannels::Rgba);
            savePngFile(diff, stem + "-diff.png", PngChannels::Rgba);
            // ADD_FAILURE does not stop the test, so the remaining kernel sets are still compared.
            // The results of the saves above are ignored, and the mismatch is reported even if
            // writing failed.
            ADD_FAILURE() << name << ": off by " << worst << " at (" << wx << ", " << wy
                          << "); wrote the actual frame and a difference picture to "
                          << std::filesystem::absolute("compositor_output").string();
        }
    }

    // Warm opaque and cool translucent squares, so blends show on both.
    static void checker(Scene* s, int cell) {
        for (int y = 0; y < kHeight; y += cell)
            for (int x = 0; x < kWidth; x += cell) {
                // x and y are multiples of cell, so the quotient is column plus row and its parity
                // alternates both ways. With cell 6, the square at (12, 6) gives 18 / 6 = 3, which
                // is odd and therefore cool.
                const bool warm = ((x + y) / cell) % 2 == 0;
                s->addChild(colorBox(warm ? Color4B{230, 160, 40, 255} : Color4B{40, 90, 220, 140},
                                     {float(x), float(y), float(cell), float(cell)}));
            }
    }

    // Red rises to the right and green falls downwards, so a shifted, mirrored or wrongly cut
    // picture changes colour. For a width of 26, red runs from 40 to 40 + 5000 / 26 = 232;
    // multiplying before dividing keeps the integer steps fine.
    static Image gradient(int w, int h) {
        Image im = test::blankImage(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                test::setPixel(im, x, y,
                               {uint8_t(40 + 200 * x / w), uint8_t(240 - 200 * y / h), 150, 255});
        return im;
    }
};

TEST_F(ReferenceImageTest, BlendPairsOnSprites) {
    Scene* scene = Scene::create();
    checker(scene, 6);
    const Image disc = test::discImage(8, 8, {255, 120, 200});
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) {
            // Discs are 8 wide at a pitch of 9, which leaves a one-point gap. Each is wider than a
            // checker cell of 6, so it lies over both kinds of square. Row 0 is the top one, with
            // its bottom edge at y 109.
            Sprite* s = spriteAt(disc, {float(col * 9 + 3), float(118 - (row + 1) * 9)});
            // The row picks the source factor and the column the destination factor, so a wrong
            // disc can be traced to its pair by its place in the grid.
            s->setBlendFunc({kAllBlendFactors[row], kAllBlendFactors[col]});
            s->setOpacity(230);
            s->setColor({255, 240, 200});
            scene->addChild(s);
        }
    check("blend_pairs", [&] { return compose(scene); });
}

TEST_F(ReferenceImageTest, AlphaOnlyMaskPassIntoARenderTexture) {
    Scene* scene = Scene::create();
    checker(scene, 8);
    // What the lens shows: stripes under the render texture.
    Image stripes = test::blankImage(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            test::setPixel(stripes, x, y,
                           (x / 4) % 2 ? Color4B{250, 250, 250, 255} : Color4B{60, 60, 80, 255});
    scene->addChild(spriteAt(stripes, {16, 32}));

    RenderTexture* rt = RenderTexture::create(64, 64);
    // With its centre anchor the 64-point square covers x 16..80 and y 32..96, exactly the area of
    // the stripes, so what shows through the hole is always striped.
    rt->setPosition(48, 64);
    rt->sprite()->setBlendFunc({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
    scene->addChild(rt);
    Sprite* picture =
        Sprite::createWithTexture(test::textureOf(test::discImage(44, 44, {90, 200, 120})));
    picture->setPosition(32, 32);
    Sprite* lens =
        Sprite::createWithTexture(test::textureOf(test::discImage(30, 30, {255, 255, 255})));
    lens->setPosition(40, 26);
    // These factors drop the source and scale the destination by one minus the source alpha, so
    // the opaque inside of the disc brings it to 0. Under the alpha-only mask the colours stay and
    // just the alpha is cut.
    lens->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});

    rt->beginWithClear(1, 0.95f, 0.8f, 1);
    rt->visit(picture);
    rt->setColorMask(ColorMask::alphaOnly());
    rt->visit(lens);
    rt->setColorMask(ColorMask::all());
    rt->end();
    check("render_texture_mask", [&] { return compose(scene); });
}

TEST_F(ReferenceImageTest, ProgressTimersRadialAndBar) {
    Scene* scene = Scene::create();
    scene->addChild(colorBox({30, 30, 40, 255}, {0, 0, 96, 128}));
    // One value in each quarter of the turn, so the cut edge crosses a different side of the
    // picture each time.
    const float radial[] = {15, 40, 65, 90};
    struct Bar {
        float percent;
        Vec2 midpoint, rate;
    };
    // In order: growing from the left, from the bottom, from the centre along both axes, and from
    // the right. A rate of 0 leaves that axis at full size.
    const Bar bars[] = {{40, {0, 0.5f}, {1, 0}},
                        {70, {0.5f, 0}, {0, 1}},
                        {50, {0.5f, 0.5f}, {1, 1}},
                        {60, {1, 0.5f}, {1, 0}}};
    for (int i = 0; i < 4; ++i) {
        ProgressTimer* r =
            ProgressTimer::create(Sprite::createWithTexture(test::textureOf(gradient(26, 26))));
        r->setType(ProgressType::Radial);
        r->setPercentage(radial[i]);
        r->setPosition(24, float(112 - i * 30));
        scene->addChild(r);
        ProgressTimer* b =
            ProgressTimer::create(Sprite::createWithTexture(test::textureOf(gradient(26, 26))));
        b->setType(ProgressType::Bar);
        b->setMidpoint(bars[i].midpoint);
        b->setBarChangeRate(bars[i].rate);
        b->setPercentage(bars[i].percent);
        b->setPosition(72, float(112 - i * 30));
        scene->addChild(b);
    }
    check("progress", [&] { return compose(scene); });
}

TEST_F(ReferenceImageTest, ParticleBurstAtAFixedFrame) {
    writePicture("dot.png", test::discImage(8, 8, {255, 255, 255}));
    writeFile("burst.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><real>60</real>
<key>duration</key><real>0.25</real>
<key>particleLifespan</key><real>1</real><key>particleLifespanVariance</key><real>0.3</real>
<key>angle</key><real>90</real><key>angleVariance</key><real>180</real>
<key>speed</key><real>50</real><key>speedVariance</key><real>20</real>
<key>gravityx</key><real>0</real><key>gravityy</key><real>-40</real>
<key>startParticleSize</key><real>10</real><key>startParticleSizeVariance</key><real>4</real>
<key>finishParticleSize</key><real>3</real>
<key>rotationStart</key><real>0</real><key>rotationEnd</key><real>90</real>
<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0.8</real>
<key>startColorBlue</key><real>0.2</real><key>startColorAlpha</key><real>1</real>
<key>finishColorRed</key><real>1</real><key>finishColorGreen</key><real>0.2</real>
<key>finishColorBlue</key><real>0.1</real><key>finishColorAlpha</key><real>0.2</real>
<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>
<key>emitterType</key><real>0</real>
<key>textureFileName</key><string>dot.png</string>
</dict></plist>
)");
    Director& d = Director::instance();
    // Seeding comes before the node is created and stepped, so that the random spread of the
    // particles repeats from run to run.
    random().reseed(1);
    Scene* scene = Scene::create();
    scene->addChild(colorBox({20, 24, 48, 255}, {0, 0, 96, 128}));
    ParticleNode* burst = ParticleNode::create("burst.plist");
    burst->setPosition(48, 70);
    scene->addChild(burst);
    d.runWithScene(scene);
    for (int i = 0; i < 20; ++i) d.stepFrame();
    // Stops before the comparison if the burst is almost empty, so a nearly blank frame cannot be
    // accepted or saved as the reference.
    ASSERT_GT(burst->particleCount(), 10u);
    // Composes the running scene without another stepFrame(), so each kernel set draws the same
    // particles.
    check("particles", [] { return Surface(compositor().composeFrame()); });
}

TEST_F(ReferenceImageTest, EveryTransitionKindAtItsMidpoint) {
    // The same two scenes serve each kind, so a change that one transition left on them would show
    // in the pictures of later kinds.
    Scene* out = test::patternedOutScene();
    Scene* in = test::patternedInScene();
    for (int k = 0; k < kBuiltInTransitionCount; ++k) {
        const auto kind = TransitionKind(k);
        SCOPED_TRACE(transitionKindName(kind));
        Transition* t = Transition::create(kind, 1, in);
        t->start(out);
        check(std::string("transition_") + transitionKindName(kind), [&] {
            Surface frame(kWidth, kHeight);
            frame.clear(Color4B{0, 0, 0, 255});
            // Progress is passed in directly as 0.5, so no frames are stepped. The frame starts
            // opaque black, which gives parts the transition leaves uncovered a fixed colour.
            compositor().drawTransition(frame, worldToFrame(), *t, 0.5f);
            return frame;
        });
    }
}

}  // namespace
}  // namespace moor
