#pragma once

// The account SDK's state that the facade shares with the SDK's features: the
// host's settings with the base addresses accepted from them, the floating ball
// of the process, and the maker of the account web pages that the ball's menu
// opens. The facade makes it when it starts, gives it the settings and the page
// maker, and hands it to the features that read it (the ball, the web page);
// nothing looks it up. The features may not name each other or the facade, so
// the ball is kept here as the view it is (a page takes it off the screen) and
// its pages come from the maker. A feature that outlives the facade keeps a
// weak reference and finds the state gone. Main thread only, apart from the
// ball's holder, which locks.

#include "sdk/account/values/AccountSettings.h"
#include "sdk/account/values/SuspendBallHolder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {
class View;
}

namespace ostrel {

class VIZeriVURDelegate;

class AccountState : public std::enable_shared_from_this<AccountState> {
public:
    // Builds an account web page on this state, reporting to the delegate, and loads the address
    // into it; an empty address leaves the page without one.
    using PageMaker =
        std::function<std::shared_ptr<platform::View>(AccountState& state, const std::string& address,
                                                      const std::shared_ptr<VIZeriVURDelegate>& delegate)>;

    static std::shared_ptr<AccountState> create();

    // A base address that is neither https nor http on a loopback host is refused (an ERROR
    // line) and reads as unset below; an empty signing key becomes the SDK's default one.
    void setSettings(const AccountSettings& settings);
    // As given, refused bases included; the signing key is for the signed requests alone.
    const AccountSettings& settings() const { return m_settings; }
    const std::optional<std::string>& apiBaseUrl() const { return m_apiBaseUrl; }
    const std::optional<std::string>& webBaseUrl() const { return m_webBaseUrl; }

    SuspendBallHolder& suspendBallHolder() { return m_suspendBallHolder; }

    void setPageMaker(PageMaker maker) { m_pageMaker = std::move(maker); }
    // Null while no maker was given.
    std::shared_ptr<platform::View> makePage(const std::string& address,
                                             const std::shared_ptr<VIZeriVURDelegate>& delegate);

    AccountState(const AccountState&) = delete;
    AccountState& operator=(const AccountState&) = delete;

private:
    struct Passkey { };

public:
    explicit AccountState(Passkey) { }

private:
    AccountSettings m_settings;
    std::optional<std::string> m_apiBaseUrl;
    std::optional<std::string> m_webBaseUrl;
    SuspendBallHolder m_suspendBallHolder;
    PageMaker m_pageMaker;
};

} // namespace ostrel
