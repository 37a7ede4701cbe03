#pragma once

// A segmented strip: equal-width buttons (tag 1000 + index) separated by thin lines, the
// chosen one in the selected colours. No screen of the SDK shows one; it is a ready piece.

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class CVTab;

class CVTabDelegate {
public:
    virtual ~CVTabDelegate() = default;
    virtual void tabDidSelectedItemNumber(CVTab& tab, int index) = 0;
};

class CVTab : public platform::View {
public:
    static constexpr int kFirstItemTag = 1000;

    CVTab(const platform::Rect& frame, double lineWidth, const platform::Color& lineColor);

    void setItemsWithTitle(const std::vector<std::string>& titles, const platform::Color& normalItemColor,
                           const platform::Color& selectItemColor, const platform::Color& normalTitleColor,
                           const platform::Color& selectTitleColor, double titleTextSize, int selectItemNumber);
    // A tap on an item: recolours, then tells the delegate.
    void clickedButton(platform::Button& button);
    // Recolours as if the item had been tapped, without telling the delegate.
    void setTabStateIndex(unsigned index);

    // Not kept alive by the strip.
    void setDelegate(std::weak_ptr<CVTabDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    void recolour(int chosenTag);

    double m_lineWidth;
    platform::Color m_lineColor;
    platform::Color m_normalItemColor;
    platform::Color m_selectItemColor;
    platform::Color m_normalTitleColor;
    platform::Color m_selectTitleColor;
    std::weak_ptr<CVTabDelegate> m_delegate;
};

} // namespace ostrel::channel
