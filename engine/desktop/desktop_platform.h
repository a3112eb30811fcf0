// The desktop platform: a real clock, links in the browser, native message boxes, and
// host calls answered by the quiet in-process host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace moor::desktop {

class DesktopPlatform : public Platform {
public:
    // How links and message boxes reach the desktop; replaceable so tests stay quiet.
    using LinkOpener = std::function<bool(const std::string& url)>;
    using MessageShower = std::function<void(const std::string& title, const std::string& text)>;

    DesktopPlatform();

    int64_t nowMicros() override;  // monotonic
    // Traced as "link"; opened only when it is a URL with a scheme (never run through a
    // shell, never taken as an option of the opener).
    void openLink(const std::string& url) override;
    // Traced as "message"; shown as a native message box (it blocks, as on a device).
    void messageBox(const std::string& title, const std::string& text) override;
    // Traced as "host"; the desktop has no host, so nothing else happens.
    void callHost(const HostCall& call) override;

    void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }
    void setMessageShower(MessageShower shower) { shower_ = std::move(shower); }

private:
    LinkOpener opener_;
    MessageShower shower_;
};

// "scheme:rest" with a letter first and then letters, digits, '+', '-' or '.'.
bool isOpenableUrl(const std::string& url);

}  // namespace moor::desktop
