#include "platform/vendor/AppPayService.h"

#include <cctype>

namespace ostrel::platform {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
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
