#include "runtime/core/Options.h"

#include "platform/loop/RunLoop.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <unordered_map>

namespace ostrel {

namespace {

using OptionMap = std::unordered_map<std::string, std::string>;

// The table has no lock: every reader and writer runs on the main thread.
// Debug builds check it; the first thread to reach the run loop is the main
// one, by the loop's own rule.
OptionMap& options()
{
    static OptionMap map = [] {
        OptionMap m;
        m.max_load_factor(1.0f);
        return m;
    }();
#ifndef NDEBUG
    platform::RunLoop::main();
    assert(platform::isMainThread() && "runtime options are main-thread only");
#endif
    return map;
}

const std::string* findOption(const std::string& key)
{
    OptionMap& map = options();
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

bool equalsIgnoringAsciiCase(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; i < text.size() && word[i]; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return i == text.size() && !word[i];
}

} // namespace

std::optional<std::string> getOptionString(const std::string& key)
{
    if (const std::string* value = findOption(key))
        return *value;
    return std::nullopt;
}

std::string getOptionString(const std::string& key, const std::string& defaultValue)
{
    const std::string* value = findOption(key);
    return value ? *value : defaultValue;
}

std::int32_t getOptionInt(const std::string& key, std::int32_t defaultValue)
{
    const std::string* value = findOption(key);
    if (!value)
        return defaultValue;
    // strtol rather than atoi: a long digit string saturates instead of
    // overflowing, and the result is then clamped to 32 bits.
    long parsed = std::strtol(value->c_str(), nullptr, 10);
    if (parsed > INT32_MAX)
        return INT32_MAX;
    if (parsed < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(parsed);
}

bool getOptionBool(const std::string& key, bool defaultValue)
{
    const std::string* value = findOption(key);
    if (!value)
        return defaultValue;
    return optionTextIsTrue(*value);
}

bool optionTextIsTrue(const std::string& value)
{
    return value == "1" || equalsIgnoringAsciiCase(value, "YES") || equalsIgnoringAsciiCase(value, "TRUE");
}

std::string& optionValueRef(const std::string& key)
{
    return options()[key];
}

void setOptionValue(const std::string& key, const std::string& value)
{
    optionValueRef(key) = value;
}

void clearOptions()
{
    options().clear();
}

bool isSecretOption(const std::string& key)
{
    return key == "encKey";
}

} // namespace ostrel
