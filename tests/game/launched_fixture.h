// A game launched as the program launches it (splash done, title running), with the scene
// requests it makes and the sounds it plays at hand: the base of the scene fixtures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GameApplication.h"
#include "core/director.h"
#include "game_fixture.h"
#include "platform/files.h"
#include "support/temp_dir.h"

struct SceneRequest {
    std::string name, transition;
    float duration = 0;
};

class LaunchedGameFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        moor::files().setWritablePath(dir_.str());
        app_ = std::make_unique<GameApplication>();
        moor::Director::instance().setApplication(app_.get());
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
        frames(31);  // the splash: one frame and 0.5 s
        moor::Director::instance().onSceneRequested = [this](moor::Scene* s, const char* transition,
                                                             float d) {
            const char* name = s && !s->children().empty() ? s->children().front()->typeName() : "";
            requests_.push_back({name, transition ? transition : "", d});
        };
    }
    void TearDown() override {
        GameFixture::TearDown();
        app_.reset();
    }

    // Effects started since the trace was last cleared: of `file`, and with any `op`.
    int played(const std::string& file) const {
        int n = 0;
        for (const auto& e : trace_->events())
            if (e.ev == "sound" && e.fields.value("op", "") == "play" &&
                e.fields.value("file", "") == file)
                ++n;
        return n;
    }
    int soundOps(const std::string& op) const {
        int n = 0;
        for (const auto& e : trace_->events())
            if (e.ev == "sound" && e.fields.value("op", "") == op) ++n;
        return n;
    }

    moor::test::TempDir dir_;
    std::unique_ptr<GameApplication> app_;
    std::vector<SceneRequest> requests_;
};
