/*
 * Covers the platform helpers: Base64, text conversion, file and directory work, bundle access,
 * device facts, JSON output, the photo album and view geometry. Most pure conversions run through
 * tables of input and expected output. File tests work in a TempDir that is removed when the test
 * ends. Tests that change process-wide state, such as the current directory, the OSTREL_BUNDLE
 * variable or the platform singletons, put it back themselves, because no fixture does it for
 * them.
 */
#include "runtime/core/PlatformUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "platform/app/Application.h"
#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "platform/device/Device.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/FileSizeLimit.h"

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

// Owns a fresh directory for one test and deletes it with its contents on destruction. The /
// operator joins by plain text, so a name may hold several components or a trailing slash.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern must
        // be a writable string.
        std::string pattern = (fs::temp_directory_path() / "ostrel-utils-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // would end the process if it left a destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string bytesOf(const std::vector<std::uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// A file that cannot be opened reads as an empty string, so callers comparing with non-empty
// content notice a missing file.
std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeTextFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next call sees the full content.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(Base64, EncodePadsEachTailLength)
{
    // The last row passes its length explicitly because its fourth byte is NUL and would otherwise
    // end the string.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {std::string("\xFF\xFE\xFD\x00", 4), "//79AA=="},
    };
    for (const auto& c : cases) {
        std::string encoded = base64Encode(c.in.data(), c.in.size());
        EXPECT_EQ(encoded, c.out) << c.in;
        // Each started group of three bytes takes four characters: 4 bytes give 4 * ((4 + 2) / 3)
        // = 8.
        EXPECT_EQ(encoded.size(), 4 * ((c.in.size() + 2) / 3));
    }
}

TEST(Base64, DecodeSkipsWhatIsNotAlphabet)
{
    // In the row with "=" mid-text, the characters left are ZgZg, with the values 25, 32, 25, 32.
    // Their 24 bits regroup into the bytes 66 06 60, not into two separate "f" results.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Zm9vYmE=", "fooba"},
        {"Zm9v\nYmE=", "fooba"},                      // line break inside
        {"Zm9v YmE=\r\n", "fooba"},                   // blank and CRLF
        {"Zm9vYmE", "fooba"},                         // padding removed: 3 left over give 2 bytes
        {"Zg", "f"},                                  // 2 left over give 1 byte
        {"Zm9vY", "foo"},                             // a single left-over character gives nothing
        {"Zg==Zg==", std::string("\x66\x06\x60", 3)}, // "=" mid-text is skipped too: ZgZg
        {"*!Zm9v?", "foo"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(base64Decode(c.in)), c.out) << c.in;
}

TEST(Base64, EveryByteRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on pass through the three
    // possible tail lengths in turn.
    for (std::size_t n = 0; n <= all.size(); n += 37) {
        std::string encoded = base64Encode(all.data(), n);
        EXPECT_EQ(bytesOf(base64Decode(encoded)), all.substr(0, n));
    }
}

TEST(TextConversion, Utf16ToUtf8Surrogates)
{
    // The pair stands for 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which takes four bytes in
    // UTF-8.
    const char16_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(utf16ToUtf8(pair, 2), "\xF0\x9F\x98\x80");
    // A length of -1 means up to the terminating zero, which is why this array ends in one.
    EXPECT_EQ(utf16ToUtf8(pair, -1), "\xF0\x9F\x98\x80");
    // A high surrogate without its partner is dropped, and the unit after it is still converted
    // rather than swallowed.
    const char16_t highThenA[] = {0xD83D, u'A'};
    EXPECT_EQ(utf16ToUtf8(highThenA, 2), "A");
    const char16_t highAtEnd[] = {u'x', 0xD83D};
    EXPECT_EQ(utf16ToUtf8(highAtEnd, 2), "x");
    // These three characters take one, two and three bytes in UTF-8.
    const char16_t mixed[] = {u'a', 0x00E9, 0x4E2D, 0};
    EXPECT_EQ(utf16ToUtf8(mixed, -1), "a\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(cfStringToUtf8(u""), "");
    EXPECT_EQ(utf16ToUtf8(nullptr, 3), "");
}

TEST(TextConversion, CharsetToUtf8)
{
    struct Case {
        std::string bytes;
        const char* charset;
        // The optional keeps a failed conversion apart from an empty result: empty GBK input gives
        // "", while an unknown charset or a cut-off sequence gives nullopt.
        std::optional<std::string> out;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", "GBK", "\xE4\xB8\xAD\xE6\x96\x87"}, // 中文
        {"\xD6\xD0\xCE\xC4", "gbk", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "latin1", "caf\xC3\xA9"},
        {"caf\xE9", "windows-1252", "caf\xC3\xA9"},
        {"", "GBK", ""},
        {std::string("ab\0cd", 5), "ISO-8859-1", std::string("ab\0cd", 5)}, // NULs are characters too
        {"caf\xE9", "x-no-such-charset", std::nullopt},
        {"caf\xE9", "UTF-8//TRANSLIT", std::nullopt}, // converter options are not names
        {"caf\xE9", "", std::nullopt},
        {"\xD6", "GBK", std::nullopt},      // cut-off sequence
        {"caf\xE9", "UTF-8", std::nullopt}, // not UTF-8 at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertCharsetToUtf8(c.bytes.data(), c.bytes.size(), c.charset), c.out) << c.charset;
    // A null pointer is refused even with length 0, unlike the empty string in the table above.
    EXPECT_EQ(convertCharsetToUtf8(nullptr, 0, "GBK"), std::nullopt);
    EXPECT_EQ(convertCharsetToUtf8("a", 1, nullptr), std::nullopt);

    // Long enough to make the output buffer grow.
    std::string big(5000, '\xE9');
    // Each 0xE9 becomes the two bytes C3 A9, so 5000 bytes grow to 10000.
    auto converted = convertCharsetToUtf8(big.data(), big.size(), "ISO-8859-1");
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->size(), 10000u);
}

TEST(TextConversion, TruncateKeepsCharactersWhole)
{
    struct Case {
        std::u16string text;
        // The index counts UTF-16 units, not characters: the emoji in "a\U0001F600b" fills units 1
        // and 2, so cutting at either leaves "a". An index past the end keeps the whole text.
        std::size_t index;
        std::u16string out;
    } cases[] = {
        {u"abc", 3, u"abc"},           {u"abc", 10, u"abc"},           {u"abc", 1, u"a"},
        {u"a\U0001F600b", 1, u"a"}, // at the high surrogate
        {u"a\U0001F600b", 2, u"a"}, // at the low surrogate
        {u"ae\u0301x", 2, u"a"},    // at the combining accent: its base goes too
        {u"ae\u0301\u0302x", 3, u"a"}, {u"ae\u0301x", 3, u"ae\u0301"}, {u"\u0301x", 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncateToCharacterIndex(c.text, c.index), c.out) << c.index;
}

TEST(Files, ReadWholeFile)
{
    TempDir dir;
    writeTextFile(dir / "empty", "");
    writeTextFile(dir / "text", "hello");
    fs::create_directory(dir / "sub");

    // An empty file, a missing one and a directory all give an empty buffer, so the result alone
    // cannot tell them apart.
    EXPECT_TRUE(readWholeFile(dir / "empty").empty());
    EXPECT_TRUE(readWholeFile(dir / "missing").empty());
    EXPECT_TRUE(readWholeFile(dir / "sub").empty());
    ByteBuffer text = readWholeFile(dir / "text");
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), 5), "hello");
    EXPECT_EQ(text.data()[5], 0) << "a NUL follows the content";
}

TEST(Files, WriteWholeFileAndAppend)
{
    TempDir dir;
    EXPECT_TRUE(writeWholeFile(dir / "w", "abc", 3));
    // The second write is shorter on purpose: the file must become "x", not "xbc".
    EXPECT_TRUE(writeWholeFile(dir / "w", "x", 1));
    EXPECT_EQ(readTextFile(dir / "w"), "x");
    // A null pointer is accepted when the size is 0 and still creates the file; with a size above
    // 0 it is refused.
    EXPECT_TRUE(writeWholeFile(dir / "zero", nullptr, 0));
    EXPECT_TRUE(isRegularFile(dir / "zero"));
    EXPECT_FALSE(writeWholeFile(dir / "null", nullptr, 2));
    EXPECT_FALSE(writeWholeFile(dir / "no/such/dir", "a", 1));

    EXPECT_TRUE(appendToFile(dir / "a", "ab", 2));
    EXPECT_TRUE(appendToFile(dir / "a", "cd", 2));
    EXPECT_EQ(readTextFile(dir / "a"), "abcd");
    EXPECT_FALSE(appendToFile("", "a", 1));
    EXPECT_FALSE(appendToFile(dir / "n", nullptr, 1));
    EXPECT_FALSE(fs::exists(dir / "n"));

    // A relative path is refused and creates nothing, wherever the process stands.
    fs::path previous = fs::current_path();
    // The process stands inside the temporary directory for this check, so a file made by mistake
    // would appear where the next lines look.
    fs::current_path(dir.path());
    EXPECT_FALSE(appendToFile("relative.txt", "a", 1));
    EXPECT_FALSE(fs::exists(dir / "relative.txt"));
    fs::current_path(previous);
}

// A disk that refuses part of a write leaves each file as it was: a retry never finds half of
// its data already there, and a replaced file keeps its old content.
TEST(Files, WritesTheDiskRefusesLeaveTheFilesAsTheyWere)
{
    TempDir dir;
    std::string old(100000, 'o');
    ASSERT_TRUE(writeWholeFile(dir / "grown", old.data(), old.size()));
    ASSERT_TRUE(writeWholeFile(dir / "replaced", old.data(), old.size()));
    // The sizes are chosen around the limit of 1048576 bytes: the old 100000 bytes fit, but
    // 2097152 more do not, so part of an append could be written before the refusal.
    std::string more(2 << 20, 'm');
    {
        // The limit lasts for this block only; the append at the end of the test needs more room
        // than it allows.
        ostrel::test::FileSizeLimit full(1 << 20);
        EXPECT_FALSE(appendToFile(dir / "grown", more.data(), more.size()));
        EXPECT_FALSE(appendToFile(dir / "made", more.data(), more.size()));
        EXPECT_FALSE(writeWholeFile(dir / "replaced", more.data(), more.size()));
    }
    EXPECT_EQ(fs::file_size(dir / "grown"), old.size());
    std::string replaced = readTextFile(dir / "replaced");
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing two texts of 100000
    // characters; the size is reported instead.
    EXPECT_TRUE(replaced == old) << replaced.size() << " bytes";
    EXPECT_FALSE(fs::exists(dir / "made")) << "a failed append made the file";
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    // Only "grown" and "replaced" may be left, so a leftover under another name raises the count.
    EXPECT_EQ(entries, 2u) << "a temporary file was left behind";
    // With room again the same append lands once.
    EXPECT_TRUE(appendToFile(dir / "grown", more.data(), more.size()));
    EXPECT_EQ(fs::file_size(dir / "grown"), old.size() + more.size());
}

TEST(Files, PathPredicatesAndTimes)
{
    TempDir dir;
    writeTextFile(dir / "f", "1");
    EXPECT_TRUE(isRegularFile(dir / "f"));
    EXPECT_FALSE(isDirectoryPath(dir / "f"));
    EXPECT_TRUE(isDirectoryPath(dir.path()));
    EXPECT_FALSE(isRegularFile(dir / "missing"));
    EXPECT_FALSE(isRegularFile(""));

    EXPECT_FALSE(isAbsolutePath(""));
    EXPECT_TRUE(isAbsolutePath("/a"));
    EXPECT_FALSE(isAbsolutePath("a/b"));
    EXPECT_FALSE(isAbsolutePathCStr(nullptr));
    EXPECT_TRUE(isAbsolutePathCStr("/"));

    // utimbuf holds the access time first and the modification time second. The two differ so that
    // returning the wrong one is noticed.
    utimbuf times {1000000000, 1234567890};
    ASSERT_EQ(::utime((dir / "f").c_str(), &times), 0);
    EXPECT_EQ(getFileModificationTime(dir / "f"), 1234567890);
    // A missing file gives 0, the same number as a file dated at the epoch.
    EXPECT_EQ(getFileModificationTime(dir / "missing"), 0);

    EXPECT_TRUE(renameFile(dir / "f", dir / "g"));
    // The first rename took "f" away, so a second one has no source and reports failure.
    EXPECT_FALSE(renameFile(dir / "f", dir / "h"));
    EXPECT_TRUE(removeFile(dir / "g"));
    EXPECT_FALSE(removeFile(dir / "g"));
}

TEST(Files, MakeDirectories)
{
    TempDir dir;
    writeTextFile(dir / "file", "x");
    struct Case {
        std::string path;
        bool result;
        // Left empty where creation must fail, which skips the directory check in the loop.
        std::string mustExist;
    } cases[] = {
        {dir / "one", true, dir / "one"},     // parent exists: one directory
        {dir / "a/b/c", true, dir / "a/b/c"}, // every missing component
        {dir / "t/u/", true, dir / "t/u"},    // one trailing "/"
        {dir / "a/b", true, dir / "a/b"},     // already there
        {dir / "file", false, ""},            // exists as a regular file
        {dir / "file/sub", false, ""},        // under a regular file
        {"/", true, "/"},
    };
    // The rows share one directory and their order counts: "a/b" is already there because "a/b/c"
    // was made before it.
    for (const auto& c : cases) {
        EXPECT_EQ(makeDirectories(c.path), c.result) << c.path;
        if (!c.mustExist.empty()) {
            EXPECT_TRUE(isDirectoryPath(c.mustExist)) << c.mustExist;
        }
    }

    // A relative path whose first component is missing is not made.
    fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_FALSE(makeDirectories("rel/x"));
    EXPECT_FALSE(fs::exists(dir / "rel"));
    // "one" was made by the table above, so here the first component of the relative path exists.
    EXPECT_TRUE(makeDirectories("one/rel"));
    EXPECT_TRUE(isDirectoryPath(dir / "one/rel"));
    fs::current_path(previous);
}

TEST(Files, MakeParentDirectories)
{
    TempDir dir;
    fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_FALSE(makeParentDirectories(""));
    // A bare name, or a name directly below the root, has nothing to create, and that counts as
    // success.
    EXPECT_TRUE(makeParentDirectories("name"));
    EXPECT_TRUE(makeParentDirectories("/name"));
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is made for a bare name";
    fs::current_path(previous);

    EXPECT_TRUE(makeParentDirectories(dir / "p/q/file.txt"));
    EXPECT_TRUE(isDirectoryPath(dir / "p/q"));
    EXPECT_FALSE(fs::exists(dir / "p/q/file.txt"));
    // The trailing slash makes "x/y" the part before the last separator, yet only "x" is made: the
    // slash is dropped first and "y" is taken as the name.
    EXPECT_TRUE(makeParentDirectories(dir / "x/y/"));
    EXPECT_TRUE(isDirectoryPath(dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "x/y"));
}

TEST(Files, BundleFiles)
{
    TempDir dir;
    fs::create_directories(dir / "data/sub");
    writeTextFile(dir / "data/a.txt", "bundled");
    ::setenv("OSTREL_BUNDLE", dir.path().c_str(), 1);
    // The reset follows the change of OSTREL_BUNDLE so that the shared bundle takes up the new
    // directory. The same order is kept when the variable is removed at the end.
    platform::Bundle::main().resetForTesting();

    EXPECT_EQ(getBundleResourcePath(), dir.path());
    EXPECT_TRUE(bundleFileExists("data/a.txt"));
    // Each predicate accepts only its own kind: a directory is no bundle file, and a file is no
    // bundle directory.
    EXPECT_FALSE(bundleFileExists("data/sub"));
    EXPECT_TRUE(bundleDirectoryExists("data/sub"));
    EXPECT_FALSE(bundleDirectoryExists("data/a.txt"));
    ByteBuffer read = readBundleFile("data/a.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), read.size()), "bundled");

    ::unsetenv("OSTREL_BUNDLE");
    platform::Bundle::main().resetForTesting();
}

TEST(SystemFacts, VersionCode)
{
    struct Case {
        const char* version;
        // The first part sits at bit 24, the second at bit 16 and the third at bit 0, so codes
        // compare in version order. "12.1.3" gives 0x0C010003.
        std::uint32_t code;
    } cases[] = {
        {"17.4", 17u << 24 | 4u << 16},
        {"12.0", 12u << 24},
        {"12.1.3", 12u << 24 | 1u << 16 | 3u},
        {"16", 16u << 24},
        {"10_3_1", 10u << 24 | 3u << 16 | 1u}, // any one separator
        {"17..4", 17u << 24 | 4u},             // the empty part counts as 0
        {"", 0},
        {"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemVersionCodeOf(c.version), c.code) << c.version;
    EXPECT_EQ(systemVersionCode(), systemVersionCodeOf(platform::Device::systemVersion()));
}

TEST(SystemFacts, DeviceStrings)
{
    platform::Device::setSystemVersionForTesting("15.2");
    platform::Device::setMachineModelForTesting("iPhone13,2");
    EXPECT_EQ(getOsNameAndVersion(), platform::Device::systemName() + " 15.2");
    EXPECT_EQ(getDeviceModel(), "iPhone13,2");
    // Drops the overrides set above, so later tests do not see the invented version and model.
    platform::Device::resetForTesting();
    EXPECT_STREQ(getCpuArchName(), "arm64");
    EXPECT_STREQ(getDeviceBrand(), "Apple");
    EXPECT_STREQ(getPlatformName(), "ios");
}

TEST(SystemFacts, ThreadNameIsCut)
{
    // Linux allows 15 characters and a terminating NUL for a thread name and rejects longer ones,
    // so the helper has to cut the name for it to be set at all.
    setThreadName("a-very-long-worker-thread-name");
    char name[32] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), name, sizeof name), 0);
    EXPECT_STREQ(name, "a-very-long-wor");
}

namespace {
std::string profile(const std::string& entitlements)
{
    return std::string("\x30\x82signed-envelope\x01\x02", 19)
        + "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Name</key><string>p</string>" + entitlements
        + "</dict></plist>" + std::string("\x00\xA0trailer", 9);
}
} // namespace

TEST(SystemFacts, DevelopmentBuildFromBundleOrDevice)
{
    TempDir dir;
    ::setenv("OSTREL_BUNDLE", dir.path().c_str(), 1);
    platform::Bundle::main().resetForTesting();
    platform::Device::resetForTesting();

    EXPECT_FALSE(isDevelopmentBuild()) << "no profile: a store build";
    writeTextFile(dir / "embedded.mobileprovision",
                  profile("<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"));
    EXPECT_TRUE(isDevelopmentBuild());
    // With the profile gone, the next positive answer can come only from the device flag.
    fs::remove(dir / "embedded.mobileprovision");
    platform::Bundle::main().resetForTesting();
    platform::Device::setDevelopmentBuildForTesting(true);
    EXPECT_TRUE(isDevelopmentBuild());

    // Device and bundle are shared by the process, so both are reset before other tests use them.
    platform::Device::resetForTesting();
    ::unsetenv("OSTREL_BUNDLE");
    platform::Bundle::main().resetForTesting();
}

TEST(Json, VendorIdIsCopiedAndEscaped)
{
    platform::Device::setIdentifierForVendorForTesting("AB\"CD");
    rapidjson::Document doc;
    doc.SetObject();
    doc.AddMember("a", 1, doc.GetAllocator());
    addVendorIdToJson(doc, doc.GetAllocator());
    // The second call must not add a second "idfv" member; the expected text holds it once.
    addVendorIdToJson(doc, doc.GetAllocator());
    // The device's identifier is reset before the document is written out, so the output is right
    // only if the JSON holds its own copy of the text.
    platform::Device::resetForTesting();
    EXPECT_EQ(jsonToString(doc), R"({"a":1,"idfv":"AB\"CD"})");

    // A value that is not an object cannot take a member and has to come through unchanged.
    rapidjson::Value notObject(5);
    addVendorIdToJson(notObject, doc.GetAllocator());
    EXPECT_EQ(jsonToString(notObject), "5");
}

TEST(Photos, OnlyImagesAreSavedAndNeverReplaced)
{
    TempDir dir;
    platform::Container::setRootForTesting(dir.path());
    // The first eight bytes are the PNG signature. The kind of image is told from such leading
    // bytes, as no file name is passed.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "rest-of-png";
    const std::string jpeg = "\xFF\xD8\xFF\xE0jpeg-body";

    saveImageToPhotosAlbum("plain text", 10);
    // Four bytes hold only half of the PNG signature, so this is not accepted as an image.
    saveImageToPhotosAlbum(png.data(), 4);
    saveImageToPhotosAlbum(nullptr, 10);
    EXPECT_FALSE(fs::exists(photosAlbumDirectory() + "/IMG_0001.png"));

    saveImageToPhotosAlbum(png.data(), png.size());
    saveImageToPhotosAlbum(jpeg.data(), jpeg.size());
    // Saving the same picture again makes a third file. The number runs on across both extensions,
    // and the refused calls above used none up.
    saveImageToPhotosAlbum(png.data(), png.size());
    std::string album = photosAlbumDirectory();
    EXPECT_EQ(album, dir / "Photos");
    EXPECT_EQ(readTextFile(album + "/IMG_0001.png"), png);
    EXPECT_EQ(readTextFile(album + "/IMG_0002.jpg"), jpeg);
    EXPECT_EQ(readTextFile(album + "/IMG_0003.png"), png);
    EXPECT_EQ(std::distance(fs::directory_iterator(album), fs::directory_iterator()), 3);
    // An empty root ends the redirection, so later tests do not write into the removed directory.
    platform::Container::setRootForTesting("");
}

TEST(Views, WindowsOrientationAndFrames)
{
    auto& app = platform::Application::shared();
    // The application object is shared, so windows and orientation left by an earlier test are
    // cleared before the first check.
    app.resetForTesting();
    EXPECT_EQ(getFirstWindow(), nullptr);
    auto first = platform::Window::create(platform::Rect(0, 0, 320, 480));
    auto second = platform::Window::create(platform::Rect(0, 0, 100, 100));
    // The window created first is expected even after a second one exists.
    EXPECT_EQ(getFirstWindow(), first);

    struct Case {
        platform::Application::Orientation orientation;
        // Both portrait directions share code 0, so upside down cannot be told from upright by the
        // code.
        int code;
    } cases[] = {
        {platform::Application::Orientation::Portrait, 0},
        {platform::Application::Orientation::PortraitUpsideDown, 0},
        {platform::Application::Orientation::LandscapeLeft, 3},
        {platform::Application::Orientation::LandscapeRight, 1},
    };
    for (const auto& c : cases) {
        app.setStatusBarOrientationForTesting(c.orientation);
        EXPECT_EQ(getInterfaceOrientationCode(), c.code);
    }

    auto view = std::make_shared<platform::View>(platform::Rect(1, 2, 30, 40));
    setViewFrameY(view.get(), 7);
    // Only the y value may change; x, width and height keep the numbers given at creation.
    EXPECT_EQ(view->frame(), platform::Rect(1, 7, 30, 40));
    setViewFrameHeight(view.get(), 9);
    EXPECT_EQ(view->frame(), platform::Rect(1, 7, 30, 9));
    // A null view is ignored, and the test passes here simply by not crashing.
    setViewFrameY(nullptr, 1);
    app.resetForTesting();
}
