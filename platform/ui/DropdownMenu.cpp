/*
 * Keeps a title label and a list of options that is filled from the data source on opening and
 * emptied on closing.
 */
#include "platform/ui/DropdownMenu.h"

namespace ostrel::platform {

DropdownMenu::DropdownMenu(const Rect& frame)
    : View(frame)
    , m_titleLabel(std::make_shared<Label>(Rect {0, 0, frame.width(), frame.height()}))
{
    addSubview(m_titleLabel);
}

void DropdownMenu::toggle()
{
    if (m_open) {
        close();
        return;
    }
    m_options.clear();
    const int count = m_dataSource ? m_dataSource->numberOfOptionsInDropdownMenu(*this) : 0;
    for (int index = 0; index < count; ++index)
        m_options.push_back({m_dataSource->titleForOption(*this, index), m_dataSource->heightForOption(*this, index)});
    m_open = true;
}

void DropdownMenu::close()
{
    m_open = false;
    m_options.clear();
}

bool DropdownMenu::selectOptionForTesting(int index)
{
    if (!m_open)
        toggle();
    if (index < 0 || index >= static_cast<int>(m_options.size()))
        return false;
    // The title is taken from the option before close() empties the list. The delegate is called
    // last, so it finds the menu closed and may replace the title.
    setTitle(m_options[static_cast<std::size_t>(index)].title);
    close();
    if (m_delegate)
        m_delegate->dropdownMenuDidSelectOption(*this, index);
    return true;
}

} // namespace ostrel::platform
