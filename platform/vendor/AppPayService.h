#pragma once

// Stands in for the payment service's app-pay library, as far as the channel
// SDK hands it the URL with which the payment app reopened the application:
// the result dictionary ("resultStatus": "9000" paid, "6001" cancelled,
// others failed; "memo") is read from the URL's query fields. Tests read the
// URLs it was handed. Main thread only.

#include "platform/app/NotificationCenter.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel::platform {

class AppPayService {
public:
    using ResultCallback = std::function<void(const UserInfo& resultDic)>;

    static AppPayService& defaultService();

    // Calls back at once with the fields of the URL's query.
    void processOrderWithPaymentResult(const std::string& url, const ResultCallback& callback);

    const std::vector<std::string>& handledUrls() const { return m_handledUrls; }
    void resetForTesting() { m_handledUrls.clear(); }

private:
    AppPayService() = default;
    std::vector<std::string> m_handledUrls;
};

} // namespace ostrel::platform
