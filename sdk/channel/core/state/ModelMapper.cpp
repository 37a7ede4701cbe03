/*
 * Flattens JSON objects into maps of texts. mapModels() runs mapModel() on each object of an
 * array, and mapModel() turns each member into text and files it under its property name. Input of
 * the wrong JSON type gives an empty result, not an error.
 */
#include "sdk/channel/core/state/ModelMapper.h"

#include <charconv>

namespace ostrel::channel {

namespace {

bool text(const rapidjson::Value& value, std::string& out)
{
    if (value.IsString()) {
        out.assign(value.GetString(), value.GetStringLength());
        return true;
    }
    // Integers are tried before the general number case, because a double cannot hold every
    // integer above 2^53 and long ids would lose digits.
    if (value.IsInt64()) {
        out = std::to_string(value.GetInt64());
        return true;
    }
    if (value.IsUint64()) {
        out = std::to_string(value.GetUint64());
        return true;
    }
    if (value.IsNumber()) {
        char buffer[32];
        // Writes the shortest text that reads back as the same double, so 1.50 becomes "1.5"; 32
        // characters are enough for that form.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.GetDouble());
        out.assign(buffer, result.ptr);
        return true;
    }
    if (value.IsBool()) {
        out = value.GetBool() ? "1" : "0";
        return true;
    }
    return false;
}

} // namespace

ModelRecord mapModel(const rapidjson::Value& dictionary, const KeyRenames& renames)
{
    ModelRecord record;
    if (!dictionary.IsObject())
        return record;
    // The renames run from property to key, so they are turned round for lookup by key. If two
    // properties name the same key, the later one in map order wins.
    std::map<std::string, std::string> propertyOfKey;
    for (const auto& [property, key] : renames)
        propertyOfKey[key] = property;
    for (auto it = dictionary.MemberBegin(); it != dictionary.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        auto renamed = propertyOfKey.find(key);
        std::string value;
        // A key without a rename keeps its own name. When two members land on one property the
        // later text wins, while a null or nested value leaves the earlier one in place.
        if (text(it->value, value))
            record[renamed == propertyOfKey.end() ? key : renamed->second] = value;
    }
    return record;
}

std::vector<ModelRecord> mapModels(const rapidjson::Value& array, const KeyRenames& renames)
{
    std::vector<ModelRecord> records;
    if (!array.IsArray())
        return records;
    for (const auto& element : array.GetArray()) {
        if (element.IsObject())
            records.push_back(mapModel(element, renames));
    }
    return records;
}

bool textBoolValue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    // Texts of nothing but blanks, a sign and zeros end here, as "000" does. "-007" goes on to 7
    // and is true, while "0.5" stops at the point and is false.
    if (i >= text.size())
        return false;
    const char c = text[i];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

} // namespace ostrel::channel
