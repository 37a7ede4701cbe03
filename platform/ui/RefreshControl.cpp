/*
 * Runs a list's refresh and load actions behind small state machines whose current state picks the
 * label's text. Beginning changes the state first and then calls the action; the owner later calls
 * one of the end methods, possibly from inside the action itself. The header knows only refreshing
 * or not, while the footer has a third state that blocks loading until it is reset.
 */
#include "platform/ui/RefreshControl.h"

namespace ostrel::platform {

namespace {

constexpr double kHeight = 54;
constexpr double kTextSize = 14;

std::shared_ptr<Label> makeStateLabel()
{
    auto label = std::make_shared<Label>(Rect {0, 0, 0, kHeight});
    label->setFontSize(kTextSize);
    label->setTextAlignment(1);
    label->setTextColor({0.4f, 0.4f, 0.4f, 1});
    return label;
}

} // namespace

// The negative y places the header directly above its parent's origin, out of sight until the list
// is pulled down.
RefreshHeader::RefreshHeader(Action action)
    : View({0, -kHeight, 0, kHeight})
    , m_action(std::move(action))
    , m_stateLabel(makeStateLabel())
{
    addSubview(m_stateLabel);
    showState();
}

void RefreshHeader::beginRefreshing()
{
    if (m_refreshing)
        return;
    // Set before the action runs, so a nested begin returns early and an endRefreshing called
    // inside the action is not overwritten.
    m_refreshing = true;
    showState();
    // The action may remove this header from its table; keep it alive until the call is over.
    auto self = shared_from_this();
    if (m_action)
        m_action();
}

void RefreshHeader::endRefreshing()
{
    m_refreshing = false;
    showState();
}

void RefreshHeader::showState()
{
    m_stateLabel->setText(m_refreshing ? "正在刷新数据中..." : "下拉可以刷新");
}

std::string RefreshHeader::displayedText() const
{
    return isStateLabelHidden() ? std::string() : m_stateLabel->text();
}

RefreshFooter::RefreshFooter(Action action)
    : View({0, 0, 0, kHeight})
    , m_action(std::move(action))
    , m_titles {{State::Idle, "点击或上拉加载更多"}, {State::Refreshing, "正在加载更多的数据..."}, {State::NoMoreData, "已经全部加载完毕"}}
    , m_stateLabel(makeStateLabel())
{
    addSubview(m_stateLabel);
    setState(State::Idle);
}

bool RefreshFooter::beginRefreshing()
{
    if (m_state != State::Idle)
        return false;
    setState(State::Refreshing);
    // Holds the footer through the action, which may drop the last other reference to it. This
    // needs the footer to be owned by a shared_ptr.
    auto self = shared_from_this();
    if (m_action)
        m_action();
    return true;
}

void RefreshFooter::endRefreshing()
{
    // The check keeps NoMoreData in place when the owner reports the end of the data and then also
    // ends the refresh.
    if (m_state == State::Refreshing)
        setState(State::Idle);
}

void RefreshFooter::endRefreshingWithNoMoreData()
{
    setState(State::NoMoreData);
}

void RefreshFooter::resetNoMoreData()
{
    setState(State::Idle);
}

void RefreshFooter::setTitle(const std::string& title, State state)
{
    m_titles[state] = title;
    // Only the current state's text is on the label; other titles wait in the map until setState
    // reads them.
    if (state == m_state)
        m_stateLabel->setText(title);
}

std::string RefreshFooter::title(State state) const
{
    auto found = m_titles.find(state);
    return found == m_titles.end() ? std::string() : found->second;
}

void RefreshFooter::setState(State state)
{
    m_state = state;
    m_stateLabel->setText(title(state));
}

} // namespace ostrel::platform
