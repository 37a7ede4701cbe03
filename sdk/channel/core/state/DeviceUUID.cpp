#include "sdk/channel/core/state/URLEncode.h"

#include "platform/foundation/Uuid.h"
#include "sdk/channel/core/state/CVKeyChain.h"

namespace ostrel::channel {

namespace {

const char* kUuidService = "com.corvanesdk.app.game";

} // namespace

std::string URLEncode::createUUID()
{
    auto stored = CVKeyChain::load(kUuidService);
    if (stored && !stored->empty())
        return *stored;
    const std::string text = platform::randomUuidString();
    // A failed save is not reported: the next call makes another one.
    CVKeyChain::save(kUuidService, text);
    return text;
}

} // namespace ostrel::channel
