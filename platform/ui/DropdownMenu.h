#pragma once

// Stands in for a dropdown menu: a title with a rotating arrow that, tapped, opens a list of
// options below it. A data source (not owned) answers the option count, each option's height
// and title; a delegate (not owned) hears the option a person picks. Picking closes the list
// and the title keeps what the owner set (owners set it themselves). The test driver opens the
// menu and picks options. Main thread only.

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class DropdownMenu;

class DropdownMenuDataSource {
public:
    virtual ~DropdownMenuDataSource() = default;
    virtual int numberOfOptionsInDropdownMenu(DropdownMenu& menu) = 0;
    virtual double heightForOption(DropdownMenu&, int /*index*/) { return 30; }
    virtual std::string titleForOption(DropdownMenu& menu, int index) = 0;
};

class DropdownMenuDelegate {
public:
    virtual ~DropdownMenuDelegate() = default;
    virtual void dropdownMenuDidSelectOption(DropdownMenu& menu, int index) = 0;
};

class DropdownMenu : public View {
public:
    // One option row of the open list.
    struct Option {
        std::string title;
        double height = 0;
    };

    explicit DropdownMenu(const Rect& frame = {});

    void setDataSource(DropdownMenuDataSource* dataSource) { m_dataSource = dataSource; }
    void setDelegate(DropdownMenuDelegate* delegate) { m_delegate = delegate; }

    const std::string& title() const { return m_titleLabel->text(); }
    void setTitle(const std::string& title) { m_titleLabel->setText(title); }
    Font titleFont() const { return m_titleLabel->font(); }
    void setTitleFont(const Font& font, bool bold = false)
    {
        m_titleLabel->setFont(font);
        m_titleLabel->setBold(bold);
    }
    bool isTitleBold() const { return m_titleLabel->isBold(); }
    Color titleColor() const { return m_titleLabel->textColor(); }
    void setTitleColor(const Color& color) { m_titleLabel->setTextColor(color); }
    // Left 0, centre 1, right 2.
    int titleAlignment() const { return m_titleLabel->textAlignment(); }
    void setTitleAlignment(int alignment) { m_titleLabel->setTextAlignment(alignment); }
    EdgeInsets titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets) { m_titleEdgeInsets = insets; }

    // The arrow turns half a turn while the list is open.
    std::shared_ptr<Image> rotateIcon() const { return m_rotateIcon; }
    void setRotateIcon(std::shared_ptr<Image> icon) { m_rotateIcon = std::move(icon); }
    Size rotateIconSize() const { return m_rotateIconSize; }
    void setRotateIconSize(const Size& size) { m_rotateIconSize = size; }

    Font optionFont() const { return m_optionFont; }
    void setOptionFont(const Font& font) { m_optionFont = font; }
    Color optionTextColor() const { return m_optionTextColor; }
    void setOptionTextColor(const Color& color) { m_optionTextColor = color; }
    Color optionBackgroundColor() const { return m_optionBackgroundColor; }
    void setOptionBackgroundColor(const Color& color) { m_optionBackgroundColor = color; }
    Color optionSeparatorColor() const { return m_optionSeparatorColor; }
    void setOptionSeparatorColor(const Color& color) { m_optionSeparatorColor = color; }
    int optionTextAlignment() const { return m_optionTextAlignment; }
    void setOptionTextAlignment(int alignment) { m_optionTextAlignment = alignment; }
    Size optionIconSize() const { return m_optionIconSize; }
    void setOptionIconSize(const Size& size) { m_optionIconSize = size; }

    // Opens the list, asking the data source for the options afresh; closes an open one.
    void toggle();
    void close();
    bool isOpen() const { return m_open; }
    // The options of the open list; empty while closed.
    const std::vector<Option>& options() const { return m_options; }

    // A person picking the option of the open list (the menu is opened first when closed):
    // the list closes and the delegate hears of it. False for no such option.
    bool selectOptionForTesting(int index);

    std::string displayedText() const override { return title(); }

private:
    DropdownMenuDataSource* m_dataSource = nullptr;
    DropdownMenuDelegate* m_delegate = nullptr;
    std::shared_ptr<Label> m_titleLabel;
    EdgeInsets m_titleEdgeInsets;
    std::shared_ptr<Image> m_rotateIcon;
    Size m_rotateIconSize {15, 15};
    Font m_optionFont = Font::systemFontOfSize(14);
    Color m_optionTextColor = Color::blackColor();
    Color m_optionBackgroundColor = Color::whiteColor();
    Color m_optionSeparatorColor = Color::clearColor();
    int m_optionTextAlignment = 0;
    Size m_optionIconSize {0, 0};
    bool m_open = false;
    std::vector<Option> m_options;
};

} // namespace ostrel::platform
