// Test helpers: a fresh temporary directory per test, and a log capture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/temp_dir.h"

namespace moor::test {

// Collects log lines for its lifetime instead of printing them.
class LogCapture {
public:
    LogCapture() {
        old_ = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setLogSink(std::move(old_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;

private:
    LogSink old_;
};

}  // namespace moor::test
