#include "runtime/core/FileSystem.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "runtime/core/FileUtils.h"
#include "tests/core/fixtures/FilesFixture.h"
#include "tests/core/fixtures/ZipBuilder.h"

using namespace ostrel;
using ostrel::test::ZipBuilder;
namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ostrel::test::FilesFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because m_root is used to build the work directory. That
        // directory has to be set before init(), which creates the areas inside it.
        FilesFixture::SetUp();
        FileUtils::setWorkDirectory(m_root + "/work");
        FileUtils::makeDirectories(m_root + "/work");
        FileSystem::init();
        m_work = m_root + "/work/";
    }
    void TearDown() override
    {
        // The paths kept by FileSystem are dropped before the base fixture ends, so they do not
        // carry over to a later test.
        FileSystem::resetForTesting();
        FilesFixture::TearDown();
    }

    void mountFixturePackage()
    {
        ZipBuilder::Options dated;
        // A known date on a.png, so that its file times can be compared with an exact value.
        dated.dosDate = 0x4B7A5C21;
        std::string zip =
            ZipBuilder().add("a.png", "png", dated).add("snd/b.mp3", "mp3 bytes").add("main.js", "code").buildString();
        // A failed ASSERT leaves only this helper; the calling test would go on without the
        // package.
        ASSERT_TRUE(FileUtils::mountPackage(put("game.zip", zip)));
    }

    std::string m_work;
};

TEST_F(FileSystemTest, InitLaysOutTheAreas)
{
    EXPECT_EQ(FileSystem::userDirectory(), m_work + "user/");
    EXPECT_EQ(FileSystem::cacheDirectory(), m_work + "cache/");
    EXPECT_EQ(FileSystem::tmpDirectory(), m_work + "tmp/");
    EXPECT_EQ(FileSystem::packageDirectory(), m_work + "package/");
    EXPECT_EQ(FileSystem::subpacksDirectory(), m_work + "subpacks/");
    for (const char* area : {"user", "cache", "tmp", "package", "subpacks"})
        EXPECT_TRUE(fs::is_directory(m_work + area)) << area;
}

// type is the number of the area: 0 package, 1 user, 2 cache, 3 tmp, 4 refused. Numbers are used
// so that a change in their values is noticed as well.
struct ResolveCase {
    std::string path;
    std::int32_t type;
    std::string logical; // empty: the path itself
    std::string disk;    // under the work directory; ignored for type 4
};

TEST_F(FileSystemTest, ResolvePath)
{
    const ResolveCase cases[] = {
        {"user://user/a/../b.txt", 1, "", "user/b.txt"},
        {"user://USER/x", 1, "", "user/x"},
        {"user://user/dir/", 1, "", "user/dir"},
        {"user://cache/c.dat?v=1#top", 2, "", "cache/c.dat"},
        {"user://tmp", 3, "", "tmp/"},
        {"user://tmp/", 3, "", "tmp/"},
        {"user://user/%2e%2e/x", 1, "", "user/%2e%2e/x"},
        {"user://user/a//b/./c", 1, "", "user/a/b/c"},
        {"a.png", 0, "a.png", "package/a.png"},
        {"/a.png", 0, "a.png", "package/a.png"},
        {"snd/./x/../b.mp3", 0, "snd/b.mp3", "package/snd/b.mp3"},
        {"%2e%2e/x", 0, "%2e%2e/x", "package/%2e%2e/x"},
        // Refused: unknown areas and schemes, climbing out, absolute forms, NUL.
        {"USER://user/x", 4, "", ""},
        {"user://documents/x", 4, "", ""},
        {"user://x@user/a", 4, "", ""},
        {"https://example.com/a.png", 4, "", ""},
        {"./a.png", 4, "", ""},
        {"../x", 4, "", ""},
        {":x", 4, "", ""},
        {"a/../../x", 4, "", ""},
        {"/a/../../x", 4, "", ""},
        {"//etc/passwd", 4, "", ""},
        {"user://user/../../x", 4, "", ""},
        {"user://user/..", 4, "", ""},
        {"user://tmp/a/../../user/x", 4, "", ""},
        {"user://user//etc/passwd", 4, "", ""},
        {std::string("a.png\0/../../x", 14), 4, "", ""},
        {std::string("user://user/a\0/../../../x", 25), 4, "", ""},
    };
    for (const ResolveCase& c : cases) {
        ResolvedPath resolved = FileSystem::resolvePath(c.path);
        EXPECT_EQ(resolved.type, c.type) << c.path;
        // A refused path carries no disk path at all, so a caller that ignores the type does not
        // get a usable location.
        if (c.type == ResolvedPath::Invalid) {
            EXPECT_EQ(resolved.diskPath, "") << c.path;
            EXPECT_FALSE(FileSystem::isWritable(resolved)) << c.path;
            continue;
        }
        // User paths keep the text they were given, query included, while resource names are
        // returned in their normalized form.
        EXPECT_EQ(resolved.logicalPath, c.logical.empty() ? c.path : c.logical) << c.path;
        EXPECT_EQ(resolved.diskPath, m_work + c.disk) << c.path;
        // Whatever resolves stays inside the work directory, and "." or ".."
        // never survive as a segment.
        std::string relative = fs::path(resolved.diskPath).lexically_relative(m_work).string();
        EXPECT_NE(relative.substr(0, 2), "..") << c.path;
        EXPECT_EQ(resolved.diskPath.find("/../"), std::string::npos) << c.path;
        EXPECT_EQ(FileSystem::isWritable(resolved), c.type != ResolvedPath::Package) << c.path;
    }
}

// A plain TEST, because the fixture would already have called init(). Without the areas, user
// paths have no folder to lead to and must come back as Invalid.
TEST(FileSystemBeforeInitTest, UserPathsAreRefused)
{
    FileSystem::resetForTesting();
    for (const char* path : {"user://user/x", "user://tmp", "user://cache/y"}) {
        ResolvedPath resolved = FileSystem::resolvePath(path);
        EXPECT_EQ(resolved.type, ResolvedPath::Invalid) << path;
        EXPECT_FALSE(FileSystem::isWritable(resolved)) << path;
    }
    std::string disk;
    std::string virtualPath;
    FileSystem::makeTempFilePath(&disk, &virtualPath, ".png");
    EXPECT_EQ(virtualPath.substr(0, 14), "user://tmp/tmp");
}

TEST_F(FileSystemTest, QuestionsOnResolvedPaths)
{
    mountFixturePackage();
    // The same name is put into the bundle but not into the package, so that a lookup falling back
    // to the bundle would be caught.
    put("bundle/bundle-only.png", "b");
    put("work/user/main.js", "code");
    // Starts with a three-byte UTF-8 byte order mark, followed by five letters.
    put("work/user/notes.txt", "\xEF\xBB\xBFnotes");
    fs::create_directories(m_work + "user/dir");

    ResolvedPath resource = FileSystem::resolvePath("/a.png");
    EXPECT_TRUE(FileSystem::isFile(resource));
    EXPECT_FALSE(FileSystem::isDirectory(resource));
    EXPECT_EQ(text(FileSystem::readResolved(resource, false)), "png");
    std::optional<FileStat> stat = FileSystem::statResolved(resource);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->mode, 33152u);
    EXPECT_EQ(stat->size, 3u);
    // Both times are the value given to the package entry, handed on unchanged.
    EXPECT_EQ(stat->accessTime, 0x4B7A5C21);
    EXPECT_EQ(stat->modificationTime, 0x4B7A5C21);
    EXPECT_FALSE(stat->isDirectory);

    // Only the packages count for resources; the bundle does not.
    EXPECT_FALSE(FileSystem::isFile(FileSystem::resolvePath("bundle-only.png")));
    // Script files are never described, in a package or on disk.
    EXPECT_FALSE(FileSystem::statResolved(FileSystem::resolvePath("main.js")));
    EXPECT_FALSE(FileSystem::statResolved(FileSystem::resolvePath("user://user/main.js")));

    ResolvedPath notes = FileSystem::resolvePath("user://user/notes.txt");
    EXPECT_TRUE(FileSystem::isFile(notes));
    EXPECT_EQ(text(FileSystem::readResolved(notes, false)), "notes");
    // The second argument asks for the raw bytes; with false the byte order mark is removed.
    EXPECT_EQ(text(FileSystem::readResolved(notes, true)), "\xEF\xBB\xBFnotes");
    stat = FileSystem::statResolved(notes);
    ASSERT_TRUE(stat);
    // The size is that of the file on disk, 3 + 5 = 8, and not of the text without its mark.
    EXPECT_EQ(stat->size, 8u);
    EXPECT_FALSE(stat->isDirectory);

    ResolvedPath dir = FileSystem::resolvePath("user://user/dir");
    EXPECT_FALSE(FileSystem::isFile(dir));
    EXPECT_TRUE(FileSystem::isDirectory(dir));
    stat = FileSystem::statResolved(dir);
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->isDirectory);

    // "other" is not a known area. An invalid path may still be passed on: it answers as no file
    // and with empty content.
    ResolvedPath invalid = FileSystem::resolvePath("user://other/notes.txt");
    EXPECT_FALSE(FileSystem::isFile(invalid));
    EXPECT_TRUE(FileSystem::readResolved(invalid, true).empty());
    EXPECT_FALSE(FileSystem::statResolved(FileSystem::resolvePath("user://user/missing")));
}

TEST_F(FileSystemTest, RemovePath)
{
    put("work/user/full/a.txt", "a");
    put("work/user/full/sub/b.txt", "b");
    // Without the recursive flag a folder that is not empty is refused, and its content is left in
    // place.
    EXPECT_FALSE(FileSystem::removePath(m_work + "user/full", false));
    EXPECT_TRUE(fs::exists(m_work + "user/full/a.txt"));

    // A link inside the tree goes; what it points at stays.
    std::string outside = put("outside/keep.txt", "keep");
    // One link to a folder and one to a file, because a removal that followed either would delete
    // keep.txt outside the tree.
    fs::create_directory_symlink(m_root + "/outside", m_work + "user/full/sub/link");
    fs::create_symlink(outside, m_work + "user/full/filelink");
    EXPECT_TRUE(FileSystem::removePath(m_work + "user/full", true));
    EXPECT_FALSE(fs::exists(m_work + "user/full"));
    EXPECT_TRUE(fs::exists(outside));

    // A link given as the path itself is removed as a link, even recursively.
    fs::create_directory_symlink(m_root + "/outside", m_work + "user/toplink");
    EXPECT_TRUE(FileSystem::removePath(m_work + "user/toplink", true));
    EXPECT_TRUE(fs::exists(outside));
    // A path that does not exist counts as a failure, also with the recursive flag.
    EXPECT_FALSE(FileSystem::removePath(m_work + "user/missing", true));
}

TEST_F(FileSystemTest, ParentDirectories)
{
    EXPECT_EQ(FileSystem::parentDirectoryOf(""), "");
    EXPECT_EQ(FileSystem::parentDirectoryOf("/a/b/c.txt"), "/a/b");
    // A slash at the end belongs to the last name, so the parent of "/a/b/" is "/a". An entry
    // directly under the root gives an empty text and not "/".
    EXPECT_EQ(FileSystem::parentDirectoryOf("/a/b/"), "/a");
    EXPECT_EQ(FileSystem::parentDirectoryOf("/a"), "");
    EXPECT_EQ(FileSystem::parentDirectoryOf("a"), "");
    // Creates the missing folders x and y but not z.txt itself.
    EXPECT_TRUE(FileSystem::makeParentDirectory(m_work + "user/x/y/z.txt"));
    EXPECT_TRUE(fs::is_directory(m_work + "user/x/y"));
    // A bare name has an empty parent, so creating it fails, and the log shows the empty path in
    // brackets.
    EXPECT_FALSE(FileSystem::makeParentDirectory("bare"));
    EXPECT_TRUE(logged("mkdir [] failed"));
}

TEST_F(FileSystemTest, CopiesPackageResourcesOut)
{
    mountFixturePackage();
    // The resource lives inside the zip. This call writes it into the package area and returns the
    // path of that copy.
    std::string disk = FileSystem::getStaticFileDiskPath("snd/b.mp3");
    EXPECT_EQ(disk, m_work + "package/snd/b.mp3");
    EXPECT_EQ(text(FileUtils::readFile(disk, true)), "mp3 bytes");
    // toDiskPath() resolves the name first, which drops the leading "/", while
    // getStaticFileDiskPath() further down does not.
    EXPECT_EQ(FileSystem::toDiskPath("/a.png"), m_work + "package/a.png");

    put("work/user/u.txt", "u");
    EXPECT_EQ(FileSystem::toDiskPath("user://user/u.txt"), m_work + "user/u.txt");
    EXPECT_EQ(FileSystem::toDiskPath("user://user/missing.txt"), "");

    EXPECT_EQ(FileSystem::toDiskPath("missing.png"), "");
    // For a missing resource toDiskPath() answers with an empty path and leaves no such log line;
    // the direct call below does log the failure.
    EXPECT_FALSE(logged("staticUnzipFile"));
    EXPECT_EQ(FileSystem::getStaticFileDiskPath("missing.png"), "");
    EXPECT_TRUE(logged("staticUnzipFile fileExist fail: [missing.png]"));
    // The name is taken as handed over here, so a leading "/" is not found.
    EXPECT_EQ(FileSystem::getStaticFileDiskPath("/a.png"), "");
    EXPECT_EQ(FileSystem::getStaticFileDiskPath("user://user/u.txt"), "");

    // Every call copies again.
    ASSERT_TRUE(FileUtils::writeFile(disk, "stale", 5));
    FileSystem::getStaticFileDiskPath("snd/b.mp3");
    EXPECT_EQ(text(FileUtils::readFile(disk, true)), "mp3 bytes");
}

TEST_F(FileSystemTest, TempFilePaths)
{
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
        std::string disk;
        std::string virtualPath;
        FileSystem::makeTempFilePath(&disk, &virtualPath, ".jpg");
        // The 4 is the length of "tmp_", the prefix expected right after the folder.
        EXPECT_EQ(disk.substr(0, FileSystem::tmpDirectory().size() + 4), FileSystem::tmpDirectory() + "tmp_");
        EXPECT_EQ(disk.substr(disk.size() - 4), ".jpg");
        // Only a name is chosen; creating the file is left to the caller.
        EXPECT_FALSE(fs::exists(disk));
        std::string name = disk.substr(FileSystem::tmpDirectory().size());
        EXPECT_EQ(virtualPath, "user://tmp/" + name);
        // The virtual path resolves back to the same file.
        EXPECT_EQ(FileSystem::resolvePath(virtualPath).diskPath, disk);
        names.insert(name);
    }
    // The set drops duplicates, so two entries mean that two calls in a row gave different names.
    EXPECT_EQ(names.size(), 2u);
    std::string disk;
    FileSystem::makeTempFilePath(&disk, nullptr, "/../../escape");
    // Slashes in the extension must not reach the file name, or it would lead out of the tmp
    // folder.
    EXPECT_EQ(disk.find('/', FileSystem::tmpDirectory().size()), std::string::npos);
    // Either output pointer may be null, and here both are; the call just has to return.
    FileSystem::makeTempFilePath(nullptr, nullptr, "");
}

} // namespace
