#pragma once

// Stands in for a push button: a title, title colour and font per control
// state, and the actions run on touch-up-inside. A tap from the test driver is
// what a person's finger lifting inside the button does.

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrel::platform {

class RunLoopTimer;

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
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    State state() const { return !m_enabled ? State::Disabled : m_selected ? State::Selected : State::Normal; }

    // Images beside the title and behind the whole button; a state without its own shows the
    // normal one.
    void setImage(std::shared_ptr<Image> image, State state = State::Normal) { m_images[state] = std::move(image); }
    std::shared_ptr<Image> imageForState(State state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, State state = State::Normal)
    {
        m_backgroundImages[state] = std::move(image);
    }
    std::shared_ptr<Image> backgroundImageForState(State state) const;
    // The size of the image view: the current image's size in points, zero without one.
    Size imageViewSize() const;
    // The title's size on one line in the title font: the title label's intrinsic size.
    Size titleIntrinsicSize() const;

    EdgeInsets titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets) { m_titleEdgeInsets = insets; }
    EdgeInsets imageEdgeInsets() const { return m_imageEdgeInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets) { m_imageEdgeInsets = insets; }

    void addTouchUpInside(std::function<void()> action) { m_actions.push_back(std::move(action)); }
    // A press that needs no touch (a finger lifting inside, or the scripted person): runs the
    // actions; false when the button is disabled or not shown.
    bool press();

    std::string displayedText() const override { return titleForState(state()); }

    // A control keeps the finger to itself; lifting it inside the button, or within 70 points
    // of its edges as on the phone, runs the touch-up-inside actions of an enabled button.
    void touchesBegan(const Touch&) override { }
    void touchesMoved(const Touch&) override { }
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch&) override { }

private:
    // The touch-up-inside actions, in the order they were added.
    void runActions();

    std::map<State, std::string> m_titles;
    std::map<State, Color> m_titleColors;
    Font m_titleFont = Font::systemFontOfSize(15);
    bool m_enabled = true;
    std::vector<std::function<void()>> m_actions;
    bool m_selected = false;
    std::map<State, std::shared_ptr<Image>> m_images;
    std::map<State, std::shared_ptr<Image>> m_backgroundImages;
    EdgeInsets m_titleEdgeInsets;
    EdgeInsets m_imageEdgeInsets;
    friend class CountDown;
    std::weak_ptr<RunLoopTimer> m_countDown;
};

} // namespace ostrel::platform
