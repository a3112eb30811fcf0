// The hospital's tools: taking each into the hand and its completion (to come).
#include "Hospital_View.h"

using namespace moor;

void Hospital_View::func_injection_Action(Ref*) {}
void Hospital_View::func_bandaid_Action(Ref*) {}
void Hospital_View::func_xray_Action(Ref*) {}
void Hospital_View::func_spray_Action(Ref*) {}
void Hospital_View::func_hotplaster_Action(Ref*) {}
void Hospital_View::func_cotton_Action(Ref*) {}
void Hospital_View::func_action_done(float) {}
void Hospital_View::func_spray_done() {}
void Hospital_View::func_hotplaster_done() {}
void Hospital_View::func_xray_sound_pause(float) {}
void Hospital_View::func_xray_zorder() { xray_tool->setLocalZOrder(23); }
void Hospital_View::func_injection_jelly() {}
