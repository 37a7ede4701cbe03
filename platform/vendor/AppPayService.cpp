#include "platform/vendor/AppPayService.h"

#include "platform/foundation/PercentCoding.h"

#include <cctype>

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
                result[percentDecoded(field.substr(0, equals))] =
                    equals == std::string::npos ? std::string() : percentDecoded(field.substr(equals + 1));
            }
            start = end + 1;
        }
    }
    if (callback)
        callback(result);
}

} // namespace ostrel::platform
