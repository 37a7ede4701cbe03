// Fuzz target: a reply of the channel operator as its body codec hands it on: the JSON text
// read into a Value, every reader of the value used, and the value written back as JSON, which
// reads back as the same value (reals within a rounding step). A text that RapidJSON itself
// takes and that nests no deeper than a value may sit must be taken too. The seeds in corpus/channel_json are the
// stand-in operator's replies.

#include "sdk/channel/core/state/Value.h"
#include "tests/fuzz/JsonDepth.h"

#include <algorithm>
#include <cmath>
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

// RapidJSON's default reading of a long decimal may miss the nearest double by its last bit, so
// a real written and read again is near itself rather than equal.
bool same(const ostrel::channel::Value& a, const ostrel::channel::Value& b)
{
    using Type = ostrel::channel::Value::Type;
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::Real: {
        double x = a.doubleValue();
        double y = b.doubleValue();
        return x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
    }
    case Type::Array: {
        const auto& left = *a.asArray();
        const auto& right = *b.asArray();
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!same(left[i], right[i]))
                return false;
        }
        return true;
    }
    case Type::Dictionary: {
        const auto& left = *a.asDictionary();
        const auto& right = *b.asDictionary();
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left[i].first != right[i].first || !same(left[i].second, right[i].second))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    std::optional<ostrel::channel::Value> value =
        ostrel::channel::Value::fromJson(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value) {
        // A value sits in at most 256 arrays and objects.
        std::optional<unsigned> depth = ostrel::fuzz::rapidJsonDepth(
            std::string_view(reinterpret_cast<const char*>(data), size));
        if (depth && *depth <= 256)
            std::abort();
        return 0;
    }
    readAll(*value, 0);
    std::optional<std::string> json = value->toJson();
    if (!json)
        return 0;
    std::optional<ostrel::channel::Value> again = ostrel::channel::Value::fromJson(*json);
    if (!again || !same(*again, *value))
        std::abort();
    return 0;
}
