#include "sdk/channel/core/ui/ReadableDescription.h"

namespace ostrel::channel {

namespace {

// Searched from the end, the last "," is always the last entry's own; an empty collection has none.
std::string dropLastComma(std::string text)
{
    std::size_t comma = text.rfind(',');
    if (comma != std::string::npos)
        text.erase(comma, 1);
    return text;
}

} // namespace

std::string readableDescription(const Value& value)
{
    if (const Value::Dictionary* dictionary = value.asDictionary()) {
        std::string text = "{\n";
        for (const auto& [key, item] : *dictionary)
            text += "\t" + key + " : " + readableDescription(item) + ",\n";
        text += "}";
        return dropLastComma(std::move(text));
    }
    if (const Value::Array* array = value.asArray()) {
        std::string text = "[\n";
        for (const Value& element : *array)
            text += "\t" + readableDescription(element) + ",\n";
        text += "]";
        return dropLastComma(std::move(text));
    }
    // Texts, numbers and booleans as "%@" shows them; null (and nil) as "<null>".
    if (value.isString() || value.isNumber())
        return value.description();
    return "<null>";
}

} // namespace ostrel::channel
