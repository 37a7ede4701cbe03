/*
 * Checks how AppSettings is filled from a property list and changed by key. The fixture gives each
 * test a scratch directory, and write() wraps a body in the plist envelope and returns the path
 * that load() then reads. Two tests feed load() hand-made good and bad files, one works on a
 * default-constructed object through set(), and the last reads the real resource file from the
 * source tree. load() answers an optional, so the tests assert it holds a value before reading
 * fields.
 */
#include "app/AppSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using ostrel::app::AppSettings;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-settings-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's own writable
        // buffer; m_dir takes the path only after that.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string write(const std::string& body)
    {
        std::string path = m_dir + "/AppSettings.plist";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before load() opens it.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" << body
                            << "</plist>\n";
        return path;
    }
    std::string m_dir;
};

TEST_F(AppSettingsTest, ReadsTheTextsAndTheAccountDictionary)
{
    auto settings = AppSettings::load(
        write("<dict><key>EntryPage</key><string>https://e.test/i.html</string>"
              "<key>PackageNumber</key><string>9</string><key>ProbeHost</key><string>p.test</string>"
              "<key>AppId</key><string>5</string><key>AppKey</key><integer>7</integer>"
              "<key>PayNotifyHost</key><string>pay.test</string><key>PayNotifyToken</key><string>T0k</string>"
              "<key>PayNotifyServer</key><string>3</string><key>PayNotifyProduct</key><string>4</string>"
              "<key>NativeGLBatch</key><string>YES</string>"
              "<key>AccountSettings</key><dict><key>APIBase</key><string>https://api.test</string>"
              "<key>SigningKey</key><string>k</string></dict></dict>"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->entryPage, "https://e.test/i.html");
    EXPECT_EQ(settings->packageNumber, "9");
    EXPECT_EQ(settings->probeHost, "p.test");
    EXPECT_EQ(settings->appId, "5");
    EXPECT_EQ(settings->appKey, "") << "a value that is not a text stays empty";
    EXPECT_EQ(settings->nativeGLBatch, "YES");
    EXPECT_EQ(settings->account.apiBase, "https://api.test");
    EXPECT_EQ(settings->account.signingKey, "k");
    EXPECT_EQ(settings->account.webBase, "");
    // The host, token, server and product land in fixed places: pay.test as host, T0k after /h/, 3
    // after /s/ and 4 after /p/.
    EXPECT_EQ(settings->payNotifyURL(), "http://pay.test/plenth/kd/newsdk/router/h/T0k/m/pay/s/3/p/4/f/pay/");
}

TEST_F(AppSettingsTest, SetReplacesKnownKeysOnly)
{
    AppSettings settings;
    EXPECT_TRUE(settings.set("ProbeHost", "127.0.0.1"));
    EXPECT_TRUE(settings.set("AccountSettings.WebBase", "https://web.test"));
    EXPECT_FALSE(settings.set("Unknown", "x"));
    // A known prefix is not enough: the part after the dot must name an account field, so an empty
    // rest and "Nope" are both refused.
    EXPECT_FALSE(settings.set("AccountSettings.", "x"));
    EXPECT_FALSE(settings.set("AccountSettings.Nope", "x"));
    EXPECT_EQ(settings.probeHost, "127.0.0.1");
    EXPECT_EQ(settings.account.webBase, "https://web.test");
}

TEST_F(AppSettingsTest, MissingOrNonDictionaryFileGivesNone)
{
    EXPECT_FALSE(AppSettings::load(m_dir + "/none.plist").has_value());
    EXPECT_FALSE(AppSettings::load(write("<array><string>x</string></array>")).has_value());
    std::ofstream(m_dir + "/broken.plist") << "not a plist";
    EXPECT_FALSE(AppSettings::load(m_dir + "/broken.plist").has_value());
}

TEST_F(AppSettingsTest, TheShippedFileHasEveryDeploymentValue)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    // The pointer is tested before it is read, because getenv returns null for an unset variable.
    // The test fails without OSTREL_SOURCE_DIR rather than being skipped.
    ASSERT_TRUE(source && *source);
    auto settings = AppSettings::load(std::string(source) + "/resources/bundle/AppSettings.plist");
    ASSERT_TRUE(settings.has_value());
    for (const std::string* value : {&settings->entryPage, &settings->packageNumber, &settings->probeHost,
                                     &settings->appId, &settings->payNotifyHost, &settings->account.apiBase})
        EXPECT_FALSE(value->empty());
    // For the key and the token only the length is checked, so other values of 32 and 16
    // characters pass too.
    EXPECT_EQ(settings->appKey.size(), 32u);
    EXPECT_EQ(settings->payNotifyToken.size(), 16u);
}

} // namespace
