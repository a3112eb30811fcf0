// The extractor key comes from the build configuration, not from the code.
#include "HostCallbacks.h"

#ifndef BRINDLEMOOR_EXTRACTOR_KEY
#error "BRINDLEMOOR_EXTRACTOR_KEY is set by host/CMakeLists.txt"
#endif

namespace {
constexpr char kKey[] = BRINDLEMOOR_EXTRACTOR_KEY;
constexpr bool isThreeDigits(const char* s) {
    for (int i = 0; i < 3; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return s[3] == '\0';
}
static_assert(sizeof kKey == 4 && isThreeDigits(kKey), "the extractor key is three digits");
}  // namespace

std::string extractorKey() { return kKey; }
