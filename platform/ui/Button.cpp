/*
 * Looks up what a button shows for a state and runs its actions. Titles, colours and images fall
 * back to the entry for Normal, and the sizes are measured for the state the button is in now. A
 * lifted finger and press() both end in runActions, each after its own checks: touchesEnded tests
 * the distance, press tests that the button is shown.
 */
#include "platform/ui/Button.h"

#include "platform/text/TextLayout.h"
#include "platform/ui/Touch.h"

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

namespace {

std::shared_ptr<Image> forState(const std::map<Button::State, std::shared_ptr<Image>>& images, Button::State state)
{
    auto found = images.find(state);
    // A null image also falls back, unlike a title, where an empty string set for a state is kept.
    if (found == images.end() || !found->second)
        found = images.find(Button::State::Normal);
    return found == images.end() ? nullptr : found->second;
}

} // namespace

std::shared_ptr<Image> Button::imageForState(State state) const
{
    return forState(m_images, state);
}

std::shared_ptr<Image> Button::backgroundImageForState(State state) const
{
    return forState(m_backgroundImages, state);
}

Size Button::imageViewSize() const
{
    auto image = imageForState(state());
    return image ? image->pointSize() : Size {};
}

Size Button::titleIntrinsicSize() const
{
    return TextLayout::measure(titleForState(state()), m_titleFont.pointSize, {}, 1);
}

void Button::touchesEnded(const Touch& touch)
{
    constexpr double slack = 70;
    Point at = touch.locationInView(this);
    Rect b = bounds();
    // The limits themselves still count: with bounds from 0 to 100 across, a lift at x 170 runs
    // the actions and one at 171 does not.
    if (!m_enabled || at.x < b.x() - slack || at.x > b.maxX() + slack || at.y < b.y() - slack
        || at.y > b.maxY() + slack)
        return;
    runActions();
}

bool Button::press()
{
    if (!m_enabled || !isShown())
        return false;
    runActions();
    return true;
}

void Button::runActions()
{
    // A copy: an action may add actions or take the button down.
    auto actions = m_actions;
    // Keeps the button alive through the loop; lock gives null instead of throwing when no
    // shared_ptr owns it.
    auto keep = weak_from_this().lock();
    for (const auto& action : actions)
        action();
}

} // namespace ostrel::platform
