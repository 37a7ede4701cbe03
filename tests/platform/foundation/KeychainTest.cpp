#include "platform/foundation/Keychain.h"

#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace ostrel::platform {
namespace {

TEST(KeychainTest, ItemsAreKeptByServiceAndAccountInAPrivateFile)
{
    test::TempContainer container;
    EXPECT_FALSE(Keychain::get("svc", "acct"));
    ASSERT_TRUE(Keychain::set("svc", "acct", "secret-1"));
    ASSERT_TRUE(Keychain::set("svc", "other", "secret-2"));
    ASSERT_TRUE(Keychain::set("svc2", "acct", "secret-3"));
    EXPECT_EQ(Keychain::get("svc", "acct"), "secret-1");
    EXPECT_EQ(Keychain::get("svc", "other"), "secret-2");
    EXPECT_EQ(Keychain::get("svc2", "acct"), "secret-3");
    ASSERT_TRUE(Keychain::set("svc", "acct", "replaced"));
    EXPECT_EQ(Keychain::get("svc", "acct"), "replaced");
    EXPECT_EQ(Keychain::get("svc", "other"), "secret-2");

    struct stat info {};
    ASSERT_EQ(stat(Keychain::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(Keychain::path() + ".tmp"));

    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_FALSE(Keychain::get("svc", "acct"));
    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_EQ(Keychain::get("svc", "other"), "secret-2");
}

TEST(KeychainTest, ADamagedFileReadsAsEmptyAndIsReplacedWhole)
{
    test::TempContainer container;
    std::filesystem::create_directories(std::filesystem::path(Keychain::path()).parent_path());
    std::ofstream(Keychain::path()) << "<plist><dict><key>svc</key>";
    EXPECT_FALSE(Keychain::get("svc", "acct"));
    ASSERT_TRUE(Keychain::set("svc", "acct", "fresh"));
    EXPECT_EQ(Keychain::get("svc", "acct"), "fresh");
    struct stat info {};
    ASSERT_EQ(stat(Keychain::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace ostrel::platform
