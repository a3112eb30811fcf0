// Screen views go to the host's analytics class.
#include "GoogleAnalytics.h"

#include "HostContract.h"
#include "platform/platform.h"

void GoogleAnalytics::sendScreen(const std::string& name) {
    moor::platform().callHost(
        {hostcontract::kAnalyticsClass, "sendScreen", "(Ljava/lang/String;)V", {name}});
}
