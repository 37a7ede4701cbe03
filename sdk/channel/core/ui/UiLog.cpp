#include "sdk/channel/core/ui/UiLog.h"

#include <cstdio>

namespace ostrel::channel {

void uiLog(const std::string& text)
{
    static constexpr const char* kFrame = "**************************";
    std::fprintf(stderr, "%s%s%s\n", kFrame, text.c_str(), kFrame);
}

} // namespace ostrel::channel
