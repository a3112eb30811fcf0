// Desktop player costs: one 10 ms block of 16 effects and the music, and handing a
// composed frame to SDL.
#if __has_include(<SDL.h>) && __has_include("desktop/mixer.h")

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "desktop/mixer.h"
#include "desktop/presenter.h"

namespace {

using moor::desktop::AudioClip;
using moor::desktop::Mixer;

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms

std::shared_ptr<AudioClip> tone(double hz, double seconds) {
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = kRate;
    const int n = int(seconds * kRate);
    c->samples.resize(std::size_t(n) * 2);
    for (int i = 0; i < n; ++i)
        c->samples[std::size_t(2 * i)] = c->samples[std::size_t(2 * i + 1)] =
            0.1f * float(std::sin(2 * M_PI * hz * i / kRate));
    return c;
}

// Music already decoded into its ring, as the worker leaves it for the audio thread.
class LoopedMusic : public moor::desktop::MusicSource {
public:
    explicit LoopedMusic(std::shared_ptr<AudioClip> c) : clip_(std::move(c)) {}
    int read(float* out, int frames) override {
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = clip_->samples[2 * pos_];
            out[2 * i + 1] = clip_->samples[2 * pos_ + 1];
            if (++pos_ == clip_->frames()) pos_ = 0;
        }
        return frames;
    }
    bool ended() const override { return false; }

private:
    std::shared_ptr<AudioClip> clip_;
    std::size_t pos_ = 0;
};

void mix_block(benchmark::State& state) {
    Mixer m(kRate);
    m.setMusic(std::make_shared<LoopedMusic>(tone(220, 2)));
    for (int i = 0; i < 16; ++i) {
        moor::EffectParams p;
        p.loop = true;                                     // they keep sounding for the whole run
        p.pitch = i % 2 ? 1.0f : 0.75f + 0.1f * float(i);  // half resampled
        p.pan = float(i - 8) / 8;
        p.gain = 0.5f;
        m.play(tone(300 + 40 * i, 0.5 + 0.1 * i), p);
    }
    std::vector<float> out(std::size_t(kBlock) * 2);
    for (auto _ : state) {
        m.render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["blocks"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(mix_block)->Unit(benchmark::kMicrosecond);

moor::Image frame(int w, int h) {
    moor::Image im;
    im.width = w;
    im.height = h;
    im.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(i * 7);
    for (std::size_t i = 3; i < im.pixels.size(); i += 4) im.pixels[i] = 255;
    return im;
}

// The frame into a streaming texture of an offscreen software renderer, drawn over the
// whole output and presented: what the window does once per frame, without a display.
void present_frame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        moor::desktop::FramePresenter p(renderer);
        const moor::Image im = frame(w, h);
        for (auto _ : state) {
            p.upload(im);
            p.draw();
            p.present();
        }
        state.SetLabel(p.layout() == moor::desktop::TextureLayout::Rgba ? "rgba texture"
                                                                        : "bgra texture");
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}
BENCHMARK(present_frame)->Args({768, 1024})->Args({864, 1152})->Unit(benchmark::kMillisecond);

// The conversion alone, the part of presenting that is ours.
void present_convert(benchmark::State& state) {
    const moor::Image im = frame(768, 1024);
    std::vector<uint8_t> dst(im.pixels.size());
    for (auto _ : state) {
        moor::desktop::convertFrame(im, dst.data(), 768 * 4, moor::desktop::TextureLayout::Bgra);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(present_convert)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
