#pragma once

// Stands in for the emoji input bar of the comment pages: a text box, a button that opens
// a keyboard of emoji and a send button. The emoji keyboard is built on its first opening
// from a copy of the items the owner gave; tapping an item puts its display string (the
// character itself) at the end of the text. Send (the button or the return key) tells the
// delegate, which takes the plain text and clears it. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class EmojiInputView;

// One emoji of the keyboard: the text it stands for and the string it shows and inserts.
struct EmojiItem {
    std::string text;
    std::string displayString;
    friend bool operator==(const EmojiItem&, const EmojiItem&) = default;
};

class EmojiInputViewDelegate {
public:
    virtual ~EmojiInputViewDelegate() = default;
    virtual void emojiInputViewDidSend(EmojiInputView& inputView) = 0;
};

class EmojiInputView : public View {
public:
    // The bar's own height, and the emoji keyboard's below it while it is open.
    static constexpr double kBarHeight = 50;
    static constexpr double kKeyboardHeight = 216;
    // The tag of the first emoji button; the others follow in order.
    static constexpr int kFirstEmojiTag = 1000;

    static std::shared_ptr<EmojiInputView> create(const Rect& frame = {});

    EmojiInputViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(EmojiInputViewDelegate* delegate) { m_delegate = delegate; }

    // The items the keyboard shows; a keyboard already built keeps the copy it took.
    void setEmojis(std::vector<EmojiItem> items) { m_emojis = std::move(items); }

    // The height the bar needs now: the bar, plus the keyboard while it is open. Opening and
    // closing the keyboard resizes the bar to it, keeping the bar's bottom edge in place.
    double heightThatFits() const;
    // The typed text as it is, emoji included as characters, no markup.
    std::string plainText() const;
    void clearText();

    std::shared_ptr<TextView> textView() const { return m_textView; }
    std::shared_ptr<Button> emojiButton() const { return m_emojiButton; }
    std::shared_ptr<Button> sendButton() const { return m_sendButton; }
    // Null until the emoji keyboard is first opened.
    std::shared_ptr<View> emojiKeyboard() const { return m_keyboard; }
    bool isEmojiKeyboardShown() const { return m_keyboard && !m_keyboard->isHidden(); }
    // The items the built keyboard shows.
    const std::vector<EmojiItem>& keyboardEmojis() const { return m_keyboardEmojis; }

    void toggleEmojiKeyboard();
    void send();

    void layoutSubviews() override;

private:
    explicit EmojiInputView(const Rect& frame);
    void build();
    void insertEmoji(std::size_t index);
    void fitHeight();

    EmojiInputViewDelegate* m_delegate = nullptr;
    std::vector<EmojiItem> m_emojis;
    std::vector<EmojiItem> m_keyboardEmojis;
    std::shared_ptr<TextView> m_textView;
    std::shared_ptr<Button> m_emojiButton;
    std::shared_ptr<Button> m_sendButton;
    std::shared_ptr<View> m_keyboard;
};

} // namespace ostrel::platform
