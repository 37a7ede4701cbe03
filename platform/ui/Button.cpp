#include "platform/ui/Button.h"

#include "platform/ui/TestDriver.h"

namespace ostrel::platform {

Button::Button(const Rect& frame)
    : View(frame)
{
}

std::string Button::titleForState(State state) const
{
    auto found = m_titles.find(state);
    if (found == m_titles.end())
        found = m_titles.find(State::Normal);
    return found == m_titles.end() ? std::string() : found->second;
}

Color Button::titleColorForState(State state) const
{
    auto found = m_titleColors.find(state);
    if (found == m_titleColors.end())
        found = m_titleColors.find(State::Normal);
    return found == m_titleColors.end() ? Color::whiteColor() : found->second;
}

bool Button::tapForTesting()
{
    if (!m_enabled || !TestDriver::isShown(*this))
        return false;
    // A copy: an action may add actions or take the button down.
    auto actions = m_actions;
    auto keep = weak_from_this().lock();
    for (const auto& action : actions)
        action();
    return true;
}

} // namespace ostrel::platform
