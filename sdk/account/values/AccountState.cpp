#include "sdk/account/values/AccountState.h"

#include "platform/app/NotificationCenter.h"
#include "platform/ui/View.h"
#include "runtime/core/Url.h"
#include "sdk/account/values/AccountLog.h"

namespace ostrel {

std::shared_ptr<AccountState> AccountState::create()
{
    // The ball leaves the notification centre when it goes; a state kept until exit (the
    // facade's) must find the centre then, so the centre is made first: statics are destroyed
    // in reverse order.
    platform::NotificationCenter::defaultCenter();
    return std::make_shared<AccountState>(Passkey {});
}

void AccountState::setSettings(const AccountSettings& settings)
{
    m_settings = settings;
    // A deployment that names no key of its own keeps the SDK's default one.
    if (m_settings.signingKey.empty())
        m_settings.signingKey = std::string(kDefaultAccountSigningKey);
    auto accept = [](const char* what, const std::string& url) -> std::optional<std::string> {
        if (url.empty())
            return std::nullopt;
        if (AccountSettings::isAcceptableBaseUrl(url))
            return url;
        logError(std::string("VIZeriVUR: the ") + what + " base address " + urlForLog(url)
                 + " is refused: it must be https, or http on a loopback host; its requests will fail");
        return std::nullopt;
    };
    m_apiBaseUrl = accept("API", settings.apiBaseUrl);
    m_webBaseUrl = accept("web", settings.webBaseUrl);
}

std::shared_ptr<platform::View> AccountState::makePage(const std::string& address,
                                                       const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    return m_pageMaker ? m_pageMaker(*this, address, delegate) : nullptr;
}

} // namespace ostrel
