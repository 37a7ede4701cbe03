#pragma once

// Stands in for the pull-to-refresh views a list attaches to its table: a pull-down header
// that runs its refresh action when a person pulls the list down, and an automatic footer
// that runs its load action when the list is scrolled to its end. Each shows a state text;
// the footer's texts are settable per state. Nothing animates headless: beginning and ending
// a refresh change the state at once. Attached through TableView::setRefreshHeader and
// setRefreshFooter; the test driver pulls and scrolls. Main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ostrel::platform {

class RefreshHeader : public View {
public:
    using Action = std::function<void()>;

    explicit RefreshHeader(Action action);

    // Enters the refreshing state and runs the action; nothing while already refreshing.
    void beginRefreshing();
    void endRefreshing();
    bool isRefreshing() const { return m_refreshing; }

    bool isStateLabelHidden() const { return m_stateLabel->isHidden(); }
    void setStateLabelHidden(bool hidden) { m_stateLabel->setHidden(hidden); }

    std::string displayedText() const override;

private:
    void showState();

    Action m_action;
    bool m_refreshing = false;
    std::shared_ptr<Label> m_stateLabel;
};

class RefreshFooter : public View {
public:
    using Action = std::function<void()>;
    enum class State { Idle, Refreshing, NoMoreData };

    explicit RefreshFooter(Action action);

    // Enters the refreshing state and runs the action; only from the idle state, so a footer
    // that is loading or has nothing more to load does not fire again.
    bool beginRefreshing();
    // Back to idle from refreshing; a footer with nothing more to load stays so.
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    // Back to idle: loading can go on.
    void resetNoMoreData();
    State state() const { return m_state; }
    bool isRefreshing() const { return m_state == State::Refreshing; }

    void setTitle(const std::string& title, State state);
    std::string title(State state) const;

    // The text of the current state.
    std::string displayedText() const override { return m_stateLabel->text(); }

private:
    void setState(State state);

    Action m_action;
    State m_state = State::Idle;
    std::map<State, std::string> m_titles;
    std::shared_ptr<Label> m_stateLabel;
};

} // namespace ostrel::platform
