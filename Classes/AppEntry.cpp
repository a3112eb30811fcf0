// The program starts the game here: globals, host callbacks, the application object.
#include "AppGlobals.h"
#include "GameApplication.h"
#include "HostCallbacks.h"
#include "game_entry.h"

namespace brindlemoor {

std::unique_ptr<moor::Application> createApplication() {
    resetAppGlobals();
    registerAppGlobals();
    registerHostCallbacks();
    return std::make_unique<GameApplication>();
}

}  // namespace brindlemoor
