#pragma once

// ostrel_native.startSensor(type, rateMode) and stopSensor(type): bound to the
// sensors of the native context that runs the script, found at each call because
// the sensors are made after the engine.

#include <functional>

namespace ostrel {

class ScriptRegistry;
class Sensors;

void registerSensorsScript(ScriptRegistry& registry, std::function<Sensors*()> sensors);

} // namespace ostrel
