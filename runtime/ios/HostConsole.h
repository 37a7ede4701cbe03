#pragma once

// What the headless programs (the host player and the application) share: their
// stdout lines, the bridge messages they print with page values shown by size only,
// the signals that end a real-time run, the stepped frames of a timed run and the
// saved screenshot.

#include "platform/app/NotificationCenter.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class OstrelNativePlayer_ios;

namespace host {

// "--frames N": 0 to 1,000,000, else false.
bool parseFrames(const char* text, std::optional<int>& frames);
// "KEY=VALUE" with a key of one character or more, appended to `into`; else false.
bool parseKeyValue(const std::string& text, std::vector<std::pair<std::string, std::string>>& into);

// One line on stdout in one write; the log and the bridge share it.
void printLine(std::string_view line);
// Values of the page's own handlers may carry tokens: only the runtime's reserved
// handlers ("@...") are shown whole.
std::string shownValue(const std::string& name, const std::string& value);
// SIGINT and SIGTERM stop the main run loop: a thread waits for them, so the loop is
// stopped outside any signal handler.
void stopOnSignals();
// Prints every bridge message as "bridge: <op> <name> <value>"; remove the token at the end.
platform::NotificationCenter::Token printBridgeMessages();
// Runs `frames` stepped display refreshes, each given a display interval of real time
// (downloads and handler calls arrive from other threads), until `stop` answers true.
void runSteppedFrames(int frames, const std::function<bool()>& stop = {});
// "frames: N run, M presented" for the player.
std::string frameReport(OstrelNativePlayer_ios* player);
// Saves the player's last presented frame as PNG and prints "screenshot: <path> (WxH)";
// false, with a message on stderr under `program`'s name, when there is none.
bool saveScreenshot(OstrelNativePlayer_ios& player, const std::string& path, const char* program);

} // namespace host
} // namespace ostrel
