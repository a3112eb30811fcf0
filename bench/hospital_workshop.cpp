// The plaster workshop's two costly steps: a finger move stamping the brush into the canvas
// with the frame that shows it, and the accept step's read-back, PNG save and reload.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "AppGlobals.h"
#include "Hospital_View.h"
#include "base/random.h"
#include "compositor/compositor.h"
#include "core/application.h"
#include "core/director.h"
#include "game_bench.h"
#include "platform/audio_recording.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/settings.h"

using namespace moor;

// The scene's private steps, reached as the tests reach them (this program's own access class).
class HospitalTestAccess {
public:
    static void paintMove(Hospital_View* h, Vec2 to, Vec2 from) {
        h->touch_point = to;
        h->paintMove(to, from);
    }
    static void openWorkshop(Hospital_View* h) {
        h->func_Create_Plaster_View();
        h->func_PencilThumbAction(h->color_bottle_item[6]);
        h->EnableTouch();
    }
    static Node* plaster(Hospital_View* h) { return h->workshop_plaster; }
    static void accept(Hospital_View* h) { h->func_correctbtn_Action(nullptr); }
};

namespace {

Hospital_View* startHospital(std::filesystem::path& data) {
    data = std::filesystem::temp_directory_path() /
           ("moor-bench-workshop-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (!bench::launchGame(data.string())) return nullptr;
    cycle_pain = 1;
    exercise_pain = 2;
    Director::instance().replaceScene(Hospital_View::scene());
    for (int i = 0; i < 120; ++i) Director::instance().stepFrame();
    return dynamic_cast<Hospital_View*>(Director::instance().runningScene()->children().front());
}

// One move of 40 points across the cast: 40 stamps, then the frame (argument 1; 0: the
// stamps alone).
void paint_stroke(benchmark::State& state) {
    const bool withFrame = state.range(0) != 0;
    std::filesystem::path data;
    Hospital_View* h = startHospital(data);
    if (!h) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    HospitalTestAccess::openWorkshop(h);
    const Vec2 c = HospitalTestAccess::plaster(h)->position();
    HospitalTestAccess::paintMove(h, c, c);
    Compositor& comp = compositor();
    bool right = true;
    for (auto _ : state) {
        const Vec2 from = {c.x + (right ? -20.f : 20.f), c.y};
        const Vec2 to = {c.x + (right ? 20.f : -20.f), c.y};
        HospitalTestAccess::paintMove(h, to, from);
        right = !right;
        if (!withFrame) continue;
        const Surface& frame = comp.composeFrame();
        benchmark::DoNotOptimize(frame.row(0));
    }
    Director::instance().reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(paint_stroke)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The accept step with a painted cast: photo read back, saved, reloaded and composed.
void accept_photo(benchmark::State& state) {
    std::filesystem::path data;
    Hospital_View* h = startHospital(data);
    if (!h) {
        state.SkipWithError("the game's pictures are not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        HospitalTestAccess::openWorkshop(h);
        const Vec2 c = HospitalTestAccess::plaster(h)->position();
        HospitalTestAccess::paintMove(h, c, c);
        HospitalTestAccess::paintMove(h, {c.x + 30, c.y}, c);
        state.ResumeTiming();
        HospitalTestAccess::accept(h);
    }
    Director::instance().reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(accept_photo)->Unit(benchmark::kMillisecond);

}  // namespace
