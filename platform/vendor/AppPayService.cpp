/*
 * Records payment orders and moves the application to the background and back as if a payment app
 * had taken over. An order that starts sets the waiting flag; a played return or a leave clears
 * it, and does nothing without it. The result travels as a URL, which the application has to pass
 * to processOrderWithPaymentResult() to get the fields back.
 */
#include "platform/vendor/AppPayService.h"

#include "platform/app/Application.h"
#include "platform/foundation/PercentCoding.h"

namespace ostrel::platform {

namespace {

std::string percentDecoded(const std::string& text)
{
    return percentDecodeLenient(text, true);
}

} // namespace

AppPayService& AppPayService::defaultService()
{
    static AppPayService service;
    return service;
}

void AppPayService::payOrder(const std::string& orderString, const std::string& fromScheme, const ResultCallback&)
{
    Order order {orderString, fromScheme, !orderString.empty() && !fromScheme.empty()};
    m_orders.push_back(order);
    // A refused order stays in the list, but the application keeps its state and nothing waits.
    if (!order.started)
        return;
    m_waiting = true;
    Application::shared().enterBackground();
}

void AppPayService::processOrderWithPaymentResult(const std::string& url, const ResultCallback& callback)
{
    m_handledUrls.push_back(url);
    UserInfo result;
    auto query = url.find('?');
    if (query != std::string::npos) {
        std::string fields = url.substr(query + 1, url.find('#', query) - query - 1);
        std::size_t start = 0;
        while (start <= fields.size()) {
            std::size_t end = fields.find('&', start);
            if (end == std::string::npos)
                end = fields.size();
            std::string field = fields.substr(start, end - start);
            if (!field.empty()) {
                auto equals = field.find('=');
                // Without '=' the whole field is the key and its value is empty, so "a=1&&b" gives
                // a as "1" and b as "", the empty field being skipped. A repeated key keeps its
                // last value.
                result[percentDecoded(field.substr(0, equals))] = equals == std::string::npos
                    ? std::string()
                    : percentDecoded(field.substr(equals + 1));
            }
            start = end + 1;
        }
    }
    // Called even when the URL has no query, then with an empty result.
    if (callback)
        callback(result);
}

void AppPayService::resetForTesting()
{
    m_orders.clear();
    m_handledUrls.clear();
    m_waiting = false;
}

std::string AppPayService::returnUrlForTesting(const std::string& resultStatus, const std::string& memo) const
{
    std::string scheme = m_orders.empty() ? std::string() : m_orders.back().scheme;
    return scheme + "://safepay/?resultStatus=" + percentEncodeUnreserved(resultStatus)
        + "&memo=" + percentEncodeUnreserved(memo);
}

bool AppPayService::returnWithResultForTesting(const std::string& resultStatus, const std::string& memo)
{
    if (!m_waiting)
        return false;
    // Cleared before the application is told anything, so an order paid from within those calls is
    // left waiting.
    m_waiting = false;
    Application& application = Application::shared();
    application.enterForeground();
    application.openURLForTesting(returnUrlForTesting(resultStatus, memo), UserInfo {});
    application.becomeActive();
    return true;
}

bool AppPayService::leaveForTesting()
{
    if (!m_waiting)
        return false;
    m_waiting = false;
    Application::shared().becomeActive();
    return true;
}

} // namespace ostrel::platform
