// A fresh game state for host-bridge tests: headless platform, in-memory settings,
// globals at their load values, an empty director, and every event recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/AppGlobals.h"
#include "base/log.h"
#include "base/ref.h"
#include "base/registry.h"
#include "core/director.h"
#include "core/node.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "support/temp_dir.h"

namespace hosttest {

// Brings process-wide state to a known point before a test and takes it down again afterwards, so
// derived tests do not see each other's leftovers. SetUp installs the platform first, resets the
// shared objects, and ends by routing the log into the trace. The helpers start a scene, run
// queued main-thread work and read the recorded events.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        moor::setPlatform(std::make_unique<moor::HeadlessPlatform>());
        moor::setSettings(nullptr);
        moor::Director::instance().reset();
        moor::Registry::instance().clear();
        moor::files().setSearchPaths({});
        moor::files().setBuiltinRoot("");
        resetAppGlobals();
        oldLog_ = moor::routeLogToTrace();
        // Last, so that events recorded by the setup steps above do not show up in a test's
        // counts.
        trace.clear();
    }
    void TearDown() override {
        // The director goes first, so anything that dropping the scene leaves in the pool or the
        // queue is drained by the next two lines.
        moor::Director::instance().reset();
        moor::AutoreleasePool::instance().drain();
        moor::platform().mainQueue().drain();
        // Restored after the draining, so log lines from the teardown work still go to the trace
        // sink.
        moor::setLogSink(std::move(oldLog_));
        moor::setSettings(nullptr);
        moor::files().setSearchPaths({});
        moor::files().setBuiltinRoot("");
    }

    moor::Scene* runScene() {
        moor::Scene* scene = moor::Scene::create();
        moor::Director::instance().runWithScene(scene);
        return scene;
    }
    void drain() { moor::platform().mainQueue().drain(); }
    std::size_t count(const char* ev) const { return trace.eventsOf(ev).size(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const moor::TraceEvent& e : trace.events()) out.push_back(e.ev);
        return out;
    }

    moor::TraceRecorder trace;

private:
    moor::LogSink oldLog_;
};

using TempDir = moor::test::TempDir;

}  // namespace hosttest
