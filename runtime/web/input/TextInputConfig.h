#pragma once

// The options of one showing of the keyboard bar, read leniently from the JSON
// text script gives to "show" with kind 3: a member that is missing or of an
// unexpected type keeps its default, and a text that is not a JSON object gives
// every default. Only a missing or empty text is refused.

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

struct TextInputConfig {
    enum ConfirmType : std::int32_t { Done = 0, Next = 1, Search = 2, Go = 3, Send = 4 };

    std::string defaultValue;
    std::int32_t confirmType = Done;
    // In UTF-16 units; 0 or less: no limit.
    std::int32_t maxLength = -1;
    // Confirming does not end editing.
    bool confirmHold = false;
    // A growing multi-line text view with a send button instead of the one-line field.
    bool multiple = false;

    static std::optional<TextInputConfig> parse(const std::string& json);
};

} // namespace ostrel
