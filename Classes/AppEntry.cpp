// The program starts the game here: globals, host callbacks, the application object.
#include "AppGlobals.h"
#include "GameApplication.h"
#include "core/application.h"
#include "host/HostCallbacks.h"

namespace moor {

std::unique_ptr<Application> createApplication() {
    resetAppGlobals();
    registerAppGlobals();
    registerHostCallbacks();
    return std::make_unique<GameApplication>();
}

}  // namespace moor
