/*
 * Exercises reading, package lookup, path limits, writing and the work directory of FileUtils
 * against real files. Cases lay files down with put, whose returned path can be read back at once,
 * and compare contents as strings through text. Files under bundle/ are read by relative name,
 * while paths built on m_root reach the disk directly. Mounted packages and the work directory are
 * static state, so the cases that set them also undo them.
 */
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/core/fixtures/FilesFixture.h"
#include "tests/core/fixtures/ZipBuilder.h"

using namespace ostrel;
using ostrel::test::ZipBuilder;

namespace {

class FileUtilsTest : public ostrel::test::FilesFixture { };

struct TextCase {
    const char* name;
    // Contents with zero bytes are built with an explicit length, because a plain literal would
    // end at the first zero.
    std::string bytes;
    // Null means that the caller names no charset.
    const char* charset;
    std::string expected;
};

// Marks first, then the charset in effect: a mark overrides what the caller names.
TEST_F(FileUtilsTest, ByteOrderMarksAndCharsets)
{
    // One character, U+4E2D, in both encodings.
    const std::string gbkZhong = "\xD6\xD0";
    const std::string utf8Zhong = "\xE4\xB8\xAD";
    // The surrogate pair reads as D83D DE00 in little-endian order, which is U+1F600 or F0 9F 98
    // 80 in UTF-8. The odd-length case is a mark, two code units and a stray '!', which is
    // dropped. Mark and "A" are separate literals because \xFEA would be one hex escape. FF C0 is
    // not valid UTF-8, so getting it back unchanged shows that a UTF-8 charset means no
    // conversion.
    const TextCase cases[] = {
        {"empty", "", nullptr, ""},
        {"one byte", "A", nullptr, "A"},
        {"utf16 le mark alone", "\xFF\xFE", nullptr, ""},
        {"utf16 be mark alone", "\xFE\xFF", "gbk", ""},
        {"two plain bytes", "AB", nullptr, "AB"},
        {"utf8 mark removed", "\xEF\xBB\xBFhi", nullptr, "hi"},
        {"utf8 mark alone", "\xEF\xBB\xBF", nullptr, ""},
        {"utf8 mark beats charset", "\xEF\xBB\xBF" + utf8Zhong, "GBK", utf8Zhong},
        {"utf16 le", std::string("\xFF\xFEh\0i\0\xE9\0", 8), nullptr, "hi\xC3\xA9"},
        {"utf16 be odd length", std::string("\xFE\xFF\0h\0i!", 7), nullptr, "hi"},
        {"utf16 le surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), nullptr, "\xF0\x9F\x98\x80"},
        {"utf16 le mark and one byte",
         "\xFF\xFE"
         "A",
         nullptr, ""},
        {"gbk converted", gbkZhong, "GBK", utf8Zhong},
        {"utf-8 name any case", "\xFF\xC0", "UtF-8", "\xFF\xC0"},
        {"utf8 name any case", "\xFF\xC0", "UTF8", "\xFF\xC0"},
        {"empty charset is utf-8", "\xFF\xC0", "", "\xFF\xC0"},
    };
    for (const TextCase& c : cases) {
        std::string path = put("text.bin", c.bytes);
        EXPECT_EQ(text(FileUtils::readFile(path, false, c.charset)), c.expected) << c.name;
        // Raw reads are the bytes on disk, marks and all.
        EXPECT_EQ(text(FileUtils::readFile(path, true, c.charset)), c.bytes) << c.name;
    }
}

TEST_F(FileUtilsTest, FailedConversionKeepsBytesAndLogs)
{
    // E9 lies above 7F, so a strict ASCII conversion has to fail on the last byte.
    std::string path = put("latin.txt", "caf\xE9");
    EXPECT_EQ(text(FileUtils::readFile(path, false, "US-ASCII")), "caf\xE9");
    EXPECT_TRUE(logged("Covert to charset \"US-ASCII\" failed"));
}

TEST_F(FileUtilsTest, PackagesShadowTheBundleAndKeepTheirBytes)
{
    put("bundle/a.txt", "from bundle");
    put("bundle/bom.txt", "\xEF\xBB\xBFx");
    put("bundle/only-bundle.txt", "bundle");
    // The package repeats names from the bundle with different contents, so each result tells
    // which source answered.
    std::string zip =
        ZipBuilder().add("a.txt", "from package").add("bom.txt", "\xEF\xBB\xBFx").add("empty.txt", "").buildString();
    put("bundle/empty.txt", "bundle's non-empty copy");
    ASSERT_TRUE(FileUtils::mountPackage(put("pkg.zip", zip)));

    EXPECT_EQ(text(FileUtils::readFile("a.txt")), "from package");
    // The packaged mark stays, while the same bytes read from disk on the next line lose theirs.
    EXPECT_EQ(text(FileUtils::readFile("bom.txt")), "\xEF\xBB\xBFx");
    EXPECT_EQ(text(FileUtils::readFile(m_root + "/bundle/bom.txt")), "x");
    EXPECT_EQ(text(FileUtils::readFile("only-bundle.txt")), "bundle");
    // An empty packaged entry is still the package's answer.
    EXPECT_EQ(FileUtils::readFile("empty.txt").size(), 0u);

    EXPECT_TRUE(FileUtils::fileExists("a.txt"));
    EXPECT_TRUE(FileUtils::fileExists("only-bundle.txt"));
    EXPECT_FALSE(FileUtils::fileExists("missing.txt"));
    EXPECT_FALSE(FileUtils::fileExists(""));
    EXPECT_TRUE(FileUtils::packageContains("a.txt"));
    EXPECT_FALSE(FileUtils::packageContains("only-bundle.txt"));
    // "from package" has 12 bytes and "from bundle" 11, so the size identifies the entry.
    EXPECT_EQ(FileUtils::statInPackages("a.txt").size, 12u);

    FileUtils::unmountAll();
    EXPECT_EQ(text(FileUtils::readFile("a.txt")), "from bundle");
}

// Relative resource names never leave the bundle.
TEST_F(FileUtilsTest, RelativeNamesStayInTheBundle)
{
    // This file exists just above the bundle, so an empty read means the name was refused, not
    // that nothing was there.
    put("secret.txt", "outside");
    put("bundle/dir/in.txt", "inside");
    EXPECT_EQ(text(FileUtils::readFile("dir/../dir/./in.txt")), "inside");
    EXPECT_TRUE(FileUtils::readFile("../secret.txt").empty());
    EXPECT_TRUE(FileUtils::readFile("dir/../../secret.txt").empty());
    EXPECT_FALSE(FileUtils::fileExists("../secret.txt"));
    EXPECT_TRUE(FileUtils::isDirectory("dir"));
    EXPECT_FALSE(FileUtils::isDirectory(".."));
    // The explicit length keeps the inner zero byte. Cut at that byte the name would be
    // dir/in.txt, which exists, so an empty result shows that the shortened name was not read.
    EXPECT_TRUE(FileUtils::readFile(std::string("dir/in.txt\0/../../secret.txt", 29)).empty());
}

TEST_F(FileUtilsTest, WritesAndDirectories)
{
    std::string file = m_root + "/w/x.txt";
    // Makes w but not x.txt; the write below needs that directory.
    EXPECT_TRUE(FileUtils::createParentDirectory(file));
    EXPECT_TRUE(FileUtils::isDirectory(m_root + "/w"));
    EXPECT_TRUE(FileUtils::writeFile(file, "ab", 2));
    EXPECT_TRUE(FileUtils::appendFile(file, "cd", 2));
    EXPECT_EQ(text(FileUtils::readFile(file, true)), "abcd");
    EXPECT_FALSE(FileUtils::writeFile(file, nullptr, 3));

    EXPECT_FALSE(FileUtils::appendFile("relative.txt", "x", 1));
    // A relative name must not create a file in the process's current directory either.
    EXPECT_FALSE(std::filesystem::exists("relative.txt"));
    EXPECT_FALSE(FileUtils::createParentDirectory("bare.txt"));
    EXPECT_FALSE(FileUtils::createParentDirectory("/under-root.txt"));

    EXPECT_TRUE(FileUtils::renameFile(file, m_root + "/w/y.txt"));
    EXPECT_FALSE(FileUtils::fileExists(file));
    // The directory still holds y.txt here, so removal fails; it succeeds below once the file is
    // gone.
    EXPECT_FALSE(FileUtils::removeFile(m_root + "/w"));
    EXPECT_TRUE(FileUtils::removeFile(m_root + "/w/y.txt"));
    EXPECT_TRUE(FileUtils::removeFile(m_root + "/w"));
}

TEST_F(FileUtilsTest, WorkDirectory)
{
    // The work directory is progress, not a fault: it shows at INFO, under the default threshold.
    const std::int32_t threshold = logLevel();
    FileUtils::setWorkDirectory("/games/root");
    EXPECT_FALSE(logged("work directory: /games/root"));
    setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
    FileUtils::setWorkDirectory("/games/root");
    // Restored because the threshold is shared by the whole process.
    setLogLevel(threshold);
    EXPECT_EQ(FileUtils::getWorkDirectory(), "/games/root/");
    EXPECT_TRUE(logged("work directory: /games/root"));
    // A slash already at the end is not doubled, whereas the path above gained one.
    FileUtils::setWorkDirectory("/games/other/");
    EXPECT_EQ(FileUtils::getWorkDirectory(), "/games/other/");
    FileUtils::reset();
    EXPECT_EQ(FileUtils::getWorkDirectory(), "");
}

} // namespace
