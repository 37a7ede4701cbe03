#pragma once

// Stands in for an alert dialog: a title, a message and buttons (actions), each
// with a style and a handler. It is shown by presenting it from a view
// controller; pressing a button dismisses the dialog, then runs the button's
// handler. The test driver finds shown dialogs and presses their buttons. Main
// thread only.

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class AlertAction {
public:
    enum class Style { Default, Cancel, Destructive };
    using Handler = std::function<void(const AlertAction&)>;

    AlertAction(std::string title, Style style, Handler handler)
        : m_title(std::move(title))
        , m_style(style)
        , m_handler(std::move(handler))
    {
    }
    const std::string& title() const { return m_title; }
    Style style() const { return m_style; }
    const Handler& handler() const { return m_handler; }

private:
    std::string m_title;
    Style m_style;
    Handler m_handler;
};

class AlertController final : public ViewController {
public:
    enum class Style { Alert, ActionSheet };

    static std::shared_ptr<AlertController> make(std::string title, std::string message, Style style);

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    Style preferredStyle() const { return m_style; }
    void addAction(AlertAction action) { m_actions.push_back(std::move(action)); }
    const std::vector<AlertAction>& actions() const { return m_actions; }
    // Alert-style dialogs may carry text fields, configured when added.
    void addTextField(const std::function<void(TextField&)>& configure);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_textFields; }
    // What a press of the button does: dismiss, then the handler. False when no button has
    // that title or the dialog is not shown.
    bool pressAction(const std::string& title);

private:
    AlertController(std::string title, std::string message, Style style)
        : m_title(std::move(title))
        , m_message(std::move(message))
        , m_style(style)
    {
    }
    std::string m_title;
    std::string m_message;
    Style m_style;
    std::vector<AlertAction> m_actions;
    std::vector<std::shared_ptr<TextField>> m_textFields;
};

} // namespace ostrel::platform
