// A headless game on a simulated clock: platform, audio, settings, trace, input.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/AppGlobals.h"
#include "base/random.h"
#include "base/ref.h"
#include "core/director.h"
#include "core/engine_setup.h"
#include "core/node.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "runner/scene_queries.h"

// Builds a fresh engine for each test and lets the test act as the platform, supplying time,
// touches and keys. Input is queued and takes effect when frames() steps the Director, so a test
// sends input, steps frames, then reads nodes, audio or the trace. Positions are given in design
// points and converted to pixels on the way in. The platform and audio pointers are valid between
// SetUp and TearDown.
class GameFixture : public ::testing::Test {
protected:
    // useHeadless fills in platform_ and audio_ before setup is moved into the engine. The
    // recorder is made last, so the trace starts empty after the set-up.
    void SetUp() override {
        moor::Director::instance().reset();
        moor::EngineSetup setup;  // settings in memory, seed 1, 60 fps
        moor::useHeadless(setup, platform_, audio_);
        setup.searchPaths = std::vector<std::string>{};
        moor::setUpEngine(std::move(setup));
#ifdef MOOR_TEST_ASSET_PACK
        moor::files().setBuiltinRoot(MOOR_TEST_ASSET_PACK);
#endif
        resetAppGlobals();
        trace_ = std::make_unique<moor::TraceRecorder>();
    }

    // The Director goes first, while the audio, platform and trace its nodes may still use exist.
    void TearDown() override {
        moor::Director::instance().reset();
        trace_.reset();
        moor::setAudio(nullptr);
        moor::setPlatform(nullptr);
    }

    // Steps whole frames of 1/60 s, advancing the platform clock with them.
    void frames(int n) {
        moor::Director& d = moor::Director::instance();
        for (int i = 0; i < n; ++i) {
            // The clock is set from the frame number and not added up, so rounding cannot build
            // up. The offset has to be applied again after each such setting.
            platform_->setFrame(int64_t(d.frameCount() + 1), 60);
            platform_->advanceMicros(clockOffsetMicros_);
            d.stepFrame();
            audio_->tick(1.0 / 60);
        }
    }
    // Rounds to the nearest frame: 0.01 s gives 0.6 + 0.5 = 1.1, so one frame.
    void seconds(double s) { frames(int(s * 60 + 0.5)); }

    // Design point (y up) to the frame's pixels, as the platform reports a finger.
    moor::Vec2 toFrame(moor::Vec2 design) const {
        return brindlemoor::runner::designToFrame(design);
    }
    void touch(moor::InputEvent::Kind kind, moor::Vec2 design, int id = 0) {
        moor::InputEvent e;
        e.kind = kind;
        e.points.push_back({id, toFrame(design)});
        moor::Director::instance().queueInput(std::move(e));
    }
    void down(moor::Vec2 p) { touch(moor::InputEvent::Kind::TouchDown, p); }
    void move(moor::Vec2 p) { touch(moor::InputEvent::Kind::TouchMove, p); }
    void up(moor::Vec2 p) { touch(moor::InputEvent::Kind::TouchUp, p); }
    // Takes four frames in all, about 0.07 s, which counts in tests of short delays.
    void tap(moor::Vec2 p) {
        down(p);
        frames(3);
        up(p);
        frames(1);
    }
    void key(moor::KeyCode code) {
        moor::InputEvent e;
        e.kind = moor::InputEvent::Kind::KeyReleased;
        e.key = code;
        moor::Director::instance().queueInput(std::move(e));
    }

    moor::Node* find(const std::string& name) {
        return brindlemoor::runner::findNode(moor::Director::instance().runningScene(), name);
    }
    // Centre of a node's box on screen (design points, y up).
    moor::Vec2 centreOf(const std::string& name) {
        const std::optional<moor::Vec2> centre = brindlemoor::runner::nodeCentre(name);
        // Reports the failure but lets the test go on with a zero point.
        EXPECT_TRUE(centre.has_value()) << "no node named " << name;
        return centre.value_or(moor::Vec2{});
    }

    // Host calls traced so far with this method name.
    int hostCalls(const std::string& method) const {
        int n = 0;
        for (const auto& e : trace_->events())
            if (e.ev == "host" && e.fields.value("method", "") == method) ++n;
        return n;
    }

    moor::HeadlessPlatform* platform_ = nullptr;
    moor::RecordingAudio* audio_ = nullptr;
    std::unique_ptr<moor::TraceRecorder> trace_;
    int64_t clockOffsetMicros_ = 0;
};
