#pragma once

// Stands in for the device facts the phone reports: system name and version,
// model identifier ("hw.machine"), build kind, memory sizes (sysconf and
// /proc/self/statm), the per-vendor identifier kept under Library, and the
// advertising identifier with its tracking switch (off unless a test turns it
// on; the identifier then reads as zeros, as the phone answers).

#include <cstdint>
#include <string>

namespace ostrel::platform {

class Device {
public:
    static std::string systemName();
    static std::string systemVersion();
    static std::string machineModel();
    static bool isDevelopmentBuild();
    static std::uint64_t physicalMemory();
    static std::uint64_t residentMemory();
    static std::string identifierForVendor();
    static bool isAdvertisingTrackingEnabled();
    // Kept under Library like the vendor's; all zeros while tracking is off.
    static std::string advertisingIdentifier();

    static void setSystemNameForTesting(const std::string& name);
    static void setSystemVersionForTesting(const std::string& version);
    static void setMachineModelForTesting(const std::string& model);
    static void setDevelopmentBuildForTesting(bool development);
    static void setPhysicalMemoryForTesting(std::uint64_t bytes);
    static void setResidentMemoryForTesting(std::uint64_t bytes);
    static void setIdentifierForVendorForTesting(const std::string& identifier);
    static void setAdvertisingTrackingEnabledForTesting(bool enabled);
    static void resetForTesting();
};

} // namespace ostrel::platform
