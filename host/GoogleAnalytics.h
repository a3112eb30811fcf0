// Screen views for the host's analytics.
#pragma once

#include <string>

class GoogleAnalytics {
public:
    static void sendScreen(const std::string& name);
};
