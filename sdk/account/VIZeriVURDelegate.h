#pragma once

// The receiver of the account SDK's results. Each operation gets one
// dictionary: the SDK's own with "code" and "msg", or a server's reply. The SDK
// holds its delegates weakly, so a delegate released before its result simply
// hears nothing. Every operation does nothing unless the host overrides it.
// Called on the main thread.

#include "sdk/account/values/AccountDictionary.h"

namespace ostrel {

class VIZeriVURDelegate {
public:
    virtual ~VIZeriVURDelegate() = default;

    virtual void onLoginSuccess(const AccountDictionary&) { }
    virtual void onLoginFailure(const AccountDictionary&) { }
    virtual void onInitSuccess(const AccountDictionary&) { }
    virtual void onInitFailure(const AccountDictionary&) { }
    virtual void onPaySuccessCallback(const AccountDictionary&) { }
    virtual void onPayFaildCallback(const AccountDictionary&) { }
    virtual void onCreatedOrderSuccess(const AccountDictionary&) { }
    virtual void onCreatedOrderFailure(const AccountDictionary&) { }
    virtual void onLogoutLoginSuccess(const AccountDictionary&) { }
    virtual void onLogoutLoginFailure(const AccountDictionary&) { }
    virtual void onSwitchAccountSuccess(const AccountDictionary&) { }
    virtual void onSwitchAccountFailure(const AccountDictionary&) { }
    virtual void openRechargePageSuccess(const AccountDictionary&) { }
    // Never sent; kept so hosts written against the protocol find it.
    virtual void openRechargePageFailure(const AccountDictionary&) { }
    // Never sent; kept so hosts written against the protocol find it.
    virtual void onChangeActStateSuccess(const AccountDictionary&) { }
};

} // namespace ostrel
