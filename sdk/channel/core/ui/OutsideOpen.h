#pragma once

// What the SDK's web pages and panels may do with addresses the server supplies: show
// only web pages (http and https) and hand outside only those and the box app's
// scheme. Anything else is refused with a log line.

#include <string>

namespace ostrel::channel {

constexpr const char* kBoxAppScheme = "brundelBox://";

bool isWebAddress(const std::string& address);
bool mayOpenOutside(const std::string& address);
// Asks the system to open the address when it may be opened outside; answers whether it did.
bool openOutside(const std::string& address);
// "%XX" for every byte but the unreserved ones (letters, digits, "-", ".", "_", "~").
std::string percentEncode(const std::string& text);

} // namespace ostrel::channel
