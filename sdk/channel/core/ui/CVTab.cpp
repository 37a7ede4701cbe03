/*
 * Builds a row of buttons with divider lines over it and keeps the selection purely in their
 * colours. A tap goes through clickedButton, which recolours and then reports to the delegate;
 * setTabStateIndex shares the recolouring but reports nothing. Tags tie the parts together: they
 * turn a button into its index and tell items from dividers.
 */
#include "sdk/channel/core/ui/CVTab.h"

namespace ostrel::channel {

CVTab::CVTab(const platform::Rect& frame, double lineWidth, const platform::Color& lineColor)
    : View(frame)
    , m_lineWidth(lineWidth)
    , m_lineColor(lineColor)
{
    layer().masksToBounds = true;
    layer().borderWidth = lineWidth;
    layer().borderColor = lineColor;
}

void CVTab::setItemsWithTitle(const std::vector<std::string>& titles, const platform::Color& normalItemColor,
                              const platform::Color& selectItemColor, const platform::Color& normalTitleColor,
                              const platform::Color& selectTitleColor, double titleTextSize, int selectItemNumber)
{
    m_normalItemColor = normalItemColor;
    m_selectItemColor = selectItemColor;
    m_normalTitleColor = normalTitleColor;
    m_selectTitleColor = selectTitleColor;
    const int n = static_cast<int>(titles.size());
    // Returning here also avoids dividing the width by zero.
    if (n == 0)
        return;
    const double w = bounds().width() / n;
    const double h = bounds().height();
    for (int i = 0; i < n; ++i) {
        auto button = std::make_shared<platform::Button>(platform::Rect {i * w, 0, w, h});
        button->setTitle(titles[static_cast<std::size_t>(i)]);
        button->setTitleFont(platform::Font::systemFontOfSize(titleTextSize));
        button->setTag(kFirstItemTag + i);
        // A number outside the titles, such as -1, leaves every item in the normal colours.
        const bool chosen = i == selectItemNumber;
        button->setTitleColor(chosen ? selectTitleColor : normalTitleColor);
        button->setBackgroundColor(chosen ? selectItemColor : normalItemColor);
        // The button stores this handler and the strip owns the button, so strong captures of
        // either would form a cycle.
        std::weak_ptr<View> weakSelf = weak_from_this();
        std::weak_ptr<platform::Button> weakButton = button;
        button->addTouchUpInside([weakSelf, weakButton] {
            auto self = std::static_pointer_cast<CVTab>(weakSelf.lock());
            auto tapped = weakButton.lock();
            if (self && tapped)
                self->clickedButton(*tapped);
        });
        addSubview(button);
    }
    for (int k = 1; k < n; ++k) {
        // Centred on the boundary between two items: three items in 300 with a line width of 1 put
        // lines at 99.5 and 199.5.
        auto line = std::make_shared<View>(platform::Rect {k * w - m_lineWidth / 2, 0, m_lineWidth, h});
        line->setBackgroundColor(m_lineColor);
        addSubview(line);
    }
}

void CVTab::recolour(int chosenTag)
{
    for (const auto& subview : subviews()) {
        // Dividers are given no item tag, and this test keeps them in the line colour.
        if (subview->tag() < kFirstItemTag)
            continue;
        const bool chosen = subview->tag() == chosenTag;
        if (auto button = std::dynamic_pointer_cast<platform::Button>(subview))
            button->setTitleColor(chosen ? m_selectTitleColor : m_normalTitleColor);
        subview->setBackgroundColor(chosen ? m_selectItemColor : m_normalItemColor);
    }
}

void CVTab::clickedButton(platform::Button& button)
{
    // Recolouring comes first, so a delegate that calls setTabStateIndex in its answer has the
    // last word.
    recolour(button.tag());
    if (auto delegate = m_delegate.lock())
        delegate->tabDidSelectedItemNumber(*this, button.tag() - kFirstItemTag);
}

void CVTab::setTabStateIndex(unsigned index)
{
    // Index 2 looks for tag 1002; an index past the last item leaves none chosen.
    recolour(kFirstItemTag + static_cast<int>(index));
}

} // namespace ostrel::channel
