#include "platform/foundation/Keychain.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace ostrel::test {
namespace {

using platform::Keychain;

TEST(KeychainTest, ItemsLiveInOneFileOnlyTheUserCanRead)
{
    TempContainer container;
    EXPECT_FALSE(Keychain::item("svc", "VTTOKEN"));
    ASSERT_TRUE(Keychain::setItem("svc", "VTTOKEN", "tok>~?"));
    ASSERT_TRUE(Keychain::setItem("svc", "other", "2"));
    ASSERT_TRUE(Keychain::setItem("another", "VTTOKEN", "3"));
    ASSERT_TRUE(Keychain::setItem("svc", "VTTOKEN", "令牌"));

    EXPECT_EQ(Keychain::item("svc", "VTTOKEN"), "令牌");
    EXPECT_EQ(Keychain::item("svc", "other"), "2");
    EXPECT_EQ(Keychain::item("another", "VTTOKEN"), "3");

    struct stat info { };
    ASSERT_EQ(stat(Keychain::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(Keychain::path() + ".tmp")) << "replaced through a rename";

    EXPECT_TRUE(Keychain::removeItem("svc", "VTTOKEN"));
    EXPECT_TRUE(Keychain::removeItem("svc", "VTTOKEN")) << "nothing left to remove";
    EXPECT_FALSE(Keychain::item("svc", "VTTOKEN"));
    EXPECT_EQ(Keychain::item("svc", "other"), "2");
    ASSERT_EQ(stat(Keychain::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KeychainTest, AFileThatIsNotOursReadsAsEmptyAndIsReplaced)
{
    TempContainer container;
    std::filesystem::create_directories(std::filesystem::path(Keychain::path()).parent_path());
    {
        FILE* file = std::fopen(Keychain::path().c_str(), "wb");
        std::fputs("not a property list", file);
        std::fclose(file);
    }
    EXPECT_FALSE(Keychain::item("svc", "a"));
    EXPECT_TRUE(Keychain::setItem("svc", "a", "1"));
    EXPECT_EQ(Keychain::item("svc", "a"), "1");
}

} // namespace
} // namespace ostrel::test
