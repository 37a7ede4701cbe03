#pragma once

// The account SDK's log lines: one line per step to the runtime log, the step's
// text framed by 26 asterisks on each side, often followed by a dictionary.
// Dictionaries are written by one formatter, which shows only the length of
// values that must stay secret: keys holding "token", "password" or "pwd" in
// any letter case, and the keys "cardId", "realName", "sign", "productKey" and
// "appKey"; in a value that is a URL, the values under such keys (maskedUrl). The
// signing key never reaches a log line at all.

#include "platform/app/NotificationCenter.h"
#include "sdk/account/values/AccountDictionary.h"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// "{key = value; key = value}" in the dictionary's order.
std::string describeDictionary(const AccountDictionary& dictionary);
std::string describeDictionary(const platform::UserInfo& userInfo);
// The value, or "(null)" when unset.
std::string describeText(const std::optional<std::string>& text);
bool isSecretKey(std::string_view key);
// The URL with each value under a secret key, or under the pay-notify router's token key
// "h", shown as its length: a query value, and a path segment that follows its key's
// segment ("/h/TOKEN/..."). What the formatter writes for a value holding "://".
std::string maskedUrl(std::string_view url);

// 26 asterisks, the text, 26 asterisks.
std::string framed(std::string_view text);

// A step's line, at INFO: the framed text and, when given, what follows it.
void logStep(std::string_view text, std::string_view tail = {});
// A line that is not framed, at INFO.
void logPlain(std::string_view text);
// A fault the host must see (a refused setting), at ERROR.
void logError(std::string_view text);

} // namespace ostrel
