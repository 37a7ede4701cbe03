#pragma once

// The emoji of the comment inputs: 37 faces kept as the escape texts of their UTF-16
// surrogate pairs ("\uD83D\uDE20"), and the input bar's items made from them, each showing
// the decoded character. One instance for the process, made once.

#include "platform/ui/EmojiInputView.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::channel {

class CVStickerDataManager {
public:
    static CVStickerDataManager& sharedInstance();

    // The 37 escape texts, in the keyboard's order.
    const std::vector<std::string>& dataSource();
    const std::vector<platform::EmojiItem>& allEmojis() const { return m_allEmojis; }

    // The text with its \uXXXX escapes read as UTF-16 code units, written as UTF-8. A pair
    // of surrogates makes one character; an escape without four hex digits and a surrogate
    // without its partner are left out; other characters pass as they are.
    static std::string decodeEscapes(std::string_view text);

private:
    CVStickerDataManager();
    void initEmojis();

    std::vector<std::string> m_dataSource;
    std::vector<platform::EmojiItem> m_allEmojis;
};

} // namespace ostrel::channel
