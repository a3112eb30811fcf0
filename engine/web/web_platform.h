// The browser platform: the page's clock, links in a new tab, messages and host calls
// handed to the page's host object (window.brindlemoorHost), which a page embedding the
// game may replace.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace moor::web {

class WebPlatform : public Platform {
public:
    int64_t nowMicros() override;  // performance.now()
    // Traced as "link"; only http(s) and mailto links are handed to the host object.
    void openLink(const std::string& url) override;
    void messageBox(const std::string& title, const std::string& text) override;
    // Traced as "host"; the host object gets the call as JSON.
    void callHost(const HostCall& call) override;
};

// A link the page may open: http:, https: or mailto:, without control characters.
bool isPageLink(const std::string& url);

}  // namespace moor::web
