/*
 * Builds an input bar from a text box and two buttons, adding an emoji keyboard on first use. The
 * send button and the return key both end in send(), which leaves reading and clearing the text to
 * the delegate. Opening or closing the keyboard changes the bar's height, after which the children
 * are laid out again.
 */
#include "platform/ui/EmojiInputView.h"

#include <algorithm>

namespace ostrel::platform {

namespace {

// The text box of the bar: the return key sends instead of breaking the line.
class EmojiTextView : public TextView {
public:
    // The bar owns this text box, so a strong pointer back would keep both alive forever.
    explicit EmojiTextView(std::weak_ptr<EmojiInputView> bar)
        : m_bar(std::move(bar))
    {
        setReturnKeyType(ReturnSend);
    }
    void pressReturn() override
    {
        if (std::shared_ptr<EmojiInputView> bar = m_bar.lock())
            bar->send();
    }

private:
    std::weak_ptr<EmojiInputView> m_bar;
};

constexpr int kColumns = 8;
constexpr double kEmojiSide = 36;

} // namespace

std::shared_ptr<EmojiInputView> EmojiInputView::create(const Rect& frame)
{
    // The constructor is private, which rules out make_shared. build() has to wait until a
    // shared_ptr owns the view, because it calls shared_from_this().
    std::shared_ptr<EmojiInputView> view(new EmojiInputView(frame));
    view->build();
    return view;
}

EmojiInputView::EmojiInputView(const Rect& frame)
    : View(frame)
{
    setBackgroundColor({0.96f, 0.96f, 0.96f, 1});
}

void EmojiInputView::build()
{
    std::weak_ptr<EmojiInputView> weak = std::static_pointer_cast<EmojiInputView>(shared_from_this());
    m_textView = std::make_shared<EmojiTextView>(weak);
    m_textView->setFont(Font::systemFontOfSize(15));
    m_textView->setBackgroundColor(Color::whiteColor());
    addSubview(m_textView);

    m_emojiButton = std::make_shared<Button>();
    m_emojiButton->setTitle("☺");
    m_emojiButton->addTouchUpInside([weak] {
        if (auto bar = weak.lock())
            bar->toggleEmojiKeyboard();
    });
    addSubview(m_emojiButton);

    m_sendButton = std::make_shared<Button>();
    m_sendButton->setTitle("发送");
    m_sendButton->addTouchUpInside([weak] {
        if (auto bar = weak.lock())
            bar->send();
    });
    addSubview(m_sendButton);
    setNeedsLayout();
}

double EmojiInputView::heightThatFits() const
{
    return kBarHeight + (isEmojiKeyboardShown() ? kKeyboardHeight : 0);
}

std::string EmojiInputView::plainText() const
{
    return m_textView->text();
}

void EmojiInputView::clearText()
{
    m_textView->setText({});
}

void EmojiInputView::toggleEmojiKeyboard()
{
    // Later toggles just hide or show the keyboard already built.
    if (m_keyboard) {
        m_keyboard->setHidden(!m_keyboard->isHidden());
        fitHeight();
        return;
    }
    // The keyboard keeps the items it was built with, whatever the owner sets later.
    m_keyboardEmojis = m_emojis;
    m_keyboard = std::make_shared<View>();
    std::weak_ptr<EmojiInputView> weak = std::static_pointer_cast<EmojiInputView>(shared_from_this());
    for (std::size_t i = 0; i < m_keyboardEmojis.size(); ++i) {
        // Places buttons row by row, eight to a row, inset by 8. Index 10 is column 2, row 1, so
        // it sits at x 80, y 44.
        auto button = std::make_shared<Button>(Rect {static_cast<double>(i % kColumns) * kEmojiSide + 8,
                                                     static_cast<double>(i / kColumns) * kEmojiSide + 8, kEmojiSide,
                                                     kEmojiSide});
        button->setTitle(m_keyboardEmojis[i].displayString);
        button->setTag(kFirstEmojiTag + static_cast<int>(i));
        // The button remembers its index, not the item, so it relies on m_keyboardEmojis staying
        // as it was when the keyboard was built.
        button->addTouchUpInside([weak, i] {
            if (auto bar = weak.lock())
                bar->insertEmoji(i);
        });
        m_keyboard->addSubview(button);
    }
    addSubview(m_keyboard);
    fitHeight();
}

void EmojiInputView::fitHeight()
{
    // The bar grows and shrinks upwards, so its bottom stays where its owner put it.
    const Rect now = frame();
    // A bar at y 600 with height 50 ends at 650; opening the keyboard makes it 266 high and moves
    // it to y 384, with the same bottom.
    const double height = heightThatFits();
    if (now.height() != height)
        setFrame({now.x(), now.maxY() - height, now.width(), height});
    layoutSubviews();
}

void EmojiInputView::insertEmoji(std::size_t index)
{
    if (index < m_keyboardEmojis.size())
        m_textView->setText(m_textView->text() + m_keyboardEmojis[index].displayString);
}

void EmojiInputView::send()
{
    if (m_delegate)
        m_delegate->emojiInputViewDidSend(*this);
}

void EmojiInputView::layoutSubviews()
{
    const double width = frame().width();
    // The 120 taken off leaves room for both buttons and the gaps. At width 320 the text box spans
    // 10 to 210, the emoji button 215 to 245 and the send button 255 to 310. Below width 120 the
    // box stays at zero instead of going negative.
    m_textView->setFrame({10, 7, std::max(0.0, width - 120), kBarHeight - 14});
    m_emojiButton->setFrame({width - 105, 10, 30, 30});
    m_sendButton->setFrame({width - 65, 8, 55, 34});
    if (m_keyboard)
        m_keyboard->setFrame({0, kBarHeight, width, kKeyboardHeight});
}

} // namespace ostrel::platform
