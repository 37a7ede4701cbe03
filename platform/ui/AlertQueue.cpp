/*
 * Feeds messages from a deque to one dialog at a time. A message stays at the front while its
 * dialog is up and leaves only in onClosed, which the button's handler calls, or in dismissAll. A
 * failed attempt keeps it there and starts a display link that calls showFirst again until a
 * dialog is presented.
 */
#include "platform/ui/AlertQueue.h"

#include "platform/foundation/LocalizedUIKitString.h"
#include "platform/loop/DisplayLink.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

namespace ostrel::platform {

AlertQueue& AlertQueue::shared()
{
    static AlertQueue queue;
    return queue;
}

void AlertQueue::push(std::string message)
{
    m_messages.push_back(std::move(message));
    // A larger size means an earlier message is on screen or waiting for a retry, and this one is
    // reached through onClosed.
    if (m_messages.size() == 1)
        showFirst();
}

void AlertQueue::showFirst()
{
    if (m_messages.empty() || m_current)
        return;
    std::shared_ptr<ViewController> presenter = m_presenterSource ? m_presenterSource() : nullptr;
    // The message is plain text: the dialog shows it as given, never as markup.
    auto dialog = AlertController::make("", m_messages.front(), AlertController::Style::Alert);
    dialog->addAction(AlertAction(localizedUIKitString("Cancel"), AlertAction::Style::Default,
                                  [](const AlertAction&) { AlertQueue::shared().onClosed(); }));
    if (!presenter || presenter->presentedViewController() || !presenter->presentViewController(dialog, true)) {
        retryAtNextRefresh();
        return;
    }
    stopRetrying();
    m_current = std::move(dialog);
}

void AlertQueue::onClosed()
{
    if (!m_messages.empty())
        m_messages.pop_front();
    // Must be cleared first, since showFirst returns at once while a dialog is current.
    m_current.reset();
    if (!m_messages.empty())
        showFirst();
}

void AlertQueue::dismissAll()
{
    stopRetrying();
    if (m_current)
        m_current->dismissViewControllerAnimated(false);
    m_current.reset();
    m_messages.clear();
}

void AlertQueue::retryAtNextRefresh()
{
    if (m_retry)
        return;
    m_retry = DisplayLink::create([](DisplayLink&) { AlertQueue::shared().showFirst(); });
    m_retry->addToMainLoop();
}

void AlertQueue::stopRetrying()
{
    if (m_retry) {
        m_retry->invalidate();
        m_retry.reset();
    }
}

} // namespace ostrel::platform
