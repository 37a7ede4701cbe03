// Stores whose damage is met after the open: what still reads is copied to a new file put in the
// damaged one's place, a copy a kill left is finished at the next open, and a second connection
// on the same store follows the new file instead of writing to the one set aside.

#include "tests/web/storage/StorageScriptFixture.h"

#include "runtime/web/storage/LocalStorage.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string saveText(int i)
{
    return "save-" + std::to_string(i) + std::string(1000, 's');
}

// A store of 2,000 saves of about 1 KiB, written and closed (its log folded into the file).
std::string fillStore(const std::string& suite)
{
    LocalStorage store(suite);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_TRUE(store.beginItemWrite());
        store.setItem("key" + std::to_string(i), saveText(i));
        EXPECT_TRUE(store.endItemWrite(true));
    }
    return store.path();
}

// One 4 KiB block of random bytes at 1 MiB; answers the whole damaged file.
std::string damageBlock(const std::string& path)
{
    std::mt19937 random(5);
    std::string block(4096, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(1 << 20);
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
    file.close();
    return bytesOf(path);
}

int readable(LocalStorage& store)
{
    int read = 0;
    for (int i = 0; i < 2000; ++i) {
        char missing = 1;
        read += store.getItem("key" + std::to_string(i), &missing) == saveText(i) && !missing;
    }
    return read;
}

class StoreRescueTest : public StorageScriptFixture { };

// Two connections on one store (two players on one home): the one that meets the damage makes
// the copy; the other's next write goes to the copy, never to the file set aside.
TEST_F(StoreRescueTest, TheOtherConnectionWritesToTheCopyNotTheFileSetAside)
{
    std::string path = fillStore("rescue");
    std::string held = damageBlock(path);
    LocalStorage first("rescue");
    LocalStorage second("rescue");

    EXPECT_GE(readable(first), 1900);
    ASSERT_TRUE(fs::exists(path + ".damaged"));
    EXPECT_TRUE(bytesOf(path + ".damaged") == held);

    ASSERT_TRUE(second.beginItemWrite());
    second.setItem("late", "from the second");
    ASSERT_TRUE(second.endItemWrite(true));
    char missing = 1;
    EXPECT_EQ(first.getItem("late", &missing), "from the second");
    EXPECT_EQ(missing, 0);
    EXPECT_GE(readable(second), 1900);
    // Nothing of the second connection's went into the kept file.
    EXPECT_TRUE(bytesOf(path + ".damaged") == held);
    EXPECT_FALSE(fs::exists(path + ".damaged-2"));
}

// A kill during a rescue: a copy that was complete is put in place at the next open, the file
// found there kept aside; a copy still being written is dropped and the store left as it was.
TEST_F(StoreRescueTest, ACopyAKillLeftIsFinishedOrDroppedAtTheNextOpen)
{
    std::string path = fillStore("cut");
    std::string folder = fs::path(path).parent_path().string();
    std::string name = fs::path(path).filename().string();
    std::string held = bytesOf(path);

    fs::create_directories(folder + "/rescuing-wal");
    std::ofstream(folder + "/rescuing-wal/" + name, std::ios::binary) << "half a copy";
    {
        LocalStorage store("cut");
        EXPECT_EQ(readable(store), 2000);
    }
    EXPECT_FALSE(fs::exists(folder + "/rescuing-wal/" + name));
    EXPECT_FALSE(fs::exists(path + ".damaged"));

    // A whole copy holding one item, as a rescue leaves it just before its rename.
    fs::create_directories(folder + "/rescued-wal");
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/rescued-wal/" + name).c_str(), &copy), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(copy,
                           "CREATE TABLE data(key TEXT PRIMARY KEY, value TEXT);"
                           "INSERT INTO data VALUES('copied', 'yes'); PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(copy);
    held = bytesOf(path);
    LocalStorage store("cut");
    char missing = 1;
    EXPECT_EQ(store.getItem("copied", &missing), "yes");
    EXPECT_TRUE(bytesOf(path + ".damaged") == held);
    EXPECT_FALSE(fs::exists(folder + "/rescued-wal/" + name));
}

} // namespace
} // namespace ostrel::test
