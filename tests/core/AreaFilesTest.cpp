#include "runtime/core/AreaFiles.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "tests/core/fixtures/FilesFixture.h"
#include "tests/support/FileSizeLimit.h"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

class AreaFilesTest : public ostrel::test::FilesFixture {
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        FileUtils::setWorkDirectory(m_root + "/work");
        FileUtils::makeDirectories(m_root + "/work");
        FileSystem::init();
        m_user = m_root + "/work/user/";
        m_outside = m_root + "/outside/";
        put("outside/secret.txt", "SECRET");
        put("work/user/real.txt", "REAL");
        put("work/user/dir/in.txt", "IN");
        // Planted by another program: a file link out, a directory link out, a link inside.
        fs::create_symlink(m_outside + "secret.txt", m_user + "file-link");
        fs::create_directory_symlink(m_outside, m_user + "dir-link");
        fs::create_symlink(m_user + "real.txt", m_user + "inner-link");
        fs::create_directory_symlink(m_user + "dir", m_user + "inner-dir-link");
    }
    void TearDown() override
    {
        FileSystem::resetForTesting();
        FilesFixture::TearDown();
    }

    static ResolvedPath user(const std::string& path) { return FileSystem::resolvePath("user://user/" + path); }

    // What is outside the area, name by name.
    std::vector<std::string> outsideNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_outside))
            names.push_back(entry.path().lexically_relative(m_outside).string());
        return names;
    }

    std::string contents(const std::string& relative) const
    {
        std::ifstream in(m_root + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_user;
    std::string m_outside;
};

// Every operation, on each kind of link, as the file itself and as a directory on the way:
// each fails, and nothing outside changes. The same operations on real files work.
TEST_F(AreaFilesTest, NoOperationFollowsALink)
{
    const char data[] = "X";
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Case> refused = {
        {"stat file link",
         [] {
             struct stat info;
             return AreaFiles::stat(user("file-link"), info) && S_ISREG(info.st_mode);
         }},
        {"isFile file link", [] { return AreaFiles::isFile(user("file-link")); }},
        {"isFile inner link", [] { return AreaFiles::isFile(user("inner-link")); }},
        {"isFile through dir link", [] { return AreaFiles::isFile(user("dir-link/secret.txt")); }},
        {"isFile through inner dir link", [] { return AreaFiles::isFile(user("inner-dir-link/in.txt")); }},
        {"isDirectory dir link", [] { return AreaFiles::isDirectory(user("dir-link")); }},
        {"open file link", [] { return AreaFiles::open(user("file-link"), O_RDONLY).valid(); }},
        {"create through dir link",
         [] { return AreaFiles::open(user("dir-link/made.txt"), O_WRONLY | O_CREAT).valid(); }},
        {"read file link",
         [] {
             ByteBuffer out;
             return AreaFiles::read(user("file-link"), out);
         }},
        {"read inner link",
         [] {
             ByteBuffer out;
             return AreaFiles::read(user("inner-link"), out);
         }},
        {"read through dir link",
         [] {
             ByteBuffer out;
             return AreaFiles::read(user("dir-link/secret.txt"), out);
         }},
        {"replace file link", [&] { return AreaFiles::replace(user("file-link"), data, 1); }},
        {"replace through dir link", [&] { return AreaFiles::replace(user("dir-link/made.txt"), data, 1); }},
        {"append file link", [&] { return AreaFiles::append(user("file-link"), data, 1); }},
        {"append through dir link", [&] { return AreaFiles::append(user("dir-link/secret.txt"), data, 1); }},
        {"list dir link",
         [] {
             std::vector<std::string> names;
             return AreaFiles::list(user("dir-link"), names);
         }},
        {"mkdir through dir link", [] { return AreaFiles::makeDirectory(user("dir-link/sub"), false); }},
        {"mkdir parents through dir link", [] { return AreaFiles::makeDirectory(user("dir-link/a/b"), true); }},
        {"remove through dir link", [] { return AreaFiles::remove(user("dir-link/secret.txt"), false); }},
        {"rename into dir link", [] { return AreaFiles::rename(user("real.txt"), user("dir-link/moved.txt")); }},
        {"rename from dir link", [] { return AreaFiles::rename(user("dir-link/secret.txt"), user("got.txt")); }},
        {"rename a link", [] { return AreaFiles::rename(user("file-link"), user("renamed-link")); }},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(c.run()) << c.name;
    EXPECT_EQ(outsideNames(), std::vector<std::string> {"secret.txt"});
    EXPECT_EQ(contents("outside/secret.txt"), "SECRET");
    EXPECT_TRUE(fs::is_symlink(m_user + "file-link"));
    EXPECT_TRUE(fs::is_regular_file(m_user + "real.txt"));

    // A recursive removal of a directory holding links removes the links, not what they name.
    fs::create_directory_symlink(m_outside, m_user + "dir/link-out");
    EXPECT_TRUE(AreaFiles::remove(user("dir"), true));
    EXPECT_FALSE(fs::exists(m_user + "dir"));
    EXPECT_EQ(outsideNames(), std::vector<std::string> {"secret.txt"});

    // Real files and directories of the area.
    ByteBuffer bytes;
    ASSERT_TRUE(AreaFiles::read(user("real.txt"), bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "REAL");
    EXPECT_TRUE(AreaFiles::makeDirectory(user("a/b/c"), true));
    EXPECT_TRUE(AreaFiles::replace(user("a/b/c/f.txt"), "F", 1));
    EXPECT_TRUE(AreaFiles::append(user("a/b/c/f.txt"), "G", 1));
    EXPECT_EQ(contents("work/user/a/b/c/f.txt"), "FG");
    EXPECT_TRUE(AreaFiles::rename(user("a/b/c/f.txt"), user("f.txt")));
    std::vector<std::string> names;
    EXPECT_TRUE(AreaFiles::list(user("a/b/c"), names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(AreaFiles::isDirectory(FileSystem::resolvePath("user://user")));
    EXPECT_TRUE(AreaFiles::remove(user("a"), true));
    // A link is removed as itself.
    EXPECT_TRUE(AreaFiles::remove(user("file-link"), false));
    EXPECT_EQ(contents("outside/secret.txt"), "SECRET");
    // Nothing outside the three areas.
    ResolvedPath package = FileSystem::resolvePath("a.png");
    EXPECT_FALSE(AreaFiles::replace(package, "P", 1));
}

} // namespace

namespace {

// The game's appends and replacements on a disk that takes only part of them: the file keeps
// what it held, so a retry does not double the data.
TEST_F(AreaFilesTest, WritesTheDiskRefusesLeaveTheFileAsItWas)
{
    std::string old(100000, 'o');
    ASSERT_TRUE(AreaFiles::replace(user("save.bin"), old.data(), old.size()));
    ASSERT_TRUE(AreaFiles::replace(user("whole.bin"), old.data(), old.size()));
    std::string more(2 << 20, 'm');
    {
        ostrel::test::FileSizeLimit full(1 << 20);
        // errno names the write's cause, so the game can be told it.
        errno = 0;
        EXPECT_FALSE(AreaFiles::append(user("save.bin"), more.data(), more.size()));
        EXPECT_EQ(errno, EFBIG);
        errno = 0;
        EXPECT_FALSE(AreaFiles::replace(user("whole.bin"), more.data(), more.size()));
        EXPECT_EQ(errno, EFBIG);
    }
    for (const char* name : {"work/user/save.bin", "work/user/whole.bin"}) {
        std::string kept = contents(name);
        EXPECT_TRUE(kept == old) << name << ": " << kept.size() << " bytes";
    }
    for (const auto& entry : fs::directory_iterator(m_user))
        EXPECT_EQ(entry.path().filename().string().find(".fs-write-"), std::string::npos) << entry.path();
    EXPECT_TRUE(AreaFiles::append(user("save.bin"), more.data(), more.size()));
    EXPECT_EQ(fs::file_size(m_user + "save.bin"), old.size() + more.size());
}

// From now on this process's system calls `calls` fail with `error` and do nothing, as calls a
// damaged disk refuses would; no privilege is needed, and there is no way back, so it is for a
// child process. False when the filter could not be set (the reason in errno).
bool failSystemCalls(std::initializer_list<long> calls, int error)
{
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t arch = 0;
#endif
    if (arch == 0) {
        errno = ENOSYS;
        return false;
    }
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (long call : calls) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter {static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A refused write whose clean-up fails too (the cut back of an append, the removal of a
// replacement's temporary file): the game is still told the write's cause, not the clean-up's.
TEST_F(AreaFilesTest, TheCauseOfARefusedWriteSurvivesAFailingCleanUp)
{
    if (prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0)
        GTEST_SKIP() << "no system call filters here: " << std::strerror(errno);
    std::string old(100000, 'o');
    ASSERT_TRUE(AreaFiles::replace(user("save.bin"), old.data(), old.size()));
    std::string more(2 << 20, 'm');
    // Each run of this test in a process of its own: the filter stays with the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string told = "append errno " + std::to_string(EFBIG) + ", replace errno " + std::to_string(EFBIG);
    EXPECT_EXIT(
        {
            ostrel::test::FileSizeLimit full(1 << 20);
            if (!failSystemCalls({__NR_ftruncate, __NR_unlinkat}, EIO)) {
                std::fprintf(stderr, "no filter: %s\n", std::strerror(errno));
                _exit(1);
            }
            errno = 0;
            const bool appended = AreaFiles::append(user("save.bin"), more.data(), more.size());
            const int appendError = errno;
            errno = 0;
            const bool replaced = AreaFiles::replace(user("whole.bin"), more.data(), more.size());
            const int replaceError = errno;
            std::fprintf(stderr, "append errno %d, replace errno %d\n", appendError, replaceError);
            _exit(appended || replaced ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), told);
}

} // namespace
