#pragma once

// The runtime's reports to the host application: its state and a failed load
// of the game. Only these two reports are here so far; the handler registry and
// the page-bound calls join them with the bridge. Until then a report goes to
// the sink (tests set one) and to the native log.

#include <functional>
#include <string>

namespace ostrel {

class ExternalInterface {
public:
    // handler is "@onState" or "@onError"; value is what the host handler receives.
    using Sink = std::function<void(const std::string& handler, const std::string& value)>;

    // {"state": state} to "@onState".
    static void reportState(const std::string& state);
    // The error JSON {"url", "code", ...} to "@onError".
    static void reportLoadError(const std::string& json);

    // An empty sink restores the default (log only).
    static void setSinkForTesting(Sink sink);
};

} // namespace ostrel
