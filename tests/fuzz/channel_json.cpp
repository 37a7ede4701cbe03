// Fuzz target: a reply of the channel operator as its body codec hands it on: the JSON text
// read into a Value, every reader of the value used, and the value written back as JSON, which
// reads back as the same value. The seeds in corpus/channel_json are the stand-in operator's
// replies.

#include "sdk/channel/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void readAll(const ostrel::channel::Value& value, int depth)
{
    (void)value.string();
    (void)value.intValue();
    (void)value.integerValue();
    (void)value.doubleValue();
    (void)value.boolValue();
    (void)value.description();
    (void)ostrel::channel::optionalText(value);
    (void)ostrel::channel::descriptionOrEmpty(value);
    if (depth > 8)
        return;
    if (const auto* array = value.asArray()) {
        for (const auto& item : *array)
            readAll(item, depth + 1);
    }
    if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, item] : *dictionary) {
            (void)ostrel::channel::utf16Length(key);
            readAll(item, depth + 1);
        }
        (void)value["code"];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    std::optional<ostrel::channel::Value> value
        = ostrel::channel::Value::fromJson(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value)
        return 0;
    readAll(*value, 0);
    std::optional<std::string> json = value->toJson();
    if (!json)
        return 0;
    std::optional<ostrel::channel::Value> again = ostrel::channel::Value::fromJson(*json);
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
