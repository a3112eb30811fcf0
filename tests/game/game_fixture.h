// A headless game on a simulated clock: platform, audio, settings, trace, input.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppGlobals.h"
#include "base/random.h"
#include "base/ref.h"
#include "core/director.h"
#include "core/node.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"
#include "platform/trace.h"

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        moor::Director::instance().reset();
        auto platform = std::make_unique<moor::HeadlessPlatform>();
        platform_ = platform.get();
        moor::setPlatform(std::move(platform));
        auto audio = std::make_unique<moor::RecordingAudio>();
        audio_ = audio.get();
        moor::setAudio(std::move(audio));
        moor::setSettings(moor::SettingsStore::inMemory());
#ifdef MOOR_TEST_ASSET_PACK
        moor::files().setBuiltinRoot(MOOR_TEST_ASSET_PACK);
#endif
        moor::files().setSearchPaths({});
        resetAppGlobals();
        moor::random().reseed(1);
        trace_ = std::make_unique<moor::TraceRecorder>();
    }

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
            platform_->setFrame(int64_t(d.frameCount() + 1), 60);
            platform_->advanceMicros(clockOffsetMicros_);
            d.stepFrame();
            audio_->tick(1.0 / 60);
        }
    }
    void seconds(double s) { frames(int(s * 60 + 0.5)); }

    // Design point (y up) to the frame's pixels, as the platform reports a finger.
    moor::Vec2 toFrame(moor::Vec2 design) const {
        moor::Director& d = moor::Director::instance();
        const moor::Size win = d.winSize(), frame = d.frameSize();
        return {design.x * frame.width / win.width, (win.height - design.y) * frame.height / win.height};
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
        moor::Scene* s = moor::Director::instance().runningScene();
        return s ? s->findByName(name) : nullptr;
    }
    // Centre of a node's box on screen (design points, y up).
    moor::Vec2 centreOf(const std::string& name) {
        moor::Node* n = find(name);
        EXPECT_NE(n, nullptr) << name;
        if (!n) return {};
        const moor::Size s = n->contentSize();
        return n->nodeToWorldTransform().applyToRect({0, 0, s.width, s.height}).center();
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
