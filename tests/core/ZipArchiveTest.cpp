/*
 * Checks reading of zip archives, both well-formed and with headers that lie about their contents.
 * ZipBuilder makes the bytes, with options that declare a wrong size or checksum, and ZipArchive
 * opens them from memory or a file and reads entries into a ByteBuffer. The first group runs on
 * one shared archive in both ways. The others build their own to cover truncation, reopening,
 * limits on expansion and the budget shared by concurrent reads. The common rule is that a read
 * gives exactly the stored contents or fails, and a failed entry does not spoil its neighbours.
 */
#include "runtime/core/ZipArchive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/fixtures/ZipBuilder.h"

using namespace ostrel;
using ostrel::test::ZipBuilder;

namespace {

// Goes by the buffer's size, so NULs in the data count and the zero kept behind the data does not.
std::string text(const ByteBuffer& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One archive holding every kind of entry the index and the reader treat
// specially, read both from a file and from memory.
std::string fixtureArchive()
{
    ZipBuilder builder;
    ZipBuilder::Options deflated;
    deflated.deflate = true;
    ZipBuilder::Options badCrc;
    badCrc.badCrc = true;
    ZipBuilder::Options overstated;
    // The entry holds 10 bytes but claims 40.
    overstated.declaredSize = 40;
    ZipBuilder::Options dated;
    dated.dosDate = 0x12345678;
    // The names decide what is indexed. "d/" is a directory, "dup.txt" appears twice, and the last
    // four would leave the target directory or contain a NUL. "after-bad.txt" stands behind the
    // damaged entry to show that reading goes on past it.
    builder.add("d/", "")
        .add("d/a.txt", std::string(500, 'a') + "end", deflated)
        .add("dup.txt", "first")
        .add("dup.txt", "second")
        .add("bad.txt", "damaged", badCrc)
        .add("after-bad.txt", "fine")
        .add(std::string(3000, 'n') + ".txt", "long")
        .add("empty.txt", "", dated)
        .add("short.txt", "only ten b", overstated)
        .add("../evil.txt", "out")
        .add("/abs.txt", "out")
        .add("x/../../evil2.txt", "out")
        .add(std::string("nul\0.txt", 8), "out");
    return builder.buildString();
}

// Runs each test twice, with true for memory and false for a file. m_archive is declared last and
// so destroyed first, which keeps m_bytes in place for as long as an archive opened on its
// address.
class ZipArchiveSourceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_bytes = fixtureArchive();
        if (GetParam()) {
            ASSERT_TRUE(m_archive.openMemory(m_bytes.data(), m_bytes.size()));
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-zip-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the name of the new directory.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before it is opened below.
        std::ofstream(m_dir + "/fixture.zip", std::ios::binary) << m_bytes;
        ASSERT_TRUE(m_archive.openFile(m_dir + "/fixture.zip"));
    }
    void TearDown() override
    {
        // Closed before its file is removed. m_dir is empty when the archive came from memory, and
        // then there is nothing to delete.
        m_archive.close();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    std::string m_bytes;
    std::string m_dir;
    ZipArchive m_archive;
};

TEST_P(ZipArchiveSourceTest, IndexesFilesOnly)
{
    EXPECT_FALSE(m_archive.contains("d/"));
    EXPECT_FALSE(m_archive.contains("d"));
    EXPECT_TRUE(m_archive.contains("d/a.txt"));
    EXPECT_FALSE(m_archive.contains("/d/a.txt"));
    EXPECT_TRUE(m_archive.contains(std::string(3000, 'n') + ".txt"));
    // Names that would unpack outside their directory are not entries at all.
    EXPECT_FALSE(m_archive.contains("../evil.txt"));
    EXPECT_FALSE(m_archive.contains("/abs.txt"));
    EXPECT_FALSE(m_archive.contains("x/../../evil2.txt"));
    EXPECT_FALSE(m_archive.contains("nul"));
    // Thirteen entries were added: the directory and the four rejected names fall away, and the
    // two "dup.txt" count as one.
    EXPECT_EQ(m_archive.entryCount(), 7u);
}

TEST_P(ZipArchiveSourceTest, ReadsEntries)
{
    ByteBuffer out;
    ASSERT_TRUE(m_archive.read("d/a.txt", out));
    EXPECT_EQ(text(out), std::string(500, 'a') + "end");
    // A zero follows the contents outside their size, so text can be used as a C string. An empty
    // entry has it too and therefore a non-null buffer.
    EXPECT_EQ(out.data()[out.size()], 0);

    ASSERT_TRUE(m_archive.read("dup.txt", out));
    // The first of two entries with the same name wins.
    EXPECT_EQ(text(out), "first");

    ASSERT_TRUE(m_archive.read(std::string(3000, 'n') + ".txt", out));
    EXPECT_EQ(text(out), "long");

    ASSERT_TRUE(m_archive.read("empty.txt", out));
    EXPECT_EQ(out.size(), 0u);
    ASSERT_NE(out.data(), nullptr);
    EXPECT_EQ(out.data()[0], 0);
}

TEST_P(ZipArchiveSourceTest, DamagedEntriesFailAlone)
{
    ByteBuffer out;
    // The contents are there, but their checksum doesn't match. The whole read fails and the
    // buffer stays null, so no unchecked bytes are handed out.
    EXPECT_FALSE(m_archive.read("bad.txt", out));
    EXPECT_EQ(out.data(), nullptr);
    // A declared size larger than the data is a short read.
    EXPECT_FALSE(m_archive.read("short.txt", out));
    EXPECT_FALSE(m_archive.read("missing.txt", out));
    ASSERT_TRUE(m_archive.read("after-bad.txt", out));
    EXPECT_EQ(text(out), "fine");
    // An entry in front of the damaged ones is read after them, so the failures left the archive
    // usable in both directions.
    ASSERT_TRUE(m_archive.read("dup.txt", out));
    EXPECT_EQ(text(out), "first");
}

TEST_P(ZipArchiveSourceTest, EntryInfo)
{
    PackageEntryInfo info = m_archive.entryInfo("empty.txt");
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.date, 0x12345678u);
    info = m_archive.entryInfo("short.txt");
    // The info repeats the size claimed in the archive, 40, though reading this entry fails.
    EXPECT_EQ(info.size, 40u);
    info = m_archive.entryInfo("missing");
    // A missing entry looks like an empty one without a date; contains tells them apart. After
    // close, lookups behave as if nothing were there.
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.date, 0u);
    m_archive.close();
    EXPECT_EQ(m_archive.entryInfo("dup.txt").size, 0u);
    EXPECT_FALSE(m_archive.contains("dup.txt"));
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, ZipArchiveSourceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST(ZipArchiveTest, NotAnArchive)
{
    ZipArchive archive;
    std::string junk(4096, 'j');
    EXPECT_FALSE(archive.openMemory(junk.data(), junk.size()));
    EXPECT_FALSE(archive.isOpen());
    EXPECT_FALSE(archive.openMemory(nullptr, 10));
    EXPECT_FALSE(archive.openFile("/nonexistent/archive.zip"));
    // Without its end record an archive does not open.
    std::string whole = ZipBuilder().add("a", "b").add("c", std::string(300, 'c')).buildString();
    // 22 bytes is the size of a zip end record without a comment, so this cuts off exactly that.
    EXPECT_FALSE(archive.openMemory(whole.data(), whole.size() - 22));
    EXPECT_FALSE(archive.isOpen());
}

// Every truncation stays inside the bytes (the sanitizers watch) and never
// yields wrong content: a read either fails or gives the stored bytes.
TEST(ZipArchiveTest, TruncatedArchivesNeverReadWrongBytes)
{
    std::string whole = ZipBuilder().add("a", "b").add("c", std::string(300, 'c')).buildString();
    for (std::size_t length = 1; length < whole.size(); ++length) {
        // The cut is a string of its own, so reading past it leaves the buffer instead of landing
        // on the rest of the archive.
        std::string cut = whole.substr(0, length);
        ZipArchive archive;
        // Refusing to open is a valid outcome; only contents that were actually returned are
        // compared.
        if (!archive.openMemory(cut.data(), cut.size()))
            continue;
        ByteBuffer out;
        if (archive.read("a", out)) {
            EXPECT_EQ(text(out), "b") << length;
        }
        if (archive.read("c", out)) {
            EXPECT_EQ(text(out), std::string(300, 'c')) << length;
        }
    }
}

TEST(ZipArchiveTest, ReopeningDropsTheFirstIndex)
{
    std::string first = ZipBuilder().add("one.txt", "1").buildString();
    std::string second = ZipBuilder().add("two.txt", "2").buildString();
    ZipArchive archive;
    ASSERT_TRUE(archive.openMemory(first.data(), first.size()));
    // Opened again without a close in between; the new index must replace the old one, not add to
    // it.
    ASSERT_TRUE(archive.openMemory(second.data(), second.size()));
    EXPECT_FALSE(archive.contains("one.txt"));
    ByteBuffer out;
    ASSERT_TRUE(archive.read("two.txt", out));
    EXPECT_EQ(text(out), "2");
}

// The stored size is believed only up to a bound: an entry expanding more
// than a thousandfold over the whole archive is refused before allocation,
// even when it is honest, while the same entry in a larger archive reads.
TEST(ZipArchiveTest, RefusesSizesOutOfProportion)
{
    ZipBuilder::Options deflated;
    deflated.deflate = true;
    std::string zeros(8 << 20, '\0');

    std::string bomb = ZipBuilder().add("zeros", zeros, deflated).buildString();
    // Guards the premise: the zeros have to shrink so far that even the whole archive times the
    // bound stays below their 8 MiB.
    ASSERT_LT(bomb.size() * ZipArchive::kMaxExpansion, zeros.size());
    ZipArchive archive;
    ASSERT_TRUE(archive.openMemory(bomb.data(), bomb.size()));
    ByteBuffer out;
    EXPECT_FALSE(archive.read("zeros", out));

    // A fixed seed gives the same bytes in each run. Noise is stored as it is and adds 64 KiB, so
    // with a bound of a thousand about 65 million bytes are allowed, well above the 8388608 of the
    // zeros.
    std::mt19937 random(7);
    std::string noise(64 << 10, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string padded = ZipBuilder().add("zeros", zeros, deflated).add("noise", noise).buildString();
    ASSERT_GT(padded.size() * ZipArchive::kMaxExpansion, zeros.size());
    ASSERT_TRUE(archive.openMemory(padded.data(), padded.size()));
    ASSERT_TRUE(archive.read("zeros", out));
    EXPECT_EQ(out.size(), zeros.size());

    // Above the absolute bound nothing is read whatever the archive's size.
    ZipBuilder::Options huge;
    huge.declaredSize = static_cast<std::int64_t>(ZipArchive::kMaxEntrySize) + 1;
    std::string lying = ZipBuilder().add("huge", "tiny", huge).buildString();
    ASSERT_TRUE(archive.openMemory(lying.data(), lying.size()));
    // The claimed size is reported as it stands; the bound applies when reading.
    EXPECT_EQ(archive.entryInfo("huge").size, ZipArchive::kMaxEntrySize + 1);
    EXPECT_FALSE(archive.read("huge", out));
}

// Headers that understate an entry must not make it read as a shorter (or
// empty) success: the data has to end exactly where the stored size says.
TEST(ZipArchiveTest, UnderstatedEntriesAreDamage)
{
    struct Case {
        const char* name;
        bool deflate;
        std::int64_t declaredSize;
        std::int64_t declaredCrc;
    };
    // The checksum of the first five bytes, so a reader that stopped after the declared size would
    // find it correct. The same holds for the empty cases, since the CRC-32 of no data is 0. What
    // gives these entries away is the data left over.
    const auto helloCrc = static_cast<std::int64_t>(crc32(0, reinterpret_cast<const Bytef*>("hello"), 5));
    const Case cases[] = {
        {"stored as empty", false, 0, 0},
        {"deflated as empty", true, 0, 0},
        {"stored cut short", false, 5, helloCrc},
        {"deflated cut short", true, 5, helloCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder::Options options;
        options.deflate = c.deflate;
        options.declaredSize = c.declaredSize;
        options.declaredCrc = c.declaredCrc;
        std::string bytes = ZipBuilder().add("entry", "hello world", options).add("next", "fine").buildString();
        ZipArchive archive;
        ASSERT_TRUE(archive.openMemory(bytes.data(), bytes.size()));
        ByteBuffer out;
        EXPECT_FALSE(archive.read("entry", out));
        EXPECT_EQ(out.data(), nullptr);
        ASSERT_TRUE(archive.read("next", out));
        EXPECT_EQ(text(out), "fine");
    }
}

// One budget bounds the bytes decompressing at once across every archive:
// six readers of the same entry take turns instead of each holding a copy,
// and an entry larger than the whole budget fails at once.
TEST(ZipArchiveTest, ConcurrentReadsShareOneBudget)
{
    ZipBuilder::Options deflated;
    deflated.deflate = true;
    const std::string zeros(2 << 20, '\0');
    std::mt19937 random(3);
    // Makes the archive large enough for the bound on expansion: 4 MiB over a thousand is about
    // 4200 bytes, and the noise brings 16384. What refuses a read below is then the budget.
    std::string noise(16 << 10, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string bytes = ZipBuilder()
                            .add("zeros", zeros, deflated)
                            .add("more", zeros + zeros, deflated)
                            .add("noise", noise)
                            .buildString();

    // The budget belongs to the class, not to one archive, so the old value is kept and put back
    // for whatever runs later.
    const std::uint64_t previous = ZipArchive::decompressionBudget();
    // 3 MiB has room for one reader's 2 MiB, but not for two.
    ZipArchive::setDecompressionBudget(3 << 20);
    std::vector<std::thread> readers;
    // Sized before the threads start, so the references they hold stay valid. It holds int because
    // vector<bool> packs its elements into shared bits, which threads can't write separately.
    std::vector<int> whole(6, 0);
    for (int& done : whole) {
        readers.emplace_back([&bytes, &zeros, &done] {
            ZipArchive archive;
            ByteBuffer out;
            done = archive.openMemory(bytes.data(), bytes.size()) && archive.read("zeros", out)
                && out.size() == zeros.size();
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    // Waiting for room must not turn into failure: all six reads succeed.
    EXPECT_EQ(whole, std::vector<int>(6, 1));
    EXPECT_LE(ZipArchive::peakBytesDecompressing(), std::uint64_t(3 << 20));
    // The peak exceeds the contents of one entry, which shows that the readers' bytes were counted
    // at all.
    EXPECT_GT(ZipArchive::peakBytesDecompressing(), zeros.size());

    ZipArchive archive;
    ASSERT_TRUE(archive.openMemory(bytes.data(), bytes.size()));
    ByteBuffer out;
    // At 4 MiB the entry would not fit even with no other reader, so waiting would never end and
    // the read fails instead.
    EXPECT_FALSE(archive.read("more", out));
    ZipArchive::setDecompressionBudget(previous);
    // The same open archive now reads the entry, so the budget alone caused the refusal.
    ASSERT_TRUE(archive.read("more", out));
    EXPECT_EQ(out.size(), 2 * zeros.size());
}

} // namespace
