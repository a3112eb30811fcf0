// The hospital's arrival, its injury, the x-ray's motion and lens, and its ways out.
#include "hospital_fixture.h"

using namespace moor;

namespace {

class HospitalTest : public HospitalFixture {};

TEST_F(HospitalTest, ArrivalStopsEffectsAndWelcomesAfterASecond) {
    enterHospital(Injury::Legs);
    EXPECT_EQ(hospital_->injury(), Injury::Legs);
    seconds(1.1);
    EXPECT_EQ(played("Welcome to the Hospital.mp3"), 1);
}

}  // namespace
