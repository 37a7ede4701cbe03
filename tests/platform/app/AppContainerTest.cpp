/*
 * Checks how the app finds its directories and its resource bundle, from a test override or from
 * the environment. The container tests read Container's static paths while a TempContainer is
 * alive. The bundle tests write a small bundle to disk, point OSTREL_BUNDLE at it and query the
 * shared Bundle. Environment variables and Bundle::main() outlive a single test, so changes to
 * them are undone before the next one starts.
 */
#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ostrel::platform;
namespace fs = std::filesystem;

namespace {

TEST(AppContainerTest, DirectoriesAreMadeUnderTheTemporaryRoot)
{
    // Kept outside the inner scope so the path can still be looked up once the TempContainer is
    // destroyed.
    std::string root;
    {
        ostrel::test::TempContainer temp;
        root = temp.path();
        EXPECT_EQ(Container::rootDirectory(), fs::path(root).lexically_normal().string());
        for (auto [dir, name] : {std::pair {Container::libraryDirectory(), "Library"},
                                 {Container::documentsDirectory(), "Documents"},
                                 {Container::tmpDirectory(), "tmp"}}) {
            EXPECT_EQ(dir, (fs::path(root) / name).string());
            EXPECT_TRUE(fs::is_directory(dir)) << dir;
        }
    }
    EXPECT_FALSE(fs::exists(root));
}

TEST(AppContainerTest, EnvironmentChoosesTheRootWhenNotOverridden)
{
    ostrel::test::TempContainer temp;
    // An empty root drops the override in force since the TempContainer was made, so the lookup
    // falls through to OSTREL_HOME.
    Container::setRootForTesting({});
    const char* old = std::getenv("OSTREL_HOME");
    // Copied before setenv(), which may invalidate the pointer that getenv() returned.
    std::string saved = old ? old : "";
    // The trailing slash matters: ".../from-env/" has to come back from rootDirectory() as
    // ".../from-env".
    std::string home = temp.path() + "/from-env/";
    setenv("OSTREL_HOME", home.c_str(), 1);
    EXPECT_EQ(Container::rootDirectory(), temp.path() + "/from-env");
    EXPECT_EQ(Container::documentsDirectory(), temp.path() + "/from-env/Documents");
    EXPECT_TRUE(fs::is_directory(temp.path() + "/from-env/Documents"));
    if (old)
        setenv("OSTREL_HOME", saved.c_str(), 1);
    else
        unsetenv("OSTREL_HOME");
}

class AppBundleTest : public ::testing::Test {
protected:
    void SetUp() override { Bundle::main().resetForTesting(); }
    void TearDown() override
    {
        // Cleared before the reset, so a later lookup can't pick up the directory of a test that
        // has ended.
        unsetenv("OSTREL_BUNDLE");
        Bundle::main().resetForTesting();
    }
};

TEST_F(AppBundleTest, InfoPlistValuesOfTheShippedBundle)
{
    auto& bundle = Bundle::main();
    ASSERT_FALSE(bundle.resourcePath().empty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(bundle.resourcePath()) / "Info.plist"));
    EXPECT_EQ(bundle.infoValue("CFBundleName"), "Ostrel");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.ostrel.player");
    EXPECT_EQ(bundle.shortVersion(), "1.0.0");
    EXPECT_EQ(bundle.bundleVersion(), "1");
    EXPECT_EQ(bundle.infoValue("NoSuchKey"), "");
}

TEST_F(AppBundleTest, EnvironmentBundleAndResourcePaths)
{
    ostrel::test::TempContainer temp;
    fs::path dir = fs::path(temp.path()) / "MyBundle";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleName</key><string>Other</string>
<key>CFBundleVersion</key><integer>7</integer>
<key>UISupportedInterfaceOrientations</key><array><string>Portrait</string><integer>1</integer><string>LandscapeLeft</string></array>
</dict></plist>)";
    std::ofstream(dir / "sub" / "page.html") << "<p>";
    // Lies beside the bundle, so the "../secret" cases below name a file that does exist, and an
    // empty answer means the path was refused.
    std::ofstream(fs::path(temp.path()) / "secret.txt") << "outside";
    setenv("OSTREL_BUNDLE", dir.c_str(), 1);

    auto& bundle = Bundle::main();
    EXPECT_EQ(bundle.resourcePath(), dir.string());
    EXPECT_EQ(bundle.bundleName(), "Other");
    EXPECT_EQ(bundle.bundleVersion(), ""); // not a string value
    // Arrays keep their strings in order and skip the rest.
    EXPECT_EQ(bundle.infoArray("UISupportedInterfaceOrientations"),
              (std::vector<std::string> {"Portrait", "LandscapeLeft"}));
    EXPECT_TRUE(bundle.infoArray("CFBundleName").empty());
    EXPECT_TRUE(bundle.infoArray("missing").empty());
    EXPECT_EQ(bundle.pathForResource("sub/page", "html"), (dir / "sub" / "page.html").string());
    EXPECT_EQ(bundle.pathForResource("Info", "plist"), (dir / "Info.plist").string());
    struct Case {
        const char* name;
        const char* type;
    };
    // "sub/../../secret" enters sub, climbs back to the bundle and then out of it, landing on
    // secret.txt. "sub" exists but is a directory, so it gives an empty path too.
    for (auto c : {Case {"missing", "html"}, Case {"../secret", "txt"}, Case {"sub/../../secret", "txt"},
                   Case {"/etc/hostname", ""}, Case {"", "plist"}, Case {"sub", ""}})
        EXPECT_EQ(bundle.pathForResource(c.name, c.type), "") << c.name;
}

TEST_F(AppBundleTest, BrokenInfoPlistGivesNoValues)
{
    ostrel::test::TempContainer temp;
    // The text stops with both containers open and the key without a value; the name then reads as
    // empty, with no partial result.
    std::ofstream(fs::path(temp.path()) / "Info.plist") << "<plist><dict><key>CFBundleName</key>";
    setenv("OSTREL_BUNDLE", temp.path().c_str(), 1);
    EXPECT_EQ(Bundle::main().bundleName(), "");
}

} // namespace
