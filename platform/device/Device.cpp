/*
 * Answers device questions from test overrides first, then from fixed defaults, sysconf, /proc,
 * the bundle's provisioning profile or UUID files under Library. The setters write into one
 * Overrides value guarded by a mutex, and the getters look there before doing any other work. Both
 * identifiers go through one helper that reads a kept UUID or makes and stores a new one, under a
 * mutex of its own.
 */
#include "platform/device/Device.h"

#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "platform/foundation/Uuid.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <plist/plist.h>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

// An empty optional means no override, so a value set to false, 0 or empty text still counts as
// set.
struct Overrides {
    std::optional<std::string> systemName;
    std::optional<std::string> systemVersion;
    std::optional<std::string> machineModel;
    std::optional<bool> developmentBuild;
    std::optional<std::uint64_t> physicalMemory;
    std::optional<std::uint64_t> residentMemory;
    std::optional<std::string> identifierForVendor;
    std::optional<bool> advertisingTracking;
};

std::mutex& overridesMutex()
{
    static std::mutex mutex;
    return mutex;
}

Overrides& overrides()
{
    static Overrides values;
    return values;
}

// The pointer to member lets one locked lookup serve fields of different types. The value is
// copied out, so the lock is released before the caller works out a fallback.
template<typename T>
std::optional<T> overridden(std::optional<T> Overrides::*member)
{
    std::lock_guard lock(overridesMutex());
    return overrides().*member;
}

// T is deduced from both arguments, so the value's type must match the field's exactly: a string
// literal for systemName would not compile.
template<typename T>
void setOverride(std::optional<T> Overrides::*member, T value)
{
    std::lock_guard lock(overridesMutex());
    overrides().*member = std::move(value);
}

// The vendor identifier lives in this file under Library, one UUID text.
constexpr const char* vendorIdFileName = "identifierForVendor";
constexpr const char* advertisingIdFileName = "advertisingIdentifier";

bool isUuidText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    // Dashes belong at 8, 13, 18 and 23; the other 32 places take a hex digit in either case. The
    // cast matters because isxdigit is undefined for negative char values.
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::mutex& vendorIdMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint64_t pageSize()
{
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

// A provisioning profile is a signed envelope around an XML property list.
// Nothing from outside the bundle is read; a big file is not a profile.
constexpr std::uintmax_t maxProfileSize = 4 << 20;

bool profileAllowsDebugging(const std::string& path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // The limit is 4194304 bytes, and a file of exactly that size is still read. One whose size
    // cannot be had gives false.
    if (ec || size > maxProfileSize)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto begin = data.find("<plist");
    auto endTag = data.find("</plist>");
    if (begin == std::string::npos || endTag == std::string::npos || endTag < begin)
        return false;
    // Adding 8, the length of "</plist>", keeps the closing tag: with begin 100 and endTag 500 the
    // cut is 408 bytes long.
    std::string xml = data.substr(begin, endTag + 8 - begin);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root)
        return false;
    bool result = false;
    plist_t entitlements = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "Entitlements")
                                                                   : nullptr;
    if (entitlements && plist_get_node_type(entitlements) == PLIST_DICT) {
        plist_t allow = plist_dict_get_item(entitlements, "get-task-allow");
        // The flag may be stored as a boolean, an integer or a real, and nonzero means yes. A
        // missing key becomes PLIST_NONE and, like other types, leaves the result false.
        switch (allow ? plist_get_node_type(allow) : PLIST_NONE) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(allow, &value);
            result = value != 0;
            break;
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(allow, &value);
            result = value != 0;
            break;
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(allow, &value);
            result = value != 0;
            break;
        }
        default:
            break;
        }
    }
    // The entitlements and allow nodes belong to this tree, so it is freed only after the last
    // read of them.
    plist_free(root);
    return result;
}

} // namespace

std::string Device::systemName()
{
    return overridden(&Overrides::systemName).value_or("iOS");
}

std::string Device::systemVersion()
{
    return overridden(&Overrides::systemVersion).value_or("12.0");
}

std::string Device::machineModel()
{
    // The model code of a phone the runtime is known to run on.
    return overridden(&Overrides::machineModel).value_or("iPhone10,3");
}

bool Device::isDevelopmentBuild()
{
    if (auto value = overridden(&Overrides::developmentBuild))
        return *value;
    std::string profile = Bundle::main().pathForResource("embedded", "mobileprovision");
    return !profile.empty() && profileAllowsDebugging(profile);
}

std::uint64_t Device::physicalMemory()
{
    if (auto value = overridden(&Overrides::physicalMemory))
        return *value;
    // sysconf gives -1 when it cannot tell, and the answer is then 0.
    long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<std::uint64_t>(pages) * pageSize() : 0;
}

std::uint64_t Device::residentMemory()
{
    if (auto value = overridden(&Overrides::residentMemory))
        return *value;
    // Opened once and read from its start each time: the script memory limit asks many times
    // a second, and the path walk, open and close cost several times the read itself.
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return 0;
    // statm: total program size, then resident pages.
    char text[128];
    // Reading at offset 0 with pread leaves the shared descriptor's position alone, so concurrent
    // calls do not disturb each other. One byte is held back for the terminator that sscanf needs.
    ssize_t length = ::pread(statm, text, sizeof text - 1, 0);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    unsigned long long size = 0, resident = 0;
    int read = std::sscanf(text, "%llu %llu", &size, &resident);
    // The file counts pages: "5000 1200" with 4096-byte pages gives 1200 * 4096 = 4915200 bytes.
    return read == 2 ? resident * pageSize() : 0;
}

namespace {

// A UUID made once and kept in a file under Library.
std::string keptUuid(const char* fileName)
{
    // Held over both the read and the write, so threads asking together on first use get the same
    // UUID instead of each making one.
    std::lock_guard lock(vendorIdMutex());
    std::filesystem::path file = std::filesystem::path(Container::libraryDirectory()) / fileName;
    {
        std::ifstream in(file);
        std::string text;
        if (in && std::getline(in, text) && isUuidText(text))
            return text;
    }
    // Missing or damaged: make a new one. Written beside and renamed so a crash
    // never leaves half a file that a later launch would have to throw away.
    std::string id = randomUuidString();
    std::filesystem::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << id << '\n';
        if (!out)
            return id;
    }
    // The inner scope has closed the stream by now, so buffered text is written out before the
    // file takes its final name. If the rename fails, the new UUID is still returned but not kept.
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    return id;
}

} // namespace

std::string Device::identifierForVendor()
{
    if (auto value = overridden(&Overrides::identifierForVendor))
        return *value;
    return keptUuid(vendorIdFileName);
}

bool Device::isAdvertisingTrackingEnabled()
{
    return overridden(&Overrides::advertisingTracking).value_or(false);
}

std::string Device::advertisingIdentifier()
{
    // Checked before the file is touched, so while tracking is off no UUID is read or made, and
    // one kept earlier stays on disk.
    if (!isAdvertisingTrackingEnabled())
        return "00000000-0000-0000-0000-000000000000";
    return keptUuid(advertisingIdFileName);
}

void Device::setSystemNameForTesting(const std::string& name)
{
    setOverride(&Overrides::systemName, name);
}
void Device::setSystemVersionForTesting(const std::string& version)
{
    setOverride(&Overrides::systemVersion, version);
}
void Device::setMachineModelForTesting(const std::string& model)
{
    setOverride(&Overrides::machineModel, model);
}
void Device::setDevelopmentBuildForTesting(bool development)
{
    setOverride(&Overrides::developmentBuild, development);
}
void Device::setPhysicalMemoryForTesting(std::uint64_t bytes)
{
    setOverride(&Overrides::physicalMemory, bytes);
}
void Device::setResidentMemoryForTesting(std::uint64_t bytes)
{
    setOverride(&Overrides::residentMemory, bytes);
}
void Device::setIdentifierForVendorForTesting(const std::string& identifier)
{
    setOverride(&Overrides::identifierForVendor, identifier);
}

void Device::setAdvertisingTrackingEnabledForTesting(bool enabled)
{
    setOverride(&Overrides::advertisingTracking, enabled);
}

// Drops the overrides together under one lock; UUID files already written under Library stay.
void Device::resetForTesting()
{
    std::lock_guard lock(overridesMutex());
    overrides() = Overrides {};
}

} // namespace ostrel::platform
