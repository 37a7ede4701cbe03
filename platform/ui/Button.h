#pragma once

// Stands in for a push button: a title, title colour and font per control
// state, and the actions run on touch-up-inside. A tap from the test driver is
// what a person's finger lifting inside the button does.

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrel::platform {

class Button : public View {
public:
    enum class State { Normal, Highlighted, Disabled, Selected };

    explicit Button(const Rect& frame = {});

    // A state without its own title or colour shows the normal one.
    void setTitle(const std::string& title, State state = State::Normal) { m_titles[state] = title; }
    std::string titleForState(State state) const;
    void setTitleColor(const Color& color, State state = State::Normal) { m_titleColors[state] = color; }
    Color titleColorForState(State state) const;
    Font titleFont() const { return m_titleFont; }
    void setTitleFont(const Font& font) { m_titleFont = font; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    State state() const { return m_enabled ? State::Normal : State::Disabled; }

    void addTouchUpInside(std::function<void()> action) { m_actions.push_back(std::move(action)); }
    // Runs the actions; false when the button is disabled or not shown.
    bool tapForTesting();

    std::string displayedText() const override { return titleForState(state()); }

private:
    std::map<State, std::string> m_titles;
    std::map<State, Color> m_titleColors;
    Font m_titleFont = Font::systemFontOfSize(15);
    bool m_enabled = true;
    std::vector<std::function<void()>> m_actions;
};

} // namespace ostrel::platform
