// Browser platform services: everything outward goes through the page's host object.
#include "web/web_platform.h"

#include <emscripten.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "platform/trace.h"

extern "C" {
// Passes links, messages and the game's host calls to the page as a kind and a JSON text, each
// traced first. Links alone are filtered, by isPageLink. The JSON text lives only until the call
// returns, and bytes that are not valid UTF-8 are replaced in it, where the library's default
// would throw.
void moor_web_host(const char* kind, const char* json);
}

namespace moor::web {

bool isPageLink(const std::string& url) {
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    std::string scheme;
    for (char c : url.substr(0, url.find(':')))
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    // Without a colon the loop above took the whole text as the scheme, so a bare "http" would
    // pass but for this check.
    if (url.find(':') == std::string::npos) return false;
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// The browser's clock counts milliseconds with a fraction: 1.5 becomes 1500.
int64_t WebPlatform::nowMicros() { return int64_t(emscripten_get_now() * 1000.0); }

void WebPlatform::openLink(const std::string& url) {
    // Traced before the check, so a refused link shows up in the trace too.
    trace("link", {{"url", url}});
    if (!isPageLink(url)) {
        logLine("link: not opened, not a web link: '" + url + "'");
        return;
    }
    moor_web_host("link", nlohmann::json{{"url", url}}
                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                              .c_str());
}

void WebPlatform::messageBox(const std::string& title, const std::string& text) {
    trace("message", {{"title", title}, {"text", text}});
    moor_web_host("message", nlohmann::json{{"title", title}, {"text", text}}
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                                 .c_str());
}

void WebPlatform::callHost(const HostCall& call) {
    const nlohmann::json fields = {{"class", call.className},
                                   {"method", call.method},
                                   {"signature", call.signature},
                                   {"args", call.args}};
    trace("host", fields);
    moor_web_host("call",
                  fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace moor::web
