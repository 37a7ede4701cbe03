#pragma once

// Plays a person at the SDKs' screens in ostrel-app, from a small script file
// (--set Demo.Script=PATH; scripts/run.sh gives resources/demo/person.txt). One
// step a line, done in order, each as soon as what it needs is shown, through the
// test driver the screen tests use:
//
//   wait TEXT      until a shown view, or a shown dialog's title, message or button, says TEXT
//                  (a toast is read until it has faded out)
//   tap TEXT       taps the shown button (or dialog button) saying TEXT
//   touch TEXT     lifts a finger on the shown button saying TEXT of what is in front,
//                  enabled or not (a disabled one ignores it): tapping again while
//                  nothing happens
//   press ID       taps the shown button whose identifier is ID (one that shows an image
//                  and no text, as the channel's helper ball "helper_ball"); "nav_back" is
//                  the back button of the front navigation bar
//   tick TEXT      taps the untitled button just before the view saying TEXT
//                  (the check box beside an agreement's label)
//   type N TEXT    types TEXT into the Nth shown text field or text view (from 1, in the
//                  order they are shown) of what is in front
//   select N       selects row N (from 1) of the first shown table of what is in front
//   pause N        looks away for N seconds (while a window closes, say)
//
// A person sees every window and everything presented over it, also by a page deep inside
// another controller (a dialog of a page pushed in the user centre). "What is in front" is
// the front-most of those that shows what the step needs: a window whose panel slid away,
// or a page under a dialog, is not typed into. A view moved wholly off the screen (by its frame or
// its transform) or scrolled out of its scroll view is not seen.
//
// Blank lines and lines starting with "#" are skipped. Each step is logged as
// "person: ..."; typed text only by its length, as it may be a password. A step
// not possible within a minute ends the script with a log line.

#include "platform/loop/RunLoopTimer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::app {

class ScriptedPerson {
public:
    struct Verb;
    struct Step {
        const Verb* verb = nullptr;
        int number = 0;
        std::string text;
        std::string line;
    };

    // None when the file cannot be read or a line is no step (the reason on stderr).
    static std::optional<std::vector<Step>> readScript(const std::string& path);

    explicit ScriptedPerson(std::vector<Step> steps);
    ~ScriptedPerson();
    ScriptedPerson(const ScriptedPerson&) = delete;
    ScriptedPerson& operator=(const ScriptedPerson&) = delete;

    // Starts looking at the screen, every tenth of a second of the loop's clock.
    void start();
    bool finished() const { return m_next >= m_steps.size() || m_gaveUp; }
    bool gaveUp() const { return m_gaveUp; }

private:
    void look();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_gaveUp = false;
    int m_attempts = 0;
    std::shared_ptr<platform::RunLoopTimer> m_timer;
};

} // namespace ostrel::app
