// The hospital's touches: dragging the tool in the hand onto the wounds (to come).
#include "Hospital_View.h"

using namespace moor;

bool Hospital_View::onTouchBeganHospital(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
    return true;
}
void Hospital_View::onTouchMovedHospital(Touch* touch, Event*) { touch_point = convertToNodeSpace(touch->location()); }
void Hospital_View::onTouchEndedHospital(Touch* touch, Event*) { touch_point = convertToNodeSpace(touch->location()); }
void Hospital_View::onTouchCancelledHospital(Touch* touch, Event* event) { onTouchEndedHospital(touch, event); }
