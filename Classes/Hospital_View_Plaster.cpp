// The hospital's fracture and plaster-cast workshop. Until the workshop exists, setting the
// bone after the x-ray counts the fracture as treated and gives the tools back.
#include "Hospital_View.h"

using namespace moor;

void Hospital_View::func_Create_Plaster_View_PlayArea() {}

void Hospital_View::func_join_bone(float) {
    done_flags[4] = true;
    func_Button_Enable();
    setTouchEnabled(true);
    schedule(&Hospital_View::func_Random_Food, 15.0f);
}

void Hospital_View::func_plaster_Action(Ref*) {}

void Hospital_View::func_plaster_touch_moved() {}
void Hospital_View::func_plaster_touch_ended() {}
