#pragma once

// The process's queue of script alert messages: shown one at a time as alert
// dialogs with an empty title and one localised Cancel button, in arrival order,
// each once the previous one's button is pressed. The first message is the one
// on screen while a dialog is current. When no dialog can be shown (no
// presenting controller yet, or it already presents another screen) the message
// stays first and the show is tried again at each later display refresh, so the
// queue never stalls. Lives in the platform layer because it outlives native
// contexts; the composition root tells it where dialogs are presented from.
// Main thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {

class AlertController;
class DisplayLink;
class ViewController;

class AlertQueue {
public:
    using PresenterSource = std::function<std::shared_ptr<ViewController>()>;

    static AlertQueue& shared();

    void setPresenterSource(PresenterSource source) { m_presenterSource = std::move(source); }
    // Appends; shows the message when it is now the only one.
    void push(std::string message);
    void showFirst();
    // The button's handler: drops the first message and shows the next.
    void onClosed();
    // Takes the dialog down without animation and drops every message.
    void dismissAll();

    std::size_t size() const { return m_messages.size(); }
    const std::shared_ptr<AlertController>& current() const { return m_current; }

private:
    AlertQueue() = default;
    void retryAtNextRefresh();
    void stopRetrying();

    std::deque<std::string> m_messages;
    std::shared_ptr<AlertController> m_current;
    std::shared_ptr<DisplayLink> m_retry;
    PresenterSource m_presenterSource;
};

} // namespace ostrel::platform
