#pragma once

// ostrel_native.alert(message): queues the page's window.alert text on the
// process's alert queue; the script runs on while the dialog shows.

namespace ostrel {

class ScriptRegistry;

void registerAlertScript(ScriptRegistry& registry);

} // namespace ostrel
