#include "sdk/account/values/AccountState.h"

#include "platform/app/NotificationCenter.h"
#include "platform/ui/View.h"
#include "runtime/core/Url.h"
#include "sdk/account/values/AccountLog.h"

namespace ostrel {

AccountState& AccountState::shared()
{
    // The ball leaves the notification centre when it goes, so the state is made after the
    // centre: statics are destroyed in reverse order, and a ball left at exit still finds it.
    platform::NotificationCenter::defaultCenter();
    static AccountState state;
    return state;
}

void AccountState::resetForTesting()
{
    m_settings = {};
    m_apiBaseUrl.reset();
    m_webBaseUrl.reset();
    m_suspendBallHolder.clear();
    m_pageMaker = nullptr;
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
                                                       const std::shared_ptr<VIZeriVURDelegate>& delegate) const
{
    return m_pageMaker ? m_pageMaker(address, delegate) : nullptr;
}

} // namespace ostrel
