// Desktop platform services over SDL.
#include "desktop/desktop_platform.h"

#include <SDL.h>

#include <cctype>
#include <chrono>

#include "base/log.h"
#include "platform/trace.h"

namespace moor::desktop {

bool isOpenableUrl(const std::string& url) {
    // Needs at least one character on both sides of the first colon: "x:" has its colon at 1 and
    // size 2, so it fails.
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size()) return false;
    // The letter test also turns down text starting with '-'. The casts matter because the ctype
    // functions are undefined for negative char values.
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // Control characters are refused anywhere in the text; bytes from 0x80 up, as in UTF-8, pass.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

DesktopPlatform::DesktopPlatform()
    : opener_([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }),
      shower_([](const std::string& title, const std::string& text) {
          SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(),
                                   nullptr);
      }) {}

int64_t DesktopPlatform::nowMicros() {
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so only differences between two readings mean
    // something.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void DesktopPlatform::openLink(const std::string& url) {
    // Traced before the check, so a refused link still shows in the trace. An empty opener_ leaves
    // the trace as the sole effect.
    trace("link", {{"url", url}});
    if (!isOpenableUrl(url)) {
        logLine("link: not opened, not a URL: '" + url + "'");
        return;
    }
    if (opener_ && !opener_(url)) logLine("link: could not open '" + url + "'");
}

void DesktopPlatform::messageBox(const std::string& title, const std::string& text) {
    // Traced first because the native box blocks until it is dismissed.
    trace("message", {{"title", title}, {"text", text}});
    if (shower_) shower_(title, text);
}

void DesktopPlatform::callHost(const HostCall& call) {
    trace("host", {{"class", call.className},
                   {"method", call.method},
                   {"signature", call.signature},
                   {"args", call.args}});
}

}  // namespace moor::desktop
