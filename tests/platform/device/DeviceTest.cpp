/*
 * Checks the facts reported about the device: names, memory, vendor identifier and whether this is
 * a development build. Device is static, so values set by one test stay until resetForTesting(),
 * which the fixture calls before and after each test. The identifier is stored under the
 * container's Library directory, and the build kind comes from a profile in the bundle that
 * OSTREL_BUNDLE names. Those tests therefore write real files in a temporary container.
 */
#include "platform/device/Device.h"
#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

using namespace ostrel::platform;
namespace fs = std::filesystem;

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Device::resetForTesting(); }
    void TearDown() override
    {
        Device::resetForTesting();
        unsetenv("OSTREL_BUNDLE");
        Bundle::main().resetForTesting();
    }
    // Made anew for each test and destroyed after TearDown(), so the identifier file and the
    // bundles written by one test aren't seen by another.
    ostrel::test::TempContainer m_container;
};

TEST_F(DeviceTest, DefaultsOverridesAndReset)
{
    EXPECT_EQ(Device::systemName(), "iOS");
    EXPECT_EQ(Device::systemVersion(), "12.0");
    EXPECT_EQ(Device::machineModel(), "iPhone10,3");
    EXPECT_FALSE(Device::isDevelopmentBuild());
    // The real readings are kept to compare with once the overrides are gone.
    auto physical = Device::physicalMemory();
    auto resident = Device::residentMemory();
    EXPECT_GT(resident, 0u);
    EXPECT_GT(physical, resident);

    Device::setSystemNameForTesting("Other");
    Device::setSystemVersionForTesting("17.4.1");
    Device::setMachineModelForTesting("iPad8,1");
    Device::setDevelopmentBuildForTesting(true);
    // 3u << 30 is 3221225472 and still fits in 32 unsigned bits; 4u << 30 would wrap to 0.
    Device::setPhysicalMemoryForTesting(3u << 30);
    Device::setResidentMemoryForTesting(5u << 20);
    Device::setIdentifierForVendorForTesting("");
    EXPECT_EQ(Device::systemName(), "Other");
    EXPECT_EQ(Device::systemVersion(), "17.4.1");
    EXPECT_EQ(Device::machineModel(), "iPad8,1");
    EXPECT_TRUE(Device::isDevelopmentBuild());
    EXPECT_EQ(Device::physicalMemory(), 3ull << 30);
    EXPECT_EQ(Device::residentMemory(), 5ull << 20);
    EXPECT_EQ(Device::identifierForVendor(), ""); // a device without one

    Device::resetForTesting();
    EXPECT_EQ(Device::systemVersion(), "12.0");
    EXPECT_EQ(Device::machineModel(), "iPhone10,3");
    EXPECT_FALSE(Device::isDevelopmentBuild());
    EXPECT_EQ(Device::physicalMemory(), physical);
    // Resident memory can differ from one reading to the next, so the check is only that the 5 MiB
    // override is gone, not that the first value returns.
    EXPECT_NE(Device::residentMemory(), 5ull << 20);
}

TEST_F(DeviceTest, ResidentMemoryGrowsWithTouchedPages)
{
    auto before = Device::residentMemory();
    // Filling with 1 writes to the whole block, so its pages have to be backed by real memory.
    // Asking for 32 of the 64 MiB leaves room for other pages being given back meanwhile.
    std::vector<char> block(64u << 20, 1);
    EXPECT_GE(Device::residentMemory(), before + (32u << 20));
    // Reading the block after the measurement keeps its contents in use until then.
    EXPECT_EQ(block[12345], 1);
}

TEST_F(DeviceTest, IdentifierForVendorIsMadeOnceAndKeptInLibrary)
{
    std::string id = Device::identifierForVendor();
    // The fixed 4 and the [89AB] digit mark a random, version 4 UUID; the letters have to be upper
    // case.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    EXPECT_EQ(Device::identifierForVendor(), id);

    fs::path file = fs::path(Container::libraryDirectory()) / "identifierForVendor";
    std::ifstream in(file);
    std::string stored;
    // getline() drops the line end, so the comparison holds whether or not the file ends in one.
    std::getline(in, stored);
    EXPECT_EQ(stored, id);

    // A damaged file is replaced by a new identifier, which then sticks.
    std::ofstream(file, std::ios::trunc) << "not-a-uuid\n";
    // The file was changed after the identifier had been handed out, so this call has to look at
    // the file again rather than repeat a remembered value.
    std::string fresh = Device::identifierForVendor();
    EXPECT_NE(fresh, id);
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_EQ(Device::identifierForVendor(), fresh);
}

TEST_F(DeviceTest, DevelopmentBuildFollowsTheProvisioningProfile)
{
    struct Case {
        const char* name;
        const char* profile; // null: no profile in the bundle
        bool expected;
    };
    // Binary bytes surround the property list on both sides, so it has to be found within the file
    // rather than parsed from the first byte. The space after an escape such as \x82 ends it, as a
    // hex escape takes in any hex digits that follow.
    const char* head = "\x30\x82 signed envelope \x01\x02 <?xml version=\"1.0\"?>\n";
    // Integer 1 counts as allowed but the string "yes" doesn't. In the last case the only end tag
    // stands before the start tag, so there is no complete list to read.
    const Case cases[] = {
        {"no profile", nullptr, false},
        {"allows",
         "<plist "
         "version=\"1.0\"><dict><key>Entitlements</key><dict><key>get-task-allow</key><true/></dict></dict></plist>",
         true},
        {"forbids",
         "<plist "
         "version=\"1.0\"><dict><key>Entitlements</key><dict><key>get-task-allow</key><false/></dict></dict></plist>",
         false},
        {"integer",
         "<plist "
         "version=\"1.0\"><dict><key>Entitlements</key><dict><key>get-task-allow</key><integer>1</integer></dict></"
         "dict></plist>",
         true},
        {"string",
         "<plist "
         "version=\"1.0\"><dict><key>Entitlements</key><dict><key>get-task-allow</key><string>yes</string></dict></"
         "dict></plist>",
         false},
        {"no entitlements", "<plist version=\"1.0\"><dict><key>Name</key><string>x</string></dict></plist>", false},
        {"entitlements not a dict",
         "<plist version=\"1.0\"><dict><key>Entitlements</key><string>x</string></dict></plist>", false},
        {"no end tag", "<plist version=\"1.0\"><dict><key>Entitlements</key><dict><key>get-task-allow</key><true/>",
         false},
        {"broken", "<plist version=\"1.0\"><dict><key>Entitlements<dict></plist>", false},
        {"end tag first",
         "</plist> then <plist "
         "version=\"1.0\"><dict><key>Entitlements</key><dict><key>get-task-allow</key><true/></dict></dict>",
         false},
    };
    for (const Case& c : cases) {
        // A directory for each case keeps the profile of one from being found by the next.
        fs::path bundle = fs::path(m_container.path()) / c.name;
        fs::create_directories(bundle);
        if (c.profile)
            std::ofstream(bundle / "embedded.mobileprovision", std::ios::binary)
                << head << c.profile << "\n\xff\xfe trailer";
        setenv("OSTREL_BUNDLE", bundle.c_str(), 1);
        // SetUp() runs once for the whole table, so the bundle is reset here for each case, after
        // OSTREL_BUNDLE has its new value.
        Bundle::main().resetForTesting();
        EXPECT_EQ(Device::isDevelopmentBuild(), c.expected) << c.name;
    }
}

} // namespace
