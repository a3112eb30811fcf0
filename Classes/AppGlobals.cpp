// The globals' storage, load values and registration, all made from APP_GLOBALS.
#include "AppGlobals.h"

#include "base/registry.h"

namespace {
// What the runner reads: numbers as they are, booleans as 0/1, the counter as its count.
double readGlobal(int32_t v) { return double(v); }
double readGlobal(float v) { return double(v); }
double readGlobal(bool v) { return v ? 1.0 : 0.0; }
double readGlobal(const UiCounter& c) { return double(c.count); }
}  // namespace

#define APP_GLOBAL_DEFINE(type, name, value) type name = value;
APP_GLOBALS(APP_GLOBAL_DEFINE)
#undef APP_GLOBAL_DEFINE

void resetAppGlobals() {
#define APP_GLOBAL_RESET(type, name, value) name = value;
    APP_GLOBALS(APP_GLOBAL_RESET)
#undef APP_GLOBAL_RESET
}

void registerAppGlobals() {
    auto& r = moor::Registry::instance();
#define APP_GLOBAL_REGISTER(type, name, value) r.addGlobal(#name, [] { return readGlobal(name); });
    APP_GLOBALS(APP_GLOBAL_REGISTER)
#undef APP_GLOBAL_REGISTER
}
