#include "app/ScriptedPerson.h"

#include "platform/app/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/Log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace ostrel::app {

namespace {

using platform::View;

constexpr auto kLookInterval = std::chrono::milliseconds(100);
// A minute of looks: a screen may open only after a slow server has answered.
constexpr int kMaxAttempts = 600;

// The windows a person sees, front-most first.
std::vector<std::shared_ptr<platform::Window>> shownWindows()
{
    std::vector<std::shared_ptr<platform::Window>> shown;
    auto windows = platform::Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->isHidden())
            shown.push_back(*it);
    }
    return shown;
}

// A view scrolled out of its scroll view is not seen.
bool onScreen(const View& view)
{
    platform::Rect rect = view.convertRectToWindow(view.bounds());
    platform::Point centre {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
    auto inside = [&](const platform::Rect& area) {
        return centre.x >= area.origin.x && centre.x < area.origin.x + area.size.width && centre.y >= area.origin.y
            && centre.y < area.origin.y + area.size.height;
    };
    for (auto parent = view.superview(); parent; parent = parent->superview()) {
        if (dynamic_cast<const platform::ScrollView*>(parent.get())
            && !inside(parent->convertRectToWindow(parent->bounds())))
            return false;
    }
    return true;
}

void collect(const std::shared_ptr<View>& view, const std::function<bool(const std::shared_ptr<View>&)>& wanted,
             std::vector<std::shared_ptr<View>>& found)
{
    if (!view->isShown())
        return;
    if (wanted(view) && onScreen(*view))
        found.push_back(view);
    for (const auto& child : view->subviews())
        collect(child, wanted, found);
}

// What a person sees that answers `wanted`, the front window first.
std::vector<std::shared_ptr<View>> shownViews(const std::function<bool(const std::shared_ptr<View>&)>& wanted,
                                              bool frontWindowOnly = false)
{
    std::vector<std::shared_ptr<View>> found;
    for (const auto& window : shownWindows()) {
        // What is presented over the window's controller lies in front of the window's own views.
        std::vector<std::shared_ptr<platform::ViewController>> presented;
        for (auto c = window->rootViewController() ? window->rootViewController()->presentedViewController() : nullptr;
             c; c = c->presentedViewController())
            presented.push_back(c);
        for (auto it = presented.rbegin(); it != presented.rend(); ++it) {
            if ((*it)->view()->window() != window)
                collect((*it)->view(), wanted, found);
        }
        collect(window, wanted, found);
        if (frontWindowOnly && !found.empty())
            break;
    }
    return found;
}

std::shared_ptr<View> shownWithText(const std::string& text)
{
    auto found = shownViews([&](const std::shared_ptr<View>& v) { return v->displayedText() == text; });
    return found.empty() ? nullptr : found.front();
}

// What each verb does once what it needs is shown; false while it is not (yet). `looks`
// counts the looks this step has already taken.
bool waitFor(const ScriptedPerson::Step& step, int)
{
    if (!shownWithText(step.text))
        return false;
    nativeLog(LogLevel::Info, "person: sees \"%s\"", step.text.c_str());
    return true;
}

// Taps the first shown, enabled button that answers `wanted`.
bool tapShownButton(const std::function<bool(const platform::Button&)>& wanted)
{
    auto buttons = shownViews([&](const std::shared_ptr<View>& v) {
        auto button = std::dynamic_pointer_cast<platform::Button>(v);
        return button && button->isEnabled() && wanted(*button);
    });
    return !buttons.empty() && std::static_pointer_cast<platform::Button>(buttons.front())->press();
}

bool tapButton(const ScriptedPerson::Step& step, int)
{
    if (!tapShownButton([&](const platform::Button& b) { return b.displayedText() == step.text; }))
        return false;
    nativeLog(LogLevel::Info, "person: taps \"%s\"", step.text.c_str());
    return true;
}

bool pressView(const ScriptedPerson::Step& step, int)
{
    if (!tapShownButton([&](const platform::Button& b) { return b.accessibilityIdentifier() == step.text; }))
        return false;
    nativeLog(LogLevel::Info, "person: presses \"%s\"", step.text.c_str());
    return true;
}

bool tickBox(const ScriptedPerson::Step& step, int)
{
    auto label = shownWithText(step.text);
    auto parent = label ? label->superview() : nullptr;
    if (!parent)
        return false;
    std::shared_ptr<platform::Button> box;
    for (const auto& sibling : parent->subviews()) {
        if (sibling == label)
            break;
        auto button = std::dynamic_pointer_cast<platform::Button>(sibling);
        if (button && button->displayedText().empty())
            box = button;
    }
    if (!box || !box->press())
        return false;
    nativeLog(LogLevel::Info, "person: ticks the box beside \"%s\"", step.text.c_str());
    return true;
}

bool typeInto(const ScriptedPerson::Step& step, int)
{
    auto fields = shownViews(
        [](const std::shared_ptr<View>& v) { return std::dynamic_pointer_cast<platform::TextField>(v) != nullptr; },
        true);
    if (static_cast<int>(fields.size()) < step.number)
        return false;
    auto field = std::static_pointer_cast<platform::TextField>(fields[step.number - 1]);
    field->setText("");
    if (!field->becomeFirstResponder() || !platform::Keyboard::shared().type(step.text))
        return false;
    nativeLog(LogLevel::Info, "person: types %zu characters into field %d", step.text.size(), step.number);
    return true;
}

bool selectRow(const ScriptedPerson::Step& step, int)
{
    auto tables = shownViews(
        [](const std::shared_ptr<View>& v) { return std::dynamic_pointer_cast<platform::TableView>(v) != nullptr; },
        true);
    if (tables.empty())
        return false;
    auto table = std::static_pointer_cast<platform::TableView>(tables.front());
    if (table->numberOfRows() < step.number || !table->selectRowForTesting(step.number - 1))
        return false;
    nativeLog(LogLevel::Info, "person: selects row %d", step.number);
    return true;
}

bool pauseFor(const ScriptedPerson::Step& step, int looks)
{
    // Counted in looks, ten a second of the loop's clock.
    if (looks + 1 < step.number * 10)
        return false;
    nativeLog(LogLevel::Info, "person: paused %d s", step.number);
    return true;
}

} // namespace

// What follows a verb on its line.
enum class Takes {
    Text,
    // A number from 1; anything after it is ignored.
    Number,
    NumberAndText,
};

struct ScriptedPerson::Verb {
    const char* name;
    Takes takes;
    bool (*perform)(const Step& step, int looks);
};

namespace {

// The script's one list of verbs (see ScriptedPerson.h).
// clang-format off
constexpr ScriptedPerson::Verb kVerbs[] = {
    {"wait",   Takes::Text,          waitFor},
    {"tap",    Takes::Text,          tapButton},
    {"press",  Takes::Text,          pressView},
    {"tick",   Takes::Text,          tickBox},
    {"type",   Takes::NumberAndText, typeInto},
    {"select", Takes::Number,        selectRow},
    {"pause",  Takes::Number,        pauseFor},
};
// clang-format on

const ScriptedPerson::Verb* verbNamed(const std::string& name)
{
    for (const auto& verb : kVerbs) {
        if (name == verb.name)
            return &verb;
    }
    return nullptr;
}

} // namespace

std::optional<std::vector<ScriptedPerson::Step>> ScriptedPerson::readScript(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "person: cannot read the script %s\n", path.c_str());
        return std::nullopt;
    }
    std::vector<Step> steps;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Step step;
        step.line = line;
        std::string name;
        words >> name;
        step.verb = verbNamed(name);
        bool numbered = step.verb && step.verb->takes != Takes::Text;
        if (numbered && !(words >> step.number && step.number > 0)) {
            std::fprintf(stderr, "person: line %d needs a number from 1: %s\n", number, line.c_str());
            return std::nullopt;
        }
        std::getline(words >> std::ws, step.text);
        if (!step.verb || (step.verb->takes != Takes::Number && step.text.empty())) {
            std::fprintf(stderr, "person: line %d is no step: %s\n", number, line.c_str());
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

ScriptedPerson::ScriptedPerson(std::vector<Step> steps)
    : m_steps(std::move(steps))
{
}

ScriptedPerson::~ScriptedPerson()
{
    if (m_timer)
        m_timer->invalidate();
}

void ScriptedPerson::start()
{
    if (m_timer || finished())
        return;
    m_timer = platform::RunLoopTimer::schedule(kLookInterval, true, [this](platform::RunLoopTimer&) { look(); });
}

void ScriptedPerson::look()
{
    // One step a look at most: the screens answer a tap on a later turn.
    if (!finished()) {
        const Step& step = m_steps[m_next];
        if (step.verb->perform(step, m_attempts)) {
            m_attempts = 0;
            ++m_next;
        } else if (++m_attempts >= kMaxAttempts) {
            nativeLog(LogLevel::Error, "person: gave up at \"%s\": it was not shown", step.line.c_str());
            m_gaveUp = true;
        }
    }
    if (finished() && m_timer) {
        m_timer->invalidate();
        m_timer.reset();
        if (!m_gaveUp)
            nativeLog(LogLevel::Info, "person: done");
    }
}

} // namespace ostrel::app
