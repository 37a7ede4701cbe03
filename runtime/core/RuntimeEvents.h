#pragma once

// The names of the runtime events the page receives through the bridge
// (ExternalInterface::sendGlobalEvent). The page's layers match these texts
// exactly; the data members each event carries are noted beside it.

namespace ostrel::RuntimeEvents {

// The page function every runtime event is delivered to.
inline constexpr const char* kGlobalEvent = "RTGlobalEvent";

inline constexpr const char* kAccelerometerChange = "AccelerometerChange";       // x, y, z
inline constexpr const char* kCompassChange = "CompassChange";                   // direction, accuracy
inline constexpr const char* kDeviceMotionChange = "DeviceMotionChange";         // alpha, beta, gamma
inline constexpr const char* kGyroscopeChange = "GyroscopeChange";               // x, y, z
inline constexpr const char* kAudioInterruptionBegin = "AudioInterruptionBegin"; // no data
inline constexpr const char* kAudioInterruptionEnd = "AudioInterruptionEnd";     // no data

} // namespace ostrel::RuntimeEvents
