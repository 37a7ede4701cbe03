#include "runtime/web/loader/HttpCacheBudget.h"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/core/PlatformUtils.h"
#include "runtime/web/loader/HttpCache.h"
#include "tests/support/ProgramRun.h"

namespace ostrel {
namespace {

// Cache entries of 8 KiB bodies whose last use is set by hand: entry i was used at second i.
class HttpCacheBudgetTest : public ::testing::Test {
protected:
    std::string entry(int i) const { return m_root + "host/game/a" + std::to_string(i) + ".png#/v/" + "x"; }

    void store(int i, std::int64_t usedAt)
    {
        std::string body(8192, 'b');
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
    HttpCacheBudget measuring(roots(), 1u << 30);
    const std::uint64_t all = measuring.measure();
    const std::uint64_t perEntry = all / 10;
    ASSERT_GE(perEntry, 8192u);

    // Entry 0 answered a load just now: of the ten it is the last to go.
    HttpCacheBudget::touch(entry(0));
    HttpCacheBudget budget(roots(), perEntry * 10);
    std::uint64_t evictions = HttpCacheBudget::evictions();
    budget.stored(entry(9));
    EXPECT_EQ(HttpCacheBudget::evictions(), evictions) << "ten entries fit in the limit";

    store(10, 2000);
    budget.stored(entry(10));
    EXPECT_EQ(HttpCacheBudget::evictions(), evictions + 1);
    // Down to three quarters of the limit: seven entries stay, the newest ones and entry 0.
    EXPECT_TRUE(kept(0));
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(kept(i)) << i;
    for (int i = 5; i <= 10; ++i)
        EXPECT_TRUE(kept(i)) << i;
    EXPECT_EQ(budget.measure(), perEntry * 7);
    // Emptied directories go with their entries.
    EXPECT_FALSE(std::filesystem::exists(m_root + "host/game/a1.png#"));
}

} // namespace
} // namespace ostrel
