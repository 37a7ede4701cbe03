#include "runtime/web/loader/HttpCacheBudget.h"

#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/core/PlatformUtils.h"
#include "runtime/web/loader/HttpCache.h"
#include "tests/support/ProgramRun.h"

namespace ostrel {
namespace {

// Cache entries of 8 KiB bodies whose last use is set by hand: entry i was used at second i.
class HttpCacheBudgetTest : public ::testing::Test {
protected:
    std::string entry(int i) const { return m_root + "host/game/a" + std::to_string(i) + ".png#/v/" + "x"; }

    void store(int i, std::int64_t usedAt, std::size_t size = 8192)
    {
        std::string body(size, 'b');
        std::string path = entry(i);
        ASSERT_TRUE(makeParentDirectories(path));
        ASSERT_TRUE(writeWholeFile(path, body.data(), body.size()));
        std::string sidecar = "ETag: x\r\n";
        ASSERT_TRUE(writeWholeFile(HttpCache::sidecarPath(path), sidecar.data(), sidecar.size()));
        setUsedAt(i, usedAt);
    }
    void setUsedAt(int i, std::int64_t usedAt)
    {
        struct timespec times[2] = {{static_cast<time_t>(usedAt), 0}, {static_cast<time_t>(usedAt), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, HttpCache::sidecarPath(entry(i)).c_str(), times, 0), 0);
    }
    HttpCacheBudget::Roots roots() const
    {
        return [root = m_root] { return std::vector<std::string> {root}; };
    }
    bool kept(int i) const { return isRegularFile(entry(i)) && isRegularFile(HttpCache::sidecarPath(entry(i))); }

    test::ScratchDirectory m_scratch {"ostrel-cache-budget"};
    const std::string m_root = m_scratch.path() + "/http/";
};

TEST_F(HttpCacheBudgetTest, PastTheLimitTheEntriesUsedLongestAgoGo)
{
    for (int i = 0; i < 10; ++i)
        store(i, 1000 + i);
    const std::uint64_t all = HttpCacheBudget::create(roots(), 1u << 30)->measure();
    const std::uint64_t perEntry = all / 10;
    ASSERT_GE(perEntry, 8192u);

    // Entry 0 answered a load just now: of the ten it is the last to go.
    HttpCacheBudget::touch(entry(0));
    std::shared_ptr<HttpCacheBudget> budget = HttpCacheBudget::create(roots(), perEntry * 10);
    std::uint64_t evictions = HttpCacheBudget::evictions();
    budget->stored(entry(9));
    EXPECT_EQ(HttpCacheBudget::evictions(), evictions) << "ten entries fit in the limit";

    store(10, 2000);
    budget->stored(entry(10));
    EXPECT_EQ(HttpCacheBudget::evictions(), evictions + 1);
    // Down to three quarters of the limit: seven entries stay, the newest ones and entry 0.
    EXPECT_TRUE(kept(0));
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(kept(i)) << i;
    for (int i = 5; i <= 10; ++i)
        EXPECT_TRUE(kept(i)) << i;
    EXPECT_EQ(budget->measure(), perEntry * 7);
    // Emptied directories go with their entries.
    EXPECT_FALSE(std::filesystem::exists(m_root + "host/game/a1.png#"));
}

// Entries whose answers are still to be read are passed by: the oldest one (pinned through a
// path with a link in it, as a reader may spell it) and the one just stored.
TEST_F(HttpCacheBudgetTest, AnEntryStillToBeReadIsPassedBy)
{
    for (int i = 0; i < 10; ++i)
        store(i, 1000 + i);
    const std::uint64_t perEntry = HttpCacheBudget::create(roots(), 1u << 30)->measure() / 10;
    std::shared_ptr<HttpCacheBudget> budget = HttpCacheBudget::create(roots(), perEntry * 10);
    std::filesystem::create_directory_symlink(m_scratch.path(), m_scratch.path() + "/link");
    std::string linked = m_scratch.path() + "/link/http/" + entry(0).substr(m_root.size());
    HttpCacheBudget::Pin oldest = budget->pin(linked);
    HttpCacheBudget::Pin newest = budget->pin(entry(10));
    store(10, 2000);
    budget->stored(entry(10));
    // Four unpinned entries go in place of the oldest one.
    EXPECT_TRUE(kept(0));
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(kept(i)) << i;
    for (int i = 5; i <= 10; ++i)
        EXPECT_TRUE(kept(i)) << i;
}

// An entry larger than the whole cache stays while any of its readers has not read it, and goes
// when the last one lets go.
TEST_F(HttpCacheBudgetTest, AnEntryPastTheLimitGoesWhenItsLastReaderLetsGo)
{
    for (int i = 0; i < 3; ++i)
        store(i, 1000 + i);
    const std::uint64_t perEntry = HttpCacheBudget::create(roots(), 1u << 30)->measure() / 3;
    std::shared_ptr<HttpCacheBudget> budget = HttpCacheBudget::create(roots(), perEntry * 4);
    budget->measure();
    HttpCacheBudget::Pin first = budget->pin(entry(3));
    HttpCacheBudget::Pin second = budget->pin(entry(3));
    store(3, 2000, 8 * 8192);
    budget->stored(entry(3));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(kept(i)) << i;
    EXPECT_TRUE(kept(3));
    first.release();
    EXPECT_TRUE(kept(3)) << "a reader still has to read it";
    HttpCacheBudget::Pin moved = std::move(second);
    EXPECT_TRUE(kept(3));
    moved.release();
    EXPECT_FALSE(kept(3));
    EXPECT_EQ(budget->measure(), 0u);
}

// Temporary files of a process that no longer runs (a killed download, a sidecar half written, a
// picture no cache keeps) go; those of a process still running, this one's, stay, and so does
// every entry.
TEST_F(HttpCacheBudgetTest, TemporaryFilesOfProcessesNoLongerRunningGo)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child), running = std::to_string(getpid());
    store(1, 1000);
    struct Row {
        std::string name;
        bool stays;
    };
    const Row rows[] = {
        {entry(2) + "#temp" + gone + "-1", false},
        {HttpCache::sidecarPath(entry(1)) + "#temp" + gone + "-2", false},
        {m_root + "host/game/x.png#temp" + gone + "-3", false},
        {entry(3) + "#temp", false},
        {entry(4) + "#temp" + running + "-4", true},
        {HttpCache::tempPath(entry(5)), true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(makeParentDirectories(row.name));
        ASSERT_TRUE(writeWholeFile(row.name, "half", 4));
    }
    EXPECT_EQ(HttpCacheBudget::create(roots(), 0)->removeAbandonedTemporaryFiles(), 4u);
    for (const Row& row : rows)
        EXPECT_EQ(isRegularFile(row.name), row.stays) << row.name;
    EXPECT_TRUE(kept(1));
}

} // namespace
} // namespace ostrel
