/*
 * Checks how package archives are mounted, looked up and read, both through a PackageList directly
 * and through FileUtils. Tests build zip files in memory, encipher some of them, write them below
 * the fixture's root and mount them by path. Reads go through the archives in mount order until
 * one yields the entry intact. The last test lets reader threads run against a list that is being
 * cleared and refilled.
 */
#include "runtime/core/PackageList.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/FileUtils.h"
#include "tests/core/fixtures/FilesFixture.h"
#include "tests/core/fixtures/ZipBuilder.h"

using namespace ostrel;
using ostrel::test::ZipBuilder;

namespace {

class PackageListTest : public ostrel::test::FilesFixture {
protected:
    // RC4 combines the data with a key stream by XOR, so the decipher routine enciphers as well.
    // The text is taken by value because the routine works in place.
    static std::string enciphered(std::string bytes, const std::string& key)
    {
        rc4Decipher(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), key);
        return bytes;
    }
};

TEST_F(PackageListTest, Rc4KnownVectors)
{
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipherHex;
    };
    // Published RC4 results tie the routine to the standard; a round trip alone would also pass
    // with a wrong but symmetric key stream.
    const Vector vectors[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Vector& v : vectors) {
        std::string bytes = enciphered(v.plain, v.key);
        std::string hex;
        // The unsigned type matters: a negative char would widen to ffffffbb instead of bb, and
        // the three-byte buffer would cut that to "ff".
        for (unsigned char c : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        EXPECT_EQ(hex, v.cipherHex) << v.key;
    }
}

TEST_F(PackageListTest, MountHoldingNeedsTheEntryInThatArchive)
{
    std::string first = put("first.zip", ZipBuilder().add("stage2/game.js", "first").buildString());
    std::string second = put("second.zip", ZipBuilder().add("other/game.js", "second").buildString());
    PackageList list;
    ASSERT_TRUE(list.mount(first, ""));
    // The entry is in the list already, but not in this archive.
    EXPECT_FALSE(list.mountHolding(second, "", "stage2/game.js"));
    // A refused mountHolding leaves the list as it was, so the count stays at 1.
    EXPECT_EQ(list.count(), 1u);
    EXPECT_TRUE(list.mountHolding(second, "", "other/game.js"));
    EXPECT_EQ(list.count(), 2u);
}

TEST_F(PackageListTest, MountWithRightAndWrongKey)
{
    const std::string key = "k3y-of-the-game";
    std::string zip = ZipBuilder().add("img/a.png", "png bytes").buildString();
    std::string path = put("locked.pkg", enciphered(zip, key));

    PackageList list;
    // Deciphering with the wrong key gives bytes that are no zip, so the mount fails and adds
    // nothing.
    EXPECT_FALSE(list.mount(path, "wrong key"));
    EXPECT_EQ(list.count(), 0u);
    // Without a key the enciphered file is no zip either.
    EXPECT_FALSE(list.mountWithoutKey(path));
    EXPECT_EQ(list.count(), 0u);

    ASSERT_TRUE(list.mount(path, key));
    EXPECT_EQ(list.count(), 1u);
    ByteBuffer out;
    ASSERT_TRUE(list.read("img/a.png", out));
    EXPECT_EQ(text(out), "png bytes");
    // One NUL stands after the content and is not counted in size().
    EXPECT_EQ(out.data()[out.size()], 0);

    // Through FileUtils the key is the setting handed over at start.
    FileUtils::setPackageKey(key);
    EXPECT_TRUE(FileUtils::mountPackage(path));
    EXPECT_EQ(text(FileUtils::readFile("img/a.png")), "png bytes");
    // Without this the archive mounted under the right key would still serve img/a.png, and the
    // packageContains check below would fail.
    FileUtils::unmountAll();
    FileUtils::setPackageKey("not it");
    EXPECT_FALSE(FileUtils::mountPackage(path));
    EXPECT_FALSE(FileUtils::packageContains("img/a.png"));
    // The key never reaches the log.
    for (const std::string& line : loggedLines())
        EXPECT_EQ(line.find(key), std::string::npos) << line;
}

TEST_F(PackageListTest, MountOrderIsLookupOrder)
{
    // A wrong checksum makes the entry present by name but unreadable, which separates finding an
    // entry from reading it.
    ZipBuilder::Options badCrc;
    badCrc.badCrc = true;
    std::string first = put("first.zip",
                            ZipBuilder().add("both.txt", "first").add("damaged.txt", "x", badCrc).buildString());
    std::string second =
        put("second.zip",
            ZipBuilder().add("both.txt", "second").add("damaged.txt", "good copy").add("only2.txt", "2").buildString());
    PackageList list;
    ASSERT_TRUE(list.mountWithoutKey(first));
    ASSERT_TRUE(list.mountWithoutKey(second));
    ByteBuffer out;
    ASSERT_TRUE(list.read("both.txt", out));
    EXPECT_EQ(text(out), "first");
    // The first archive that yields the bytes wins, not merely the first that names them.
    ASSERT_TRUE(list.read("damaged.txt", out));
    EXPECT_EQ(text(out), "good copy");
    EXPECT_TRUE(list.contains("only2.txt"));
    // "first" has 5 characters and "second" has 6, so the size shows which archive answered. An
    // absent entry reports 0.
    EXPECT_EQ(list.stat("both.txt").size, 5u);
    EXPECT_EQ(list.stat("absent").size, 0u);
    EXPECT_FALSE(list.read("absent", out));
    list.clear();
    EXPECT_FALSE(list.contains("both.txt"));
    EXPECT_FALSE(list.mountWithoutKey(m_root + "/missing.zip"));
}

// A relative path is read through FileUtils: packages first, then the bundle.
TEST_F(PackageListTest, MountsFromInsidePackagesAndTheBundle)
{
    // The finished inner archive becomes an ordinary entry of the outer one, so mounting it means
    // reading it out of a mounted package.
    std::string inner = ZipBuilder().add("inner.txt", "nested").buildString();
    ASSERT_TRUE(FileUtils::mountPackage(put("outer.zip", ZipBuilder().add("sub/inner.zip", inner).buildString())));
    // The file is put below bundle/ but mounted as plain "bundled.zip", because relative names are
    // resolved against the bundle.
    put("bundle/bundled.zip", ZipBuilder().add("b.txt", "from bundle zip").buildString());
    PackageList list;
    ASSERT_TRUE(list.mountWithoutKey("sub/inner.zip"));
    ASSERT_TRUE(list.mountWithoutKey("bundled.zip"));
    ByteBuffer out;
    ASSERT_TRUE(list.read("inner.txt", out));
    EXPECT_EQ(text(out), "nested");
    ASSERT_TRUE(list.read("b.txt", out));
    EXPECT_EQ(text(out), "from bundle zip");
}

// Reads in several threads while the list is cleared and refilled: every
// read gives the whole entry or nothing, and nothing is used after it is freed.
TEST_F(PackageListTest, ReadsRaceWithClear)
{
    ZipBuilder::Options deflated;
    deflated.deflate = true;
    std::string content(200000, 'z');
    // Every seventh byte becomes a letter that depends on its position, such as 'h' at 7 and 'o'
    // at 14, so misplaced or missing pieces show up in the comparison.
    for (std::size_t i = 0; i < content.size(); i += 7)
        content[i] = static_cast<char>('a' + i % 26);
    std::string zip = ZipBuilder().add("big.txt", content, deflated).buildString();
    std::string path = put("big.zip", zip);
    put("bundle/big.zip", zip);

    PackageList list;
    ASSERT_TRUE(list.mount(path, ""));
    std::atomic<bool> stop {false};
    std::atomic<int> wrong {0};
    std::atomic<int> reads {0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                ByteBuffer out;
                // A failed read is no error here, since the list is empty between clear and mount.
                // Only a successful read with other content counts as wrong.
                if (list.read("big.txt", out)) {
                    ++reads;
                    if (text(out) != content)
                        ++wrong;
                }
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        list.clear();
        // Memory-held and disk-read archives alike.
        list.mount(round % 2 ? path : std::string("big.zip"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    list.mount(path, "");
    // Waits until at least 20 reads have succeeded; otherwise a quick run could finish with
    // nothing compared and still report no wrong reads.
    while (reads < 20)
        std::this_thread::yield();
    // The readers leave their loop only on this flag, so it has to be set before the joins.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
