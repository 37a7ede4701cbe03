#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The runtime options: one process-wide table of named text values that the
// host fills before start. Each start reads it once into RuntimeOptions
// (RuntimeOptions.h), which is handed to the classes that need a value; the
// page reads any value by name. Numbers and flags are stored as text and
// interpreted by the getter. Main thread only.
//
// Values are never logged: the table carries secrets such as "encKey".
namespace ostrel {

// The stored value, or none when the key is absent.
std::optional<std::string> getOptionString(const std::string& key);
// The stored value (an empty one included), or the default when absent.
std::string getOptionString(const std::string& key, const std::string& defaultValue);
// Leading white space, optional sign and decimal digits, the rest ignored;
// no digits give 0 and out-of-range values clamp to the int32 range.
std::int32_t getOptionInt(const std::string& key, std::int32_t defaultValue);
// True for "YES" or "TRUE" in any letter case and for exactly "1".
bool getOptionBool(const std::string& key, bool defaultValue);
// The same reading of a value not (yet) in the table.
bool optionTextIsTrue(const std::string& value);
// The stored value; an absent key is first stored with an empty value.
// The reference stays valid until the key is cleared.
std::string& optionValueRef(const std::string& key);
void setOptionValue(const std::string& key, const std::string& value);
// Empties the table (player destruction).
void clearOptions();

// Keys whose values must never be logged, shown or handed to page script.
bool isSecretOption(const std::string& key);

} // namespace ostrel
