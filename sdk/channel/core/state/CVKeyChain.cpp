/*
 * Forwards to the platform keychain with the key passed twice, so an item stored under a differing
 * service and account is not found here.
 */
#include "sdk/channel/core/state/CVKeyChain.h"

#include "platform/foundation/Keychain.h"

namespace ostrel::channel {

bool CVKeyChain::save(const std::string& key, const std::string& data)
{
    return platform::Keychain::setItem(key, key, data);
}

std::optional<std::string> CVKeyChain::load(const std::string& key)
{
    return platform::Keychain::item(key, key);
}

void CVKeyChain::deleteKeyData(const std::string& key)
{
    platform::Keychain::removeItem(key, key);
}

} // namespace ostrel::channel
