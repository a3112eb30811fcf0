// Compositor benchmarks: our kernels against memcpy and pixman on the same work, and a
// heavy synthetic frame (the real game's busiest frame is frame_busiest in frame_busiest.cpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "render/render.h"

#ifdef MOOR_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace moor;

// Times the software compositor on generated scenes drawn into one 768 x 1024 surface. Small
// generators build premultiplied RGBA pictures, a scene object places them once and is kept for
// the whole run, and the timed loops only draw, so setup stays out of the measurements. The copy
// and sprite cases have memcpy and pixman counterparts on the same pixels and report megapixels
// per second. The heavy frame stacks several kinds of layer and can also be timed one layer at a
// time. Benchmarks that choose a kernel set put the former one back when done.
constexpr int kFrameW = 768, kFrameH = 1024;
constexpr int kSprites = 200, kSpriteSide = 128;

// Divides c * a by 255 with rounding but without a division. For c = 200 and a = 128, t is 25728,
// and (25728 + 100) >> 8 gives 100; 255 times 255 gives 255, so full alpha keeps a full channel.
uint8_t premul(int c, int a) {
    const int t = c * a + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

Image blank(int w, int h) {
    Image im;
    im.width = w, im.height = h;
    im.pixels.assign(std::size_t(w) * h * 4, 0);
    return im;
}

// A disc: `core` alpha inside 60% of the radius, fading to clear at the rim, clear corners.
Image disc(int w, int h, int core, Color3B c) {
    Image im = blank(w, h);
    // The radius comes from the shorter side, so a picture that is not square has clear bands at
    // both ends of its longer side.
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance is taken at pixel centres and in units of the radius, so 1.0 is the rim at
            // any size.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            // With core 200, a pixel at d = 0.75 gets 200 * 0.25 / 0.4 = 125.
            const int a = d < 0.6 ? core : d < 1.0 ? int(core * (1.0 - d) / 0.4) : 0;
            uint8_t* p = im.row(y) + 4 * x;
            // The colour ramps are applied before premultiplying, so no channel can exceed its
            // pixel's alpha. Red grows to the right and green fades downwards.
            p[0] = premul(c.r * (x + 1) / w, a), p[1] = premul(c.g * (h - y) / h, a);
            p[2] = premul(c.b, a), p[3] = uint8_t(a);
        }
    }
    return im;
}

Image opaqueBackground(int w, int h) {
    Image im = blank(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = im.row(y) + 4 * x;
            // Alpha is 255 in every pixel, so these colours are already valid premultiplied
            // values.
            p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h),
            p[2] = uint8_t((x ^ y) & 0xff), p[3] = 255;
        }
    }
    return im;
}

// Each call takes one number from the generator, so adding or removing a call shifts everything
// placed after it.
float uniform(Random& rng, float lo, float hi) { return lo + float(rng.unit()) * (hi - lo); }

// 200 translucent sprites at seeded places, each with a seeded scale and turn.
struct SpriteScene {
    Image sprite = disc(kSpriteSide, kSpriteSide, 200, {255, 200, 120});
    struct Placed {
        float x, y, scale, degrees;
    };
    std::vector<Placed> placed;
    SpriteScene() {
        // The fixed seed gives our kernels and pixman the same sprites in the same places.
        Random rng(42);
        for (int i = 0; i < kSprites; ++i) {
            Placed p;
            // Whole-pixel places keep the unscaled case free of resampling and let the pixman
            // version convert them to int exactly. The range, -64 to 704, lets a sprite hang over
            // an edge by up to half its side.
            p.x = std::floor(uniform(rng, -kSpriteSide / 2, kFrameW - kSpriteSide / 2));
            p.y = std::floor(uniform(rng, -kSpriteSide / 2, kFrameH - kSpriteSide / 2));
            p.scale = uniform(rng, 0.6f, 1.7f);
            p.degrees = uniform(rng, 0, 360);
            placed.push_back(p);
        }
    }
    // Local -> frame for the transformed case: about the sprite's centre.
    Affine transformed(const Placed& p) const {
        const float h = kSpriteSide / 2.0f;
        // Read from right to left: the sprite's centre moves to the origin, is scaled and turned
        // there, then goes to its place. With p.x = 100 the centre lands at x = 164 whatever the
        // scale or turn.
        return Affine::translation(p.x + h, p.y + h) * Affine::rotationClockwise(p.degrees) *
               Affine::scaling(p.scale, p.scale) * Affine::translation(-h, -h);
    }
};

const SpriteScene& spriteScene() {
    // Built on the first call and shared afterwards. Callers fetch it before their timed loop, so
    // the construction is not measured.
    static const SpriteScene s;
    return s;
}

void setPixels(benchmark::State& st, double perIteration) {
    // Must run after the timed loop, when the iteration count is final. One frame copy is 786,432
    // pixels, so 1,000 iterations give 786.4 million, which the library divides by the elapsed
    // time.
    st.counters["Mpx/s"] = benchmark::Counter(perIteration * double(st.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

// ---- Opaque frame copy ----

void compose_copy_ours(benchmark::State& st) {
    const Image bg = opaqueBackground(kFrameW, kFrameH);
    Surface frame(kFrameW, kFrameH);
    // The flag is passed only for views of opaqueBackground, whose alpha is full everywhere;
    // sprite views leave it at its default.
    ImageDraw d{ImageView(bg, true)};
    for (auto _ : st) {
        drawImage(frame, d);
        benchmark::DoNotOptimize(frame.row(0));
        // Makes the compiler treat the written pixels as observed, so it cannot drop or merge the
        // drawing of separate iterations.
        benchmark::ClobberMemory();
    }
    setPixels(st, double(kFrameW) * kFrameH);
}
BENCHMARK(compose_copy_ours);

void compose_copy_memcpy(benchmark::State& st) {
    const Image bg = opaqueBackground(kFrameW, kFrameH);
    Surface frame(kFrameW, kFrameH);
    for (auto _ : st) {
        // A single copy of 3,145,728 bytes requires the surface's rows to be packed like the
        // image's, with no padding between them.
        std::memcpy(frame.row(0), bg.pixels.data(), bg.pixels.size());
        benchmark::DoNotOptimize(frame.row(0));
        benchmark::ClobberMemory();
    }
    setPixels(st, double(kFrameW) * kFrameH);
}
BENCHMARK(compose_copy_memcpy);

// ---- 200 unscaled translucent sprites ----

void overOurs(benchmark::State& st, KernelSet kernels) {
    // The kernel set outlives this function, so it is saved here and restored at the end; an early
    // return in between would leave later benchmarks on the wrong kernels.
    const KernelSet before = kernelSet();
    setKernelSet(kernels);
    const SpriteScene& scene = spriteScene();
    Surface frame(kFrameW, kFrameH);
    // Cleared once, outside the timing: later iterations draw over the result of earlier ones.
    frame.clear(Color4B{40, 60, 80, 255});
    for (auto _ : st) {
        for (const auto& p : scene.placed) {
            ImageDraw d{ImageView(scene.sprite)};
            d.transform = Affine::translation(p.x, p.y);
            drawImage(frame, d);
        }
        benchmark::ClobberMemory();
    }
    // Counts whole sprites, 200 * 128 * 128 = 3,276,800 pixels, including clear corners and parts
    // outside the frame. The pixman version uses the same figure, so the rates compare directly.
    setPixels(st, double(kSprites) * kSpriteSide * kSpriteSide);
    setKernelSet(before);
}
// Passing the current set back in leaves the choice of kernels unchanged.
void compose_over_ours(benchmark::State& st) { overOurs(st, kernelSet()); }
void compose_over_ours_portable(benchmark::State& st) { overOurs(st, KernelSet::Portable); }
BENCHMARK(compose_over_ours);
BENCHMARK(compose_over_ours_portable);

// ---- The same sprites scaled and turned, bilinear ----

void spritesOurs(benchmark::State& st, KernelSet kernels) {
    const KernelSet before = kernelSet();
    setKernelSet(kernels);
    const SpriteScene& scene = spriteScene();
    Surface frame(kFrameW, kFrameH);
    frame.clear(Color4B{40, 60, 80, 255});
    // Nominal area, which a turn does not alter: at scale 1.5 a sprite counts as 16,384 * 2.25 =
    // 36,864 pixels, even where the frame clips it.
    double pixels = 0;
    for (const auto& p : scene.placed)
        pixels += double(kSpriteSide) * kSpriteSide * p.scale * p.scale;
    for (auto _ : st) {
        for (const auto& p : scene.placed) {
            ImageDraw d{ImageView(scene.sprite)};
            d.transform = scene.transformed(p);
            drawImage(frame, d);
        }
        benchmark::ClobberMemory();
    }
    setPixels(st, pixels);
    setKernelSet(before);
}
void compose_sprites_ours(benchmark::State& st) { spritesOurs(st, kernelSet()); }
void compose_sprites_ours_portable(benchmark::State& st) { spritesOurs(st, KernelSet::Portable); }
BENCHMARK(compose_sprites_ours);
BENCHMARK(compose_sprites_ours_portable);

#ifdef MOOR_BENCH_HAVE_PIXMAN

// Our RGBA bytes are pixman's a8b8g8r8 on a little-endian machine; both premultiplied.
pixman_image_t* pixmanView(uint8_t* pixels, int w, int h, std::size_t stride) {
    // Pixman wraps the caller's memory without copying or owning it, so the pixels must outlive
    // the returned image, and the caller must unref it. The stride is in bytes.
    return pixman_image_create_bits(PIXMAN_a8b8g8r8, w, h, reinterpret_cast<uint32_t*>(pixels),
                                    int(stride));
}

void compose_over_pixman(benchmark::State& st) {
    const SpriteScene& scene = spriteScene();
    // Pixman takes a mutable pixel pointer, while the shared scene is const, so it works on a
    // copy.
    Image sprite = scene.sprite;
    Surface frame(kFrameW, kFrameH);
    frame.clear(Color4B{40, 60, 80, 255});
    pixman_image_t* dst = pixmanView(frame.row(0), kFrameW, kFrameH, frame.stride());
    pixman_image_t* src =
        pixmanView(sprite.pixels.data(), kSpriteSide, kSpriteSide, kSpriteSide * 4);
    for (auto _ : st) {
        for (const auto& p : scene.placed) {
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, int(p.x),
                                     int(p.y), kSpriteSide, kSpriteSide);
        }
        benchmark::ClobberMemory();
    }
    // Releases only the wrappers; the sprite and the frame free their own pixels when they leave
    // scope.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    setPixels(st, double(kSprites) * kSpriteSide * kSpriteSide);
}
BENCHMARK(compose_over_pixman);

void compose_sprites_pixman(benchmark::State& st) {
    const SpriteScene& scene = spriteScene();
    Image sprite = scene.sprite;
    Surface frame(kFrameW, kFrameH);
    frame.clear(Color4B{40, 60, 80, 255});
    pixman_image_t* dst = pixmanView(frame.row(0), kFrameW, kFrameH, frame.stride());
    pixman_image_t* src =
        pixmanView(sprite.pixels.data(), kSpriteSide, kSpriteSide, kSpriteSide * 4);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples beyond the sprite read as transparent, so the box drawn around a turned sprite adds
    // nothing outside its shape.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    // Prepared before the timed loop, so inverting and converting the transforms is not part of
    // the measured time.
    struct Job {
        pixman_transform_t t;
        int x, y, w, h;
    };
    // Each sprite: the frame-to-sprite transform and the frame box its corners span.
    std::vector<Job> jobs;
    double pixels = 0;
    for (const auto& p : scene.placed) {
        const Affine m = scene.transformed(p);
        Affine inv;
        // Pixman's transform leads from destination to source, the opposite of ours. Scales lie
        // between 0.6 and 1.7, so an inverse exists.
        m.inverse(inv);
        pixman_f_transform_t f;
        // The rows spell out x' = a*x + c*y + tx and y' = b*x + d*y + ty; b and c therefore sit
        // across the diagonal from their alphabetical order.
        f.m[0][0] = inv.a, f.m[0][1] = inv.c, f.m[0][2] = inv.tx;
        f.m[1][0] = inv.b, f.m[1][1] = inv.d, f.m[1][2] = inv.ty;
        f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
        Job j;
        // Converts to pixman's 16.16 fixed point, the form the compositing call works with.
        pixman_transform_from_pixman_f_transform(&j.t, &f);
        const Rect box = m.applyToRect({0, 0, float(kSpriteSide), float(kSpriteSide)});
        // Rounds outwards so that partly covered edge pixels are kept: a box from 10.3 to 150.2
        // starts at 10 and is 141 wide.
        j.x = int(std::floor(box.minX())), j.y = int(std::floor(box.minY()));
        j.w = int(std::ceil(box.maxX())) - j.x, j.h = int(std::ceil(box.maxY())) - j.y;
        jobs.push_back(j);
        pixels += double(kSpriteSide) * kSpriteSide * p.scale * p.scale;
    }
    for (auto _ : st) {
        for (Job& j : jobs) {
            // All jobs share one source image, so its transform has to be set just before each
            // composite. The source origin equals the destination origin because the transform
            // expects frame coordinates.
            pixman_image_set_transform(src, &j.t);
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, j.x, j.y, 0, 0, j.x, j.y,
                                     j.w, j.h);
        }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    setPixels(st, pixels);
}
BENCHMARK(compose_sprites_pixman);

#endif  // MOOR_BENCH_HAVE_PIXMAN

// ---- A heavy synthetic frame: more and larger turned layers than the game's frames ----

struct BusyFrame {
    Image background = opaqueBackground(kFrameW, kFrameH);
    std::vector<Image> spriteImages;
    struct Sprite {
        // Index into spriteImages, and also the creation number from which drawLayer tells turned
        // sprites from aligned ones.
        int image;
        Affine m;
        uint8_t opacity;
    };
    std::vector<Sprite> sprites;
    // White, so each particle's tint alone decides its colour.
    Image particle = disc(32, 32, 255, {255, 255, 255});
    struct Particle {
        Affine m;
        Color3B tint;
        uint8_t opacity;
    };
    std::vector<Particle> particles;
    Surface canvas{kFrameW, kFrameH};  // a render texture, bottom row first
    // The canvas's clear-tile map, as the compositor would keep it for a mostly clear
    // render texture (rebuilt when drawn into); `useTiles` false draws without it. The
    // sprites get none: skipping their clear corners saved less than it cost.
    ClearTiles canvasTiles;
    bool useTiles = true;

    ImageView spriteView(int image) const { return ImageView(spriteImages[image]); }

    BusyFrame() {
        Random rng(7);
        // Sixty cut-out sprites of 50 to 400 pixels (sizes spread evenly on a log scale):
        // one in four turned or scaled, one in ten fading.
        for (int i = 0; i < 60; ++i) {
            // Equal steps of the random number multiply the width equally: 0 gives 50, 0.5 gives
            // 141, and values near 1 approach 400.
            const int w = int(50 * std::pow(8.0, rng.unit()));
            // The clamp matters at the ends: a width of 60 with factor 0.7 would give 42 and is
            // raised to 50.
            const int h = std::clamp(int(w * uniform(rng, 0.7f, 1.3f)), 50, 400);
            spriteImages.push_back(
                disc(w, h, 255, {uint8_t(rng.next()), uint8_t(rng.next()), 200}));
            // At most a quarter of the unturned sprite lies beyond either side of the frame.
            const float x = uniform(rng, -w / 4.0f, kFrameW - w * 0.75f);
            const float y = uniform(rng, -h / 4.0f, kFrameH - h * 0.75f);
            Affine m = Affine::translation(std::floor(x), std::floor(y));
            // Turned sprites keep their fractional position and pivot about their centre, so they
            // need resampling; the others stay on whole pixels.
            if (i % 4 == 0) {
                m = Affine::translation(x + w / 2.0f, y + h / 2.0f) *
                    Affine::rotationClockwise(uniform(rng, -40, 40)) *
                    Affine::scaling(uniform(rng, 0.8f, 1.25f), uniform(rng, 0.8f, 1.25f)) *
                    Affine::translation(-w / 2.0f, -h / 2.0f);
            }
            // The fading sprites are numbers 5, 15, 25 and so on. These are odd, so none of them
            // is also a turned one.
            sprites.push_back({i, m, uint8_t(i % 10 == 5 ? 170 : 255)});
        }
        // Three bursts of 200 small additive particles.
        for (int burst = 0; burst < 3; ++burst) {
            // The 150-pixel margin exceeds the largest radius of 140, so particle centres stay
            // inside the frame.
            const float cx = uniform(rng, 150, kFrameW - 150),
                        cy = uniform(rng, 150, kFrameH - 150);
            for (int i = 0; i < 200; ++i) {
                // An evenly drawn radius crowds particles towards the middle of the burst, which
                // makes them overlap heavily there. This angle is in radians, while the particle's
                // own turn below is in degrees.
                const float r = uniform(rng, 0, 140), a = uniform(rng, 0, 6.2832f);
                const float s = uniform(rng, 0.3f, 1.2f);
                particles.push_back(
                    {Affine::translation(cx + r * std::cos(a), cy + r * std::sin(a)) *
                         Affine::rotationClockwise(uniform(rng, 0, 360)) * Affine::scaling(s, s) *
                         Affine::translation(-16, -16),
                     {255, uint8_t(120 + rng.next() % 136), uint8_t(rng.next() % 120)},
                     uint8_t(100 + rng.next() % 156)});
            }
        }
        // A paint canvas: strokes of brush stamps over an otherwise clear texture.
        const Image brush = disc(40, 40, 255, {206, 4, 12});
        for (int stroke = 0; stroke < 6; ++stroke) {
            float x = uniform(rng, 100, kFrameW - 100), y = uniform(rng, 100, kFrameH - 100);
            // Each step drifts by 1.5 pixels on average and by at most 9 per axis, so neighbouring
            // 40-pixel stamps overlap into a stroke.
            for (int k = 0; k < 40; ++k, x += uniform(rng, -6, 9), y += uniform(rng, -6, 9)) {
                ImageDraw d{ImageView(brush)};
                d.transform = Affine::translation(std::floor(x), std::floor(y));
                drawImage(canvas, d);
            }
        }
        // Must follow the last stamp: the map describes the pixels as they are now and would be
        // stale after more drawing.
        canvasTiles = clearTiles(ImageView(canvas));
    }

    // The frame's layers, in drawing order.
    enum Layer { kBackground, kAlignedSprites, kTurnedSprites, kParticles, kCanvas, kLayers };
    // Indexed by Layer, so the names must keep the order of the enum.
    static constexpr const char* kLayerNames[kLayers] = {"background", "aligned sprites",
                                                         "turned sprites", "particles", "canvas"};

    void drawLayer(Surface& frame, Layer layer) const {
        switch (layer) {
            case kBackground: {
                // Covers the whole frame with opaque pixels, so no clear is needed before a new
                // frame.
                ImageDraw bg{ImageView(background, true)};
                drawImage(frame, bg);
                return;
            }
            case kAlignedSprites:
            case kTurnedSprites:
                for (const Sprite& s : sprites) {
                    // Repeats the constructor's one-in-four rule and must change with it. Sprite 8
                    // is turned, so the aligned layer skips it and the turned layer draws it.
                    if ((s.image % 4 == 0) != (layer == kTurnedSprites)) continue;
                    ImageDraw d{spriteView(s.image)};
                    d.transform = s.m, d.opacity = s.opacity;
                    drawImage(frame, d);
                }
                return;
            case kParticles:
                for (const Particle& p : particles) {
                    ImageDraw d{ImageView(particle)};
                    d.transform = p.m, d.tint = p.tint, d.opacity = p.opacity;
                    // Adds to what is there without dimming it, so drawing the particles
                    // repeatedly keeps brightening the frame.
                    d.blend = {BlendFactor::SrcAlpha, BlendFactor::One};
                    drawImage(frame, d);
                }
                return;
            case kCanvas: {
                ImageDraw d{ImageView(canvas)};
                // The pointer is taken at each draw from this very object, so a copied BusyFrame
                // refers to its own map.
                if (useTiles) d.image.clearTiles = &canvasTiles;
                // Flips the canvas upright, since its first row is the bottom one: y = 0 goes to
                // 1024 and y = 1024 to 0.
                d.transform = Affine::translation(0, kFrameH) * Affine::scaling(1, -1);
                d.blend = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
                drawImage(frame, d);
                return;
            }
            case kLayers: return;
        }
    }

    // Sprites in their own order, interleaving aligned and turned ones as a scene would.
    void draw(Surface& frame) const {
        drawLayer(frame, kBackground);
        // Does not use the two sprite layers of drawLayer, because they would draw all aligned
        // sprites before the turned ones and change what overlaps what.
        for (const Sprite& s : sprites) {
            ImageDraw d{spriteView(s.image)};
            d.transform = s.m, d.opacity = s.opacity;
            drawImage(frame, d);
        }
        drawLayer(frame, kParticles);
        drawLayer(frame, kCanvas);
    }
};

const BusyFrame& busyFrame(bool tiles) {
    static const BusyFrame withTiles;
    // Both scenes are built on the first call, whichever is asked for, and from the same seed, so
    // they differ in useTiles alone. The lambda sets the flag before the object becomes const.
    static const BusyFrame withoutTiles = [] {
        BusyFrame f;
        f.useTiles = false;
        return f;
    }();
    return tiles ? withTiles : withoutTiles;
}

void busiest(benchmark::State& st, KernelSet kernels, bool tiles = true) {
    const KernelSet before = kernelSet();
    // Set before the scene is fetched, so if this call builds the scene, its canvas strokes are
    // stamped with these kernels too.
    setKernelSet(kernels);
    const BusyFrame& scene = busyFrame(tiles);
    Surface frame(kFrameW, kFrameH);
    for (auto _ : st) {
        scene.draw(frame);
        benchmark::ClobberMemory();
    }
    setKernelSet(before);
}
void compose_heavy_frame(benchmark::State& st) { busiest(st, kernelSet()); }
void compose_heavy_frame_portable(benchmark::State& st) { busiest(st, KernelSet::Portable); }
// Without the canvas's clear-tile map, as a compositor that keeps none would draw it.
void compose_heavy_frame_untiled(benchmark::State& st) { busiest(st, kernelSet(), false); }
BENCHMARK(compose_heavy_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(compose_heavy_frame_portable)->Unit(benchmark::kMillisecond);
BENCHMARK(compose_heavy_frame_untiled)->Unit(benchmark::kMillisecond);

// One layer of the busy frame at a time, over the background, to see where the time goes.
void compose_heavy_frame_layer(benchmark::State& st) {
    const BusyFrame& scene = busyFrame(true);
    const auto layer = BusyFrame::Layer(st.range(0));
    st.SetLabel(BusyFrame::kLayerNames[layer]);
    Surface start(kFrameW, kFrameH);
    scene.drawLayer(start, BusyFrame::kBackground);
    // The untouched start is kept beside the working frame so that the particle case can return to
    // it.
    Surface frame = start;
    for (auto _ : st) {
        scene.drawLayer(frame, layer);
        benchmark::ClobberMemory();
        // Additive layers would saturate over many runs; restoring costs a copy.
        if (layer == BusyFrame::kParticles) {
            // Pausing the timer leaves the copy out of the layer's time. The other layers simply
            // draw over their own earlier result.
            st.PauseTiming();
            frame = start;
            st.ResumeTiming();
        }
    }
}
// The range includes its upper end, so it stops at kLayers - 1, the last real layer.
BENCHMARK(compose_heavy_frame_layer)
    ->DenseRange(0, BusyFrame::kLayers - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
