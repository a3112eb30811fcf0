// The x-ray's motion and its lens (to come).
#include "Hospital_View.h"

using namespace moor;

void Hospital_View::flying(float) {}
void Hospital_View::ClearTexture() {}
void Hospital_View::drawTexture() {}
float Hospital_View::HeronsFormula(float, float, float, float, float, float) { return 0; }
bool Hospital_View::TriangleFormula(float, float, float, float, float, float, float, float) { return false; }
