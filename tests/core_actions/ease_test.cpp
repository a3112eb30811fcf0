// Easing curves: exact ends, reference values, and in/out mirror pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/ease.h"

namespace moor {
namespace {

// Checks the easing curves as plain functions of a time from 0 to 1, without nodes or actions.
// Each curve in the list is brought to the same float-to-float form, with lambdas fixing a rate or
// period where one is needed, so one loop can test them all for exact ends and small steps. The
// other tests compare single values, the reach of the overshooting curves, and in/out pairs.
struct Curve {
    std::string name;
    std::function<float(float)> f;
};

// Only curves listed here get the end and continuity checks, so a new curve has to be added. The
// ease-out of rate 1 covers the linear edge case.
std::vector<Curve> allCurves() {
    return {
        {"in2", [](float t) { return ease::in(t, 2); }},
        {"out2", [](float t) { return ease::out(t, 2); }},
        {"inOut3", [](float t) { return ease::inOut(t, 3); }},
        {"out1", [](float t) { return ease::out(t, 1); }},
        {"backIn", ease::backIn},
        {"backOut", ease::backOut},
        {"backInOut", ease::backInOut},
        {"bounceIn", ease::bounceIn},
        {"bounceOut", ease::bounceOut},
        {"bounceInOut", ease::bounceInOut},
        {"elasticIn", [](float t) { return ease::elasticIn(t, 0.3f); }},
        {"elasticOut", [](float t) { return ease::elasticOut(t, 0.3f); }},
        {"elasticInOut", [](float t) { return ease::elasticInOut(t, 0.3f); }},
        {"sineIn", ease::sineIn},
        {"sineOut", ease::sineOut},
        {"sineInOut", ease::sineInOut},
        {"expIn", ease::exponentialIn},
        {"expOut", ease::exponentialOut},
        {"expInOut", ease::exponentialInOut},
    };
}

// An eased action must land exactly on its end value, so no curve may be off by an ulp.
TEST(EaseCurves, EndsAreExactAndCurvesAreContinuous) {
    for (const Curve& c : allCurves()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f(0.0f), 0.0f);
        EXPECT_EQ(c.f(1.0f), 1.0f);
        // No jumps: neighbouring samples stay close (the steepest curve here moves < 0.05
        // per 1/1000, elastic included), and the ends join their neighbours.
        float prev = c.f(0.0f);
        // The last sample is 1000 / 1000, exactly 1, so the step into the end point is checked
        // like the others.
        for (int i = 1; i <= 1000; ++i) {
            const float v = c.f(i / 1000.0f);
            // Assertions, so the test stops at the first bad sample instead of reporting up to a
            // thousand follow-up failures.
            ASSERT_TRUE(std::isfinite(v)) << i;
            ASSERT_LT(std::fabs(v - prev), 0.05f) << "at " << i / 1000.0f;
            prev = v;
        }
    }
}

TEST(EaseCurves, ReferenceValues) {
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    // Taken from the header, so the two back values below follow the constant if it changes.
    const float s = ease::kBackOvershoot;
    // The values are computed while the table is built. In-out runs each half at double speed and
    // half height: at 0.25 with rate 2 it is 0.5 * 0.5 * 0.5 = 0.125, and at 0.75 the mirror of
    // that, 0.875. Back-in at 0.5 comes to about -0.088.
    const Case cases[] = {
        {"in rate 2 squares", ease::in(0.5f, 2), 0.25f},
        {"out rate 2 is the square root", ease::out(0.25f, 2), 0.5f},
        {"out rate 1 is linear", ease::out(0.3f, 1), 0.3f},
        {"in rate 1 is linear", ease::in(0.3f, 1), 0.3f},
        {"in-out rate 2 first half", ease::inOut(0.25f, 2), 0.125f},
        {"in-out rate 2 second half", ease::inOut(0.75f, 2), 0.875f},
        {"in-out midpoint", ease::inOut(0.5f, 3), 0.5f},
        {"back-in dips below zero", ease::backIn(0.5f), 0.25f * (0.5f * (s + 1) - s)},
        {"back-out passes one", ease::backOut(0.5f), 1 - 0.25f * ((s + 1) * 0.5f - s)},
        {"bounce-out first landing", ease::bounceOut(1 / 2.75f), 1.0f},
        {"bounce-out rebound", ease::bounceOut(1.5f / 2.75f), 0.75f},
        {"sine-out midpoint", ease::sineOut(0.5f), std::sqrt(0.5f)},
        {"sine-in-out midpoint", ease::sineInOut(0.5f), 0.5f},
        {"exponential-in-out midpoint", ease::exponentialInOut(0.5f), 0.5f},
        {"elastic-in-out midpoint", ease::elasticInOut(0.5f, 0.3f), 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-5f) << c.name;
}

TEST(EaseCurves, OvershootingCurvesLeaveTheUnitRange) {
    float backInMin = 1, backOutMax = 0, elasticOutMax = 0;
    // 101 samples, both ends included.
    for (int i = 0; i <= 100; ++i) {
        const float t = i / 100.0f;
        backInMin = std::min(backInMin, ease::backIn(t));
        backOutMax = std::max(backOutMax, ease::backOut(t));
        elasticOutMax = std::max(elasticOutMax, ease::elasticOut(t, 0.3f));
    }
    // The 1.70158 overshoot gives the familiar 10 % swing.
    EXPECT_NEAR(backInMin, -0.1f, 0.005f);
    EXPECT_NEAR(backOutMax, 1.1f, 0.005f);
    // Only a lower bound: the elastic swing is far larger than the back curve's and is not pinned
    // to a value.
    EXPECT_GT(elasticOutMax, 1.3f);
}

// Each out curve plays its in curve backwards: out(t) = 1 - in(1 - t).
TEST(EaseCurves, OutCurvesMirrorInCurves) {
    struct Pair {
        const char* name;
        std::function<float(float)> in, out;
    };
    // The power curves are left out because they are inverses, not mirrors: at 0.5 with rate 2,
    // out gives about 0.707 but 1 - in(0.5) gives 0.75. The elastic pair must share one period to
    // match.
    const Pair pairs[] = {
        {"back", ease::backIn, ease::backOut},
        {"bounce", ease::bounceIn, ease::bounceOut},
        {"sine", ease::sineIn, ease::sineOut},
        {"exponential", ease::exponentialIn, ease::exponentialOut},
        {"elastic", [](float t) { return ease::elasticIn(t, 0.4f); },
         [](float t) { return ease::elasticOut(t, 0.4f); }},
    };
    for (const Pair& p : pairs) {
        // The ends are skipped here, as the exact end test covers them.
        for (int i = 1; i < 20; ++i) {
            const float t = i / 20.0f;
            EXPECT_NEAR(p.out(t), 1 - p.in(1 - t), 1e-5f) << p.name << " at " << t;
        }
    }
}

}  // namespace
}  // namespace moor
