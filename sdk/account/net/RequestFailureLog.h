#pragma once

// Why an account request gave its caller nothing to read, in one log line naming the
// request's path and the cause only: "VIZeriVUR: request /api/... failed: CAUSE". The
// request's fields (names, identity numbers, tokens, signatures) and the reply's values stay
// out of the line, and so do the address's host and query. Main thread.

#include <string>

namespace ostrel {

// The URL's path, without its scheme, host, query or fragment; "/" when it has none.
std::string requestPath(const std::string& url);
void logRequestFailure(const std::string& url, const std::string& cause);
// The causes, worded alike for both request layers.
std::string statusCause(long status);
std::string unreadableCause();
std::string noReplyCause(const std::string& description, int code);

} // namespace ostrel
