// The desktop backends, in one include: what the window player is made of.
//
//   DesktopWindow    an SDL window and renderer; FramePresenter hands it composed frames
//   InputTranslator  SDL events to engine input (mouse = touch 0, fingers, back key,
//                    minimise and restore as background and foreground)
//   FramePacer       one game frame per interval in real time, dropping time after stalls
//   InputRecorder    the session's input as a script the headless runner replays
//   DesktopPlatform  real clock, links, message boxes, the quiet in-process host
//   DesktopAudio     the game's audio calls: ffmpeg decoding (decoder.h), streamed music
//                    (music_stream.h) and our Mixer on the SDL audio device
#pragma once

#include "desktop/decoder.h"
#include "desktop/desktop_audio.h"
#include "desktop/desktop_platform.h"
#include "desktop/input.h"
#include "desktop/mixer.h"
#include "desktop/music_stream.h"
#include "desktop/pacer.h"
#include "desktop/presenter.h"
#include "desktop/recorder.h"
#include "desktop/window.h"
