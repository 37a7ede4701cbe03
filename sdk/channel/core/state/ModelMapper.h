#pragma once

// The model mapper: a reply dictionary read into a record of texts by the model's property
// names, with the model's key renames (property <- reply key). Numbers are written as their
// text, true and false as "1" and "0"; nested values and null are left out.

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace ostrel::channel {

using ModelRecord = std::map<std::string, std::string>;
using KeyRenames = std::map<std::string, std::string>;

ModelRecord mapModel(const rapidjson::Value& dictionary, const KeyRenames& renames = {});
// One record per dictionary of the array; anything else in it is skipped.
std::vector<ModelRecord> mapModels(const rapidjson::Value& array, const KeyRenames& renames = {});
// A text read as a boolean the way the SDK's texts are: after blanks, a sign and zeros, a
// digit 1 to 9, or Y, y, T or t.
bool textBoolValue(const std::string& text);

} // namespace ostrel::channel
