// Stores whose damage is met after the open: what still reads is copied to a new file put in the
// damaged one's place, a copy a kill left is finished at the next open, and a second connection
// on the same store follows the new file instead of writing to the one set aside. Storage that
// returns wrong bytes at one place, copy after copy, is copied a bounded number of times.

#include "tests/web/storage/StorageScriptFixture.h"

#include "runtime/web/storage/IDBDatabase.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/LocalStorage.h"
#include "runtime/web/storage/StoreRescue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>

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

class StoreRescueTest : public StorageScriptFixture {
protected:
    void SetUp() override
    {
        StorageScriptFixture::SetUp();
        forgetRescuesForTesting();
    }
    void TearDown() override
    {
        closeAllDatabases();
        forgetRescuesForTesting();
        StorageScriptFixture::TearDown();
    }
    // Lines of the log holding `part`.
    static int loggedTimes(const std::string& part)
    {
        int times = 0;
        for (const std::string& line : s_lines)
            times += line.find(part) != std::string::npos ? 1 : 0;
        return times;
    }
};

// A disk that returns wrong bytes for one 4 KiB block of one file name, whatever file is there:
// every copy put in the store's place reads damaged again. A VFS of the test's own over the real
// one, made the default while it lives.
class BlockDamagingDisk {
public:
    BlockDamagingDisk(std::string path, sqlite3_int64 offset)
    {
        s_path = std::move(path);
        s_offset = offset;
        s_real = sqlite3_vfs_find("unix");
        s_vfs = *s_real;
        s_vfs.zName = "block-damaging";
        s_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_real->szOsFile;
        s_vfs.xOpen = open;
        s_vfs.pNext = nullptr;
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~BlockDamagingDisk()
    {
        sqlite3_vfs_unregister(&s_vfs);
        sqlite3_vfs_register(s_real, 1);
    }
    BlockDamagingDisk(const BlockDamagingDisk&) = delete;
    BlockDamagingDisk& operator=(const BlockDamagingDisk&) = delete;

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool damaged;
    };
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
    static int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
    {
        int result = real(file)->pMethods->xRead(real(file), buffer, amount, offset);
        if (!reinterpret_cast<File*>(file)->damaged || result != SQLITE_OK)
            return result;
        sqlite3_int64 from = std::max(offset, s_offset), to = std::min(offset + amount, s_offset + 4096);
        for (sqlite3_int64 at = from; at < to; ++at)
            static_cast<unsigned char*>(buffer)[at - offset] = static_cast<unsigned char>(at * 131 + 7);
        return result;
    }
    // Every operation but the read goes to the real file unchanged; no memory map, so every page
    // is read through xRead.
    static inline const sqlite3_io_methods s_methods = {
        2,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        read,
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
        [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
            return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
        },
        [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        nullptr,
        nullptr,
    };
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* wrapped = reinterpret_cast<File*>(file);
        wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
        wrapped->damaged = name && s_path == name && (flags & SQLITE_OPEN_MAIN_DB);
        int result = s_real->xOpen(s_real, name, wrapped->real, flags, outFlags);
        // A file the real VFS did not open has nothing to close.
        wrapped->base.pMethods = wrapped->real->pMethods ? &s_methods : nullptr;
        return result;
    }
    static inline std::string s_path;
    static inline sqlite3_int64 s_offset = 0;
    static inline sqlite3_vfs* s_real = nullptr;
    static inline sqlite3_vfs s_vfs {};
};

// The damaged copies kept beside the store at `path`.
int keptBeside(const std::string& path)
{
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        std::string name = entry.path().filename().string();
        std::string stem = fs::path(path).filename().string() + ".damaged";
        if (name.rfind(stem, 0) != 0)
            continue;
        std::string rest = name.substr(stem.size());
        kept += rest.empty()
                || (rest.size() > 1 && rest[0] == '-' && rest.find_first_not_of("0123456789", 1) == std::string::npos)
            ? 1
            : 0;
    }
    return kept;
}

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

// Damage that comes back: each copy put in the store's place reads wrong at the same place. Each
// start copies the store at most kRescuesPerStart times, no more copies are made once kKeptCopies
// are kept, each bound is told by a WARNING, and the reads go on answering what still reads.
TEST_F(StoreRescueTest, DamageThatComesBackIsCopiedABoundedNumberOfTimes)
{
    struct Case {
        const char* name;
        // Fills the store and answers its file.
        std::function<std::string()> fill;
        // One start's reads of every item; answers how many read.
        std::function<int()> readAll;
    };
    const Case cases[] = {
        {"localStorage", [] { return fillStore("again"); },
         [] {
             LocalStorage store("again");
             int read = 0;
             // Frames of a game that reads every save again and again.
             for (int frame = 0; frame < 5; ++frame) {
                 read = readable(store);
                 store.flush();
             }
             return read;
         }},
        {"indexedDB",
         [] {
             // As the page's puts leave it, written in one transaction.
             std::string path = *IndexedDB::databasePath("again");
             fs::create_directories(fs::path(path).parent_path());
             sqlite3* db = nullptr;
             EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             std::string sql = "BEGIN; CREATE TABLE \"saves\" (\"id\" PRIMARY KEY, \"value\");";
             for (int i = 0; i < 2000; ++i)
                 sql += "INSERT INTO \"saves\" VALUES ('key" + std::to_string(i) + "', '" + saveText(i) + "');";
             sql += "PRAGMA user_version = 1; COMMIT;";
             EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
             return path;
         },
         [] {
             ObjectRef<IDBDatabase> db = IndexedDB::open("again", 1, nullptr);
             int read = 0;
             for (int frame = 0; db && frame < 5; ++frame) {
                 read = 0;
                 for (int i = 0; i < 2000; ++i) {
                     std::optional<std::string> row = db->get("saves", "id",
                                                              IDBValue::fromString("key" + std::to_string(i)));
                     read += row && row->find(saveText(i)) != std::string::npos ? 1 : 0;
                 }
             }
             if (db)
                 db->close();
             return read;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetRescuesForTesting();
        s_lines.clear();
        std::string path = c.fill();
        BlockDamagingDisk disk(path, 1 << 20);
        std::vector<int> copies, reads;
        for (int start = 0; start < 4; ++start) {
            forgetRescuesForTesting();
            reads.push_back(c.readAll());
            copies.push_back(keptBeside(path));
        }
        RecordProperty(std::string(c.name) + " copies after each start",
                       std::to_string(copies[0]) + "," + std::to_string(copies[1]) + "," + std::to_string(copies[2])
                           + "," + std::to_string(copies[3]));
        EXPECT_EQ(copies[0], StoreRescue::kRescuesPerStart);
        EXPECT_EQ(copies[3], StoreRescue::kKeptCopies);
        EXPECT_EQ(loggedTimes("is not copied again until the next start"), 1);
        EXPECT_GE(loggedTimes("damaged copies of it are kept beside it already"), 1);
        for (int read : reads)
            EXPECT_GE(read, 1900);
    }
}

} // namespace
} // namespace ostrel::test
