/*
 * Words the log lines for failed requests: a request layer takes a cause from one of the helpers,
 * and logRequestFailure joins it to the path alone.
 */
#include "sdk/account/net/RequestFailureLog.h"

#include "sdk/account/values/AccountLog.h"

namespace ostrel {

std::string requestPath(const std::string& url)
{
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos)
        return "/";
    return url.substr(start, url.find_first_of("?#", start) - start);
}

void logRequestFailure(const std::string& url, const std::string& cause)
{
    logPlain("VIZeriVUR: request " + requestPath(url) + " failed: " + cause);
}

std::string statusCause(long status)
{
    return "the server answered with HTTP status " + std::to_string(status);
}

std::string unreadableCause()
{
    return "the reply could not be read";
}

std::string noReplyCause(const std::string& description, int code)
{
    return "no reply came: " + description + " (error " + std::to_string(code) + ")";
}

} // namespace ostrel
