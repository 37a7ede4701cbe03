/*
 * Forwards two script functions to whatever Sensors the lookup returns at the moment of the call;
 * while it returns null the call does nothing, and script receives undefined in either case.
 */
#include "runtime/ios/sensors/SensorsBinding.h"

#include "runtime/core/sensors/Sensors.h"
#include "runtime/script/ScriptRegistry.h"

namespace ostrel {

void registerSensorsScript(ScriptRegistry& registry, std::function<Sensors*()> sensors)
{
    registry.addFunction("startSensor", [sensors](const NativeArgs& a) {
        if (Sensors* s = sensors())
            s->start(a.i32(0), a.i32(1));
        return a.makeUndefined();
    });
    registry.addFunction("stopSensor", [sensors](const NativeArgs& a) {
        if (Sensors* s = sensors())
            s->stop(a.i32(0));
        return a.makeUndefined();
    });
}

} // namespace ostrel
