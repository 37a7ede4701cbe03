#include "app/ScriptedPerson.h"

#include "platform/app/Application.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInputView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

namespace ostrel::app {

namespace {

using platform::View;
using platform::ViewController;
using Wanted = std::function<bool(const std::shared_ptr<View>&)>;

constexpr auto kLookInterval = std::chrono::milliseconds(100);
// A minute of looks: a screen may open only after a slow server has answered.
constexpr int kMaxAttempts = 600;
// What `press` calls the back button of a navigation bar: an image with neither text nor
// identifier of its own.
constexpr const char* kBackButton = "nav_back";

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

// One thing a person sees as a whole, front-most first: a controller presented over a window
// (the user centre, a dialog) or the window's own views. A dialog's title and buttons are no
// views of it, so its layer names the dialog too.
struct Layer {
    std::shared_ptr<View> root;
    std::shared_ptr<platform::AlertController> alert;
};

// The controllers a controller holds: its children, a stack's pages and a tab bar's tabs.
std::vector<std::shared_ptr<ViewController>> heldControllers(const ViewController& controller)
{
    std::vector<std::shared_ptr<ViewController>> held = controller.childViewControllers();
    if (const auto* stack = dynamic_cast<const platform::NavigationController*>(&controller))
        held.insert(held.end(), stack->viewControllers().begin(), stack->viewControllers().end());
    if (const auto* tabs = dynamic_cast<const platform::TabBarController*>(&controller))
        held.insert(held.end(), tabs->viewControllers().begin(), tabs->viewControllers().end());
    return held;
}

// Every controller presented anywhere in the tree under `controller`, a presenter before what
// it presents: a page deep in the user centre presents its dialogs itself.
void collectPresented(const std::shared_ptr<ViewController>& controller, bool isPresented,
                      std::set<const ViewController*>& seen, std::vector<std::shared_ptr<ViewController>>& presented)
{
    if (!controller || !seen.insert(controller.get()).second)
        return;
    if (isPresented)
        presented.push_back(controller);
    for (const auto& held : heldControllers(*controller))
        collectPresented(held, false, seen, presented);
    collectPresented(controller->presentedViewController(), true, seen, presented);
}

std::vector<Layer> shownLayers()
{
    std::vector<Layer> layers;
    for (const auto& window : shownWindows()) {
        std::vector<std::shared_ptr<ViewController>> presented;
        std::set<const ViewController*> seen;
        collectPresented(window->rootViewController(), false, seen, presented);
        // What is presented over the window's controllers lies in front of the window's own views,
        // the last presented in front.
        for (auto it = presented.rbegin(); it != presented.rend(); ++it) {
            auto view = (*it)->view();
            if (view->window() != window && view->isShown())
                layers.push_back({view, std::dynamic_pointer_cast<platform::AlertController>(*it)});
        }
        layers.push_back({window, nullptr});
    }
    return layers;
}

// Where a point of the view's bounds lies in its root's: headless a transform leaves the frame
// as it was, so a panel slid away by one keeps its frame and only its transform tells.
platform::Point inRoot(const View& view, platform::Point point)
{
    const View* v = &view;
    for (auto parent = v->superview(); parent; v = parent.get(), parent = parent->superview()) {
        const platform::Rect bounds = v->bounds();
        const platform::Rect frame = v->frame();
        const platform::AffineTransform t = v->transform();
        const double dx = point.x - (bounds.origin.x + bounds.size.width / 2);
        const double dy = point.y - (bounds.origin.y + bounds.size.height / 2);
        point = {frame.origin.x + frame.size.width / 2 + t.a * dx + t.c * dy + t.tx,
                 frame.origin.y + frame.size.height / 2 + t.b * dx + t.d * dy + t.ty};
    }
    return point;
}

// A view wholly outside its root (moved off the screen) or whose centre is scrolled out of its
// scroll view is not seen; a view half over the screen's edge (the helper ball) is.
bool onScreen(const View& view)
{
    // The area's corners in the root's coordinates, least first.
    auto corners = [](const View& area) {
        const platform::Rect bounds = area.bounds();
        const platform::Point from = inRoot(area, bounds.origin);
        const platform::Point to = inRoot(area,
                                          {bounds.origin.x + bounds.size.width, bounds.origin.y + bounds.size.height});
        return std::pair {platform::Point {std::min(from.x, to.x), std::min(from.y, to.y)},
                          platform::Point {std::max(from.x, to.x), std::max(from.y, to.y)}};
    };
    const auto [least, most] = corners(view);
    const platform::Point centre {(least.x + most.x) / 2, (least.y + most.y) / 2};
    const View* root = &view;
    for (auto parent = view.superview(); parent; parent = parent->superview()) {
        if (dynamic_cast<const platform::ScrollView*>(parent.get())) {
            const auto [from, to] = corners(*parent);
            if (centre.x < from.x || centre.x >= to.x || centre.y < from.y || centre.y >= to.y)
                return false;
        }
        root = parent.get();
    }
    const auto [from, to] = corners(*root);
    return least.x < to.x && most.x >= from.x && least.y < to.y && most.y >= from.y;
}

// Whether the view and all that holds it are visible. A person reading also reads a view while it
// fades out (a toast), which headless has its alpha at 0 from the fade's start.
bool visible(const View& view, bool reading)
{
    if (!reading)
        return view.isShown();
    for (const View* v = &view; v; v = v->superview().get()) {
        if (v->isHidden()
            || (v->alpha() <= 0 && !platform::Animation::isAnimating(*v, platform::Animation::Property::Alpha)))
            return false;
    }
    return true;
}

void collect(const std::shared_ptr<View>& view, const Wanted& wanted, std::vector<std::shared_ptr<View>>& found,
             bool reading)
{
    if (!visible(*view, reading))
        return;
    if (wanted(view) && onScreen(*view))
        found.push_back(view);
    for (const auto& child : view->subviews())
        collect(child, wanted, found, reading);
}

// What the layer shows that answers `wanted`, in the order of its tree (back to front).
std::vector<std::shared_ptr<View>> shownIn(const Layer& layer, const Wanted& wanted, bool reading = false)
{
    std::vector<std::shared_ptr<View>> found;
    collect(layer.root, wanted, found, reading);
    return found;
}

// What a person sees that answers `wanted`, front layer first.
std::vector<std::shared_ptr<View>> shownViews(const Wanted& wanted, bool reading = false)
{
    std::vector<std::shared_ptr<View>> found;
    for (const Layer& layer : shownLayers()) {
        auto more = shownIn(layer, wanted, reading);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// What the front-most layer showing anything that answers `wanted` shows of it: a person
// counts the fields in front of them, not those of a window behind or of a page under a dialog.
std::vector<std::shared_ptr<View>> shownInFront(const Wanted& wanted)
{
    for (const Layer& layer : shownLayers()) {
        if (auto found = shownIn(layer, wanted); !found.empty())
            return found;
    }
    return {};
}

std::shared_ptr<View> shownWithText(const std::string& text, bool reading = false)
{
    auto found = shownViews([&](const std::shared_ptr<View>& v) { return v->displayedText() == text; }, reading);
    return found.empty() ? nullptr : found.front();
}

bool dialogSays(const platform::AlertController& alert, const std::string& text)
{
    if (alert.title() == text || alert.message() == text)
        return true;
    for (const auto& action : alert.actions()) {
        if (action.title() == text)
            return true;
    }
    return false;
}

// What each verb does once what it needs is shown; false while it is not (yet). `looks`
// counts the looks this step has already taken.
bool waitFor(const ScriptedPerson::Step& step, int)
{
    bool seen = shownWithText(step.text, true) != nullptr;
    for (const Layer& layer : shownLayers())
        seen = seen || (layer.alert && dialogSays(*layer.alert, step.text));
    if (!seen)
        return false;
    nativeLog(LogLevel::Info, "person: sees \"%s\"", step.text.c_str());
    return true;
}

bool isUsableButton(const std::shared_ptr<View>& view)
{
    auto button = std::dynamic_pointer_cast<platform::Button>(view);
    return button && button->isEnabled();
}

bool pressFirst(const std::vector<std::shared_ptr<View>>& buttons)
{
    return !buttons.empty() && std::static_pointer_cast<platform::Button>(buttons.front())->press();
}

bool tapButton(const ScriptedPerson::Step& step, int)
{
    bool tapped = false;
    // A dialog's buttons are its actions; in front of everything of the layers behind it.
    for (const Layer& layer : shownLayers()) {
        if (layer.alert && dialogSays(*layer.alert, step.text) && layer.alert->pressAction(step.text)) {
            tapped = true;
            break;
        }
        auto buttons = shownIn(layer, [&](const std::shared_ptr<View>& v) {
            return isUsableButton(v) && v->displayedText() == step.text;
        });
        if (!buttons.empty()) {
            tapped = pressFirst(buttons);
            break;
        }
    }
    if (!tapped)
        return false;
    nativeLog(LogLevel::Info, "person: taps \"%s\"", step.text.c_str());
    return true;
}

// A finger lifting on the shown button saying the text, enabled or not: a disabled button
// ignores it, as on the phone. A person who taps again while nothing seems to happen.
bool touchButton(const ScriptedPerson::Step& step, int)
{
    auto buttons = shownInFront([&](const std::shared_ptr<View>& v) {
        return std::dynamic_pointer_cast<platform::Button>(v) && v->displayedText() == step.text;
    });
    if (buttons.empty() || !platform::TouchDriver::tap(buttons.front()))
        return false;
    nativeLog(LogLevel::Info, "person: touches \"%s\"", step.text.c_str());
    return true;
}

// The back button of the front-most navigation bar: the button its shown item has on the left.
bool pressBackButton()
{
    for (const Layer& layer : shownLayers()) {
        auto bars = shownIn(layer, [](const std::shared_ptr<View>& v) {
            return std::dynamic_pointer_cast<platform::NavigationBar>(v) != nullptr;
        });
        if (bars.empty())
            continue;
        // Of nested bars the last in the tree is drawn over the others.
        auto left = std::static_pointer_cast<platform::NavigationBar>(bars.back())->leftItemView();
        if (!left || left->superview() != bars.back())
            return false;
        return pressFirst(shownIn({left, nullptr}, isUsableButton));
    }
    return false;
}

bool pressView(const ScriptedPerson::Step& step, int)
{
    bool pressed = pressFirst(shownViews([&](const std::shared_ptr<View>& v) {
        return isUsableButton(v) && v->accessibilityIdentifier() == step.text;
    }));
    if (!pressed && step.text == kBackButton)
        pressed = pressBackButton();
    if (!pressed)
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

// Text fields and text views alike: where a person can type.
bool isTypable(const std::shared_ptr<View>& view)
{
    auto input = std::dynamic_pointer_cast<platform::TextInputView>(view);
    return input && input->isEditable();
}

bool typeInto(const ScriptedPerson::Step& step, int)
{
    auto inputs = shownInFront(isTypable);
    if (static_cast<int>(inputs.size()) < step.number)
        return false;
    auto input = std::static_pointer_cast<platform::TextInputView>(inputs[step.number - 1]);
    input->setText("");
    if (!input->becomeFirstResponder() || !platform::Keyboard::shared().type(step.text))
        return false;
    nativeLog(LogLevel::Info, "person: types %zu characters into field %d", step.text.size(), step.number);
    return true;
}

bool selectRow(const ScriptedPerson::Step& step, int)
{
    auto tables = shownInFront(
        [](const std::shared_ptr<View>& v) { return std::dynamic_pointer_cast<platform::TableView>(v) != nullptr; });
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
    {"touch",  Takes::Text,          touchButton},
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
