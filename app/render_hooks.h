// The runner's frame grabber, composing frames with the engine's compositor.
#pragma once

#include "runner/runner.h"

// Installs the compositor's hooks (frame drawing, render textures) and returns a grabber
// that composes the current frame as the player sees it.
brindlemoor::runner::FrameGrabber makeFrameGrabber();
