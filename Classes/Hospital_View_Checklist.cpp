// The hospital's checklist: the notepad button and the completion test (the notepad's own
// page and the level's end come with the checklist itself).
#include "Hospital_View.h"

using namespace moor;

void Hospital_View::create_notepad_layer() {}

void Hospital_View::func_check_completion(float) {}

void Hospital_View::func_notepad_Action(Ref*) { TapSound(); }
