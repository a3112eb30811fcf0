// The page around the game: the canvas, the input callbacks of the html5 API, the audio
// callback's entry points, the trace on the console and the stored files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/application.h"
#include "platform/trace.h"
#include "render/image.h"

namespace moor::web {

class WebMixerAudio;

// The canvas element every callback listens on.
inline constexpr const char* kCanvas = "#canvas";

// Puts an opaque, upright RGBA frame into the canvas (resized to it when it differs).
void putFrame(const Image& frame);

// Listens for touches and the mouse on the canvas, keys and the page's visibility;
// hands each engine event to `deliver`. Positions are scaled from the canvas's CSS box
// to its pixels.
void listenForInput(std::function<void(InputEvent)> deliver);

// The player the page's audio callback renders and whose decodes it answers.
void setPageAudio(WebMixerAudio* audio);

// Saves the page's stored files (the settings, pictures) to the browser's storage.
void syncStorage();

// Trace events as JSON lines on the console when `toConsole`; a settings flush saves the
// stored files either way, so every flush is written through.
class PageTrace : public TraceSink {
public:
    explicit PageTrace(bool toConsole) : toConsole_(toConsole) {}
    void setClock(uint64_t frame, double seconds) { frame_ = frame, seconds_ = seconds; }
    void emit(std::string_view ev, nlohmann::json fields) override;

private:
    bool toConsole_;
    uint64_t frame_ = 0;
    double seconds_ = 0;
};

// A console line from the game (moor::logLine's sink).
void consoleLine(std::string_view line);

}  // namespace moor::web
