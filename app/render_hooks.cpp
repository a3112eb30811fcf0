// The runner's frame grabber over the compositor.
#include "render_hooks.h"

#include "compositor/compositor.h"

brindlemoor::runner::FrameGrabber makeFrameGrabber() {
    moor::installCompositor();
    return []() -> std::optional<moor::Image> {
        // A director reset between runs drops the draw hook; put it back.
        moor::installCompositor();
        return moor::compositor().grabFrame();
    };
}
