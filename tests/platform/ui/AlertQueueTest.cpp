/*
 * Checks that queued messages appear one at a time as alert dialogs over a presenter that the
 * queue asks a callback for. Tests push messages, then tap Cancel to move on or call dismissAll to
 * drop everything. A message that cannot show yet is tried again as the stepped loop runs. The
 * queue is one shared object, so the fixture installs its callback before each test and empties
 * the queue after it.
 */
#include "platform/ui/AlertQueue.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TempContainer.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ostrel;
using platform::AlertQueue;
using platform::TestDriver;

namespace {

class AlertQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the member at each call, so a test can swap or clear presenter midway.
        // It captures this, so TearDown must remove it before the fixture is destroyed.
        AlertQueue::shared().setPresenterSource([this] { return presenter; });
    }
    void TearDown() override
    {
        // Done while the source is still set, so no dialog or message leaks into the next test.
        AlertQueue::shared().dismissAll();
        AlertQueue::shared().setPresenterSource({});
    }

    // The message of the one dialog on screen; "" when none shows.
    std::string shownMessage()
    {
        auto alerts = TestDriver::shownAlerts(presenter);
        EXPECT_LE(alerts.size(), 1u);
        return alerts.empty() ? std::string() : alerts.back()->message();
    }

    test::TempContainer container;
    test::SteppedLoop loop;
    std::shared_ptr<platform::ViewController> presenter = std::make_shared<platform::ViewController>();
};

TEST_F(AlertQueueTest, MessagesShowOneAtATimeInOrder)
{
    AlertQueue& queue = AlertQueue::shared();
    queue.push("one");
    queue.push("<b>two</b>");
    queue.push("three");

    // The loop has not been stepped: the first push presents at once when the presenter is free.
    auto alerts = TestDriver::shownAlerts(presenter);
    ASSERT_EQ(alerts.size(), 1u);
    // An empty title, not a missing one, and one default-style Cancel button.
    EXPECT_EQ(alerts[0]->title(), "");
    EXPECT_EQ(alerts[0]->preferredStyle(), platform::AlertController::Style::Alert);
    ASSERT_EQ(alerts[0]->actions().size(), 1u);
    EXPECT_EQ(alerts[0]->actions()[0].title(), "Cancel");
    EXPECT_EQ(alerts[0]->actions()[0].style(), platform::AlertAction::Style::Default);
    EXPECT_TRUE(presenter->lastTransitionAnimated());

    for (const char* message : {"one", "<b>two</b>", "three"}) {
        EXPECT_EQ(shownMessage(), message);
        // Each tap closes the current dialog and brings up the next, again without a loop step.
        EXPECT_TRUE(TestDriver::tapAlertAction(presenter, "Cancel"));
    }
    EXPECT_EQ(shownMessage(), "");
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(TestDriver::tapAlertAction(presenter, "Cancel"));
}

TEST_F(AlertQueueTest, DismissAllTakesTheDialogDownAndStartsAfreshAfter)
{
    AlertQueue& queue = AlertQueue::shared();
    queue.push("a");
    queue.push("b");
    queue.dismissAll();
    EXPECT_EQ(shownMessage(), "");
    EXPECT_FALSE(presenter->lastTransitionAnimated());
    EXPECT_EQ(queue.size(), 0u);

    queue.push("c");
    EXPECT_EQ(shownMessage(), "c");
}

TEST_F(AlertQueueTest, AnAlertWaitsForAnotherScreenAndForAPresenter)
{
    auto other = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(presenter->presentViewController(other, false));
    AlertQueue& queue = AlertQueue::shared();
    queue.push("waiting");
    queue.push("next");
    // Several steps show that retrying neither drops a message nor covers the other screen.
    loop.step(3);
    EXPECT_EQ(presenter->presentedViewController(), other);
    EXPECT_EQ(queue.size(), 2u);

    presenter->dismissViewControllerAnimated(true);
    loop.step();
    EXPECT_EQ(shownMessage(), "waiting");
    EXPECT_TRUE(TestDriver::tapAlertAction(presenter, "Cancel"));
    EXPECT_EQ(shownMessage(), "next");
    queue.dismissAll();

    // No presenter yet: the message waits, and dismissAll still empties the queue.
    auto saved = presenter;
    // The installed callback now returns null.
    presenter = nullptr;
    queue.push("later");
    loop.step(2);
    EXPECT_EQ(queue.size(), 1u);
    presenter = saved;
    loop.step();
    EXPECT_EQ(shownMessage(), "later");
    // The dialog is on screen while the source gives null, so dismissAll has to reach it without
    // asking for the presenter.
    presenter = nullptr;
    queue.dismissAll();
    EXPECT_EQ(queue.size(), 0u);
    presenter = saved;
    EXPECT_EQ(shownMessage(), "");
}

} // namespace
