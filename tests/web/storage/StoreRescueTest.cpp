// Stores whose damage is met after the open: what still reads is copied to a new file put in the
// damaged one's place, a copy a kill left is finished at the next open, and a second connection
// on the same store follows the new file instead of writing to the one set aside. Storage that
// returns wrong bytes at one place, copy after copy, is copied a bounded number of times.

#include "tests/web/storage/StorageScriptFixture.h"

#include "runtime/core/RuntimeOptions.h"
#include "runtime/web/storage/IDBDatabase.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/LocalStorage.h"
#include "runtime/web/storage/StoreRescue.h"
#include "runtime/web/storage/WebStorage.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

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
// start copies the store at most kRescuesPerStart times, no more than kKeptCopies are kept (the
// oldest goes), each bound is told by a WARNING, and the reads go on answering what still reads.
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
        // Every start meets the damage once more after its last copy; past the first three copies,
        // each copy first deletes the oldest kept.
        EXPECT_EQ(loggedTimes("is not copied again until the next start"), 4);
        EXPECT_EQ(loggedTimes("the oldest damaged copy of it"),
                  4 * StoreRescue::kRescuesPerStart - StoreRescue::kKeptCopies);
        for (int read : reads)
            EXPECT_GE(read, 1900);
    }
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

// What a cut store's values read as: whole, gone, or wrong (anything else than what was stored).
struct CutReads {
    int whole = 0;
    int wrong = 0;
};

// 200 saves, as in the player's test of a store cut short.
std::map<std::string, std::string> fillSmallStore(const std::string& suite)
{
    std::map<std::string, std::string> items;
    LocalStorage store(suite);
    for (int i = 0; i < 200; ++i) {
        std::string key = "k" + std::to_string(i);
        items[key] = saveText(i);
        EXPECT_TRUE(store.beginItemWrite());
        store.setItem(key, items[key]);
        EXPECT_TRUE(store.endItemWrite(true));
    }
    return items;
}

// 2,000 saves, a third of them saved again and some removed since: a table with an inner level
// and free pages.
std::map<std::string, std::string> fillStoreWithHistory(const std::string& suite)
{
    std::map<std::string, std::string> items;
    LocalStorage store(suite);
    auto write = [&](const std::string& key, const std::string* value) {
        EXPECT_TRUE(store.beginItemWrite());
        if (value)
            store.setItem(key, *value);
        else
            store.removeItem(key);
        EXPECT_TRUE(store.endItemWrite(true));
    };
    for (int i = 0; i < 2000; ++i) {
        items["k" + std::to_string(i)] = saveText(i);
        write("k" + std::to_string(i), &items["k" + std::to_string(i)]);
    }
    for (int i = 0; i < 2000; ++i) {
        std::string key = "k" + std::to_string(i);
        if (i % 12 == 5) {
            items.erase(key);
            write(key, nullptr);
        } else if (i % 3 == 0) {
            items[key] = "again-" + saveText(i);
            write(key, &items[key]);
        }
    }
    return items;
}

std::map<std::string, std::string> fillDatabase(const std::string& name, int records)
{
    std::map<std::string, std::string> items;
    std::string path = *IndexedDB::databasePath(name);
    fs::create_directories(fs::path(path).parent_path());
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN; CREATE TABLE \"saves\" (\"id\" PRIMARY KEY, \"value\");";
    for (int i = 0; i < records; ++i) {
        items["k" + std::to_string(i)] = saveText(i);
        sql += "INSERT INTO \"saves\" VALUES ('k" + std::to_string(i) + "', '" + saveText(i) + "');";
    }
    sql += "PRAGMA user_version = 1; COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return items;
}

CutReads readStore(const std::string& suite, const std::map<std::string, std::string>& items)
{
    CutReads reads;
    LocalStorage store(suite);
    for (const auto& [key, value] : items) {
        char missing = 1;
        std::string read = store.getItem(key, &missing);
        reads.whole += !missing && read == value ? 1 : 0;
        reads.wrong += !missing && read != value ? 1 : 0;
    }
    return reads;
}

CutReads readDatabase(const std::string& name, const std::map<std::string, std::string>& items)
{
    CutReads reads;
    ObjectRef<IDBDatabase> db = IndexedDB::open(name, 1, nullptr);
    for (const auto& [key, value] : items) {
        std::optional<std::string> row = db ? db->get("saves", "id", IDBValue::fromString(key)) : std::nullopt;
        // The record as the page gets it holds the value whole, and nothing past it.
        bool whole = row && row->find(value) != std::string::npos && row->find('\0') == std::string::npos;
        reads.whole += whole ? 1 : 0;
        // An empty text: no record of the key.
        reads.wrong += row && !row->empty() && !whole ? 1 : 0;
    }
    if (db)
        db->close();
    return reads;
}

// The first page of the table `table` of the store at `path`.
std::int64_t rootPageOf(const std::string& path, const std::string& table)
{
    sqlite3* db = nullptr;
    std::int64_t root = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &query, nullptr);
        sqlite3_bind_text(query, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query) == SQLITE_ROW)
            root = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return root;
}

void overwritePage(const std::string& path, std::int64_t page)
{
    std::mt19937 random(static_cast<unsigned>(page));
    std::string bytes(4096, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * 4096);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The table's root overwritten, and the first cell of a leaf made to claim a value of near 1 GiB
// whose overflow pages loop back on themselves: bytes a damaged disk may well hold.
void loopingHugeCell(const std::string& path)
{
    overwritePage(path, rootPageOf(path, "data"));
    std::string file = bytesOf(path);
    constexpr std::size_t kPage = 4096;
    for (std::size_t page = 4; (page + 3) * kPage <= file.size(); ++page) {
        std::size_t start = page * kPage;
        if (static_cast<unsigned char>(file[start]) != 0x0D)
            continue;
        std::size_t cell = start
            + (std::size_t {static_cast<unsigned char>(file[start + 8])} << 8
               | static_cast<unsigned char>(file[start + 9]));
        // 489 bytes on the page (the least a long value keeps there) and 262,400 overflow pages.
        std::uint64_t size = 489 + std::uint64_t {262400} * 4092;
        unsigned char varint[5];
        for (int i = 4; i >= 0; --i) {
            varint[i] = static_cast<unsigned char>((size & 0x7F) | (i == 4 ? 0 : 0x80));
            size >>= 7;
        }
        if (cell + 6 + 489 + 4 > start + kPage)
            continue;
        std::memcpy(&file[cell], varint, 5);
        file[cell + 5] = 0x01;
        // The first overflow page is one whose first word (its next page) is itself.
        auto pageNumber = static_cast<std::uint32_t>(page + 3);
        for (std::size_t at : {cell + 6 + 489, (page + 2) * kPage}) {
            for (int i = 0; i < 4; ++i)
                file[at + static_cast<std::size_t>(i)] = static_cast<char>(pageNumber >> (24 - 8 * i));
        }
        break;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
}

// A store cut short or with its table's first page overwritten, as the player keeps it (its own
// connection's log index beside it), localStorage and indexedDB: every value read back is the one
// stored (a row the cut left with its tail missing is lost, never handed back with zeros in its
// place), and the rows of the table's leaves that are still there are kept.
TEST_F(StoreRescueTest, ACutStoreHandsBackOnlyWholeValuesAndKeepsItsLeaves)
{
    struct Case {
        const char* name;
        std::function<std::map<std::string, std::string>()> fill;
        std::function<std::string()> path;
        std::function<void(const std::string&)> damage;
        std::function<CutReads(const std::map<std::string, std::string>&)> read;
        int atLeast;
    };
    auto store = [](const char* suite) { return [suite] { return LocalStorage::pathForSuite(suite); }; };
    auto database = [](const char* name) { return [name] { return *IndexedDB::databasePath(name); }; };
    // Inside a page: a row on it may be cut through.
    auto cutAt = [](double part) {
        return [part](const std::string& path) {
            fs::resize_file(path,
                            static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(path)) * part) / 4096 * 4096
                                + 2900);
        };
    };
    auto cutAtPages = [](double pages) {
        return [pages](const std::string& path) { fs::resize_file(path, static_cast<std::uintmax_t>(pages * 4096)); };
    };
    auto rootOverwritten = [](const char* table) {
        return [table](const std::string& path) { overwritePage(path, rootPageOf(path, table)); };
    };
    auto readStoreOf = [](const char* suite) {
        return [suite](const std::map<std::string, std::string>& items) { return readStore(suite, items); };
    };
    auto readDatabaseOf = [](const char* name) {
        return [name](const std::map<std::string, std::string>& items) { return readDatabase(name, items); };
    };
    const Case cases[] = {
        {"200 keys cut inside a page", [] { return fillSmallStore("small"); }, store("small"), cutAtPages(26.7),
         readStoreOf("small"), 90},
        {"2,000 keys with a history cut in half", [] { return fillStoreWithHistory("history"); }, store("history"),
         cutAt(0.5), readStoreOf("history"), 800},
        {"2,000 keys with a history, the table's root overwritten", [] { return fillStoreWithHistory("root"); },
         store("root"), rootOverwritten("data"), readStoreOf("root"), 1500},
        {"a cell claiming 1 GiB in overflow pages that loop", [] { return fillSmallStore("looping"); },
         store("looping"), loopingHugeCell, readStoreOf("looping"), 150},
        {"indexedDB, 2,000 records cut to a quarter", [] { return fillDatabase("quarter", 2000); }, database("quarter"),
         cutAt(0.25), readDatabaseOf("quarter"), 400},
        {"indexedDB, 2,000 records, the table's root overwritten", [] { return fillDatabase("rootdb", 2000); },
         database("rootdb"), rootOverwritten("saves"), readDatabaseOf("rootdb"), 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetRescuesForTesting();
        s_lines.clear();
        std::map<std::string, std::string> items = c.fill();
        std::string path = c.path();
        ASSERT_FALSE(fs::exists(path + "-wal"));
        c.damage(path);
        // The start that meets the damage, and a later one that reads the copy. The damaged bytes
        // cost a bounded amount of memory, whatever length a cell claims.
        struct rusage usage { };
        ::getrusage(RUSAGE_SELF, &usage);
        long peakBefore = usage.ru_maxrss;
        CutReads first = c.read(items);
        ::getrusage(RUSAGE_SELF, &usage);
        EXPECT_LT(usage.ru_maxrss - peakBefore, 256L << 10) << "KiB more held at the peak";
        CutReads later = c.read(items);
        closeAllDatabases();
        std::printf("%s: %d of %zu whole, %d wrong; at the next start %d whole, %d wrong\n", c.name, first.whole,
                    items.size(), first.wrong, later.whole, later.wrong);
        RecordProperty(c.name, std::to_string(later.whole) + " whole, " + std::to_string(later.wrong) + " wrong");
        EXPECT_EQ(first.wrong, 0);
        EXPECT_EQ(later.wrong, 0);
        EXPECT_GE(later.whole, c.atLeast);
        EXPECT_EQ(loggedTimes("it is kept as"), 1);
    }
}

// Damage before every start, as a disk failing at one place does: each start copies what still
// reads and the game saves again, the fourth start and the tenth as the first. The oldest damaged
// copy goes once three are kept, and the WARNING says so. Two names of one copy (a kill between
// the link and the rename of a rescue) are one copy.
TEST_F(StoreRescueTest, DamageBeforeEveryStartIsRescuedEveryTime)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"a bad page", [](const std::string& path) { damageBlock(path); }},
        {"random bytes in the store's place",
         [](const std::string& path) {
             std::mt19937 random(9);
             std::string bytes(2 << 20, '\0');
             for (char& c : bytes)
                 c = static_cast<char>(random());
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_lines.clear();
        std::string path = fillStore(std::string("every") + (c.name[0] == 'a' ? "a" : "b"));
        int stored = 0, overwritten = 0;
        constexpr int kStarts = 10;
        for (int start = 1; start <= kStarts; ++start) {
            forgetRescuesForTesting();
            c.damage(path);
            // A start of the game: it reads its saves, then saves a new key and an old one.
            setOptionValue("wx.identification", c.name[0] == 'a' ? "everya" : "everyb");
            WebStorage::init("", 1, RuntimeOptions::read());
            for (int i = 0; i < 2000; ++i)
                WebStorage::getItem("key" + std::to_string(i), nullptr);
            std::string key = "new" + std::to_string(start), value = "from start " + std::to_string(start);
            char missing = 1;
            stored += WebStorage::setItem(key, value) == WebStorage::SetResult::Stored
                    && WebStorage::getItem(key, &missing) == value
                ? 1
                : 0;
            overwritten += WebStorage::setItem("key5", value) == WebStorage::SetResult::Stored ? 1 : 0;
            WebStorage::release();
        }
        std::printf("%s before each of %d starts: %d new keys stored, %d overwrites stored, %d copies kept\n", c.name,
                    kStarts, stored, overwritten, keptBeside(path));
        EXPECT_EQ(stored, kStarts);
        EXPECT_EQ(overwritten, kStarts);
        EXPECT_LE(keptBeside(path), StoreRescue::kKeptCopies);
        EXPECT_GE(loggedTimes("the oldest damaged copy of it"), 1);
    }

    // One copy under two names, and one more: two copies, so the next damage drops none.
    forgetRescuesForTesting();
    s_lines.clear();
    std::string path = fillStore("linked");
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        if (entry.path().filename().string().rfind(fs::path(path).filename().string() + ".damaged", 0) == 0)
            fs::remove(entry.path());
    }
    std::ofstream(path + ".damaged") << "a copy";
    fs::create_hard_link(path + ".damaged", path + ".damaged-2");
    std::ofstream(path + ".damaged-3") << "another";
    damageBlock(path);
    {
        LocalStorage store("linked");
        EXPECT_GE(readable(store), 1900);
    }
    EXPECT_EQ(loggedTimes("the oldest damaged copy of it"), 0);
    EXPECT_EQ(loggedTimes("it is kept as"), 1);
    EXPECT_TRUE(fs::exists(path + ".damaged"));
    EXPECT_TRUE(fs::exists(path + ".damaged-3"));
}

// A damaged store whose copy cannot be made now (the folder it is written in cannot be): while it
// waits, every save SQLite can store is stored, an overwrite of an intact key and a new key alike,
// frame after frame, and reads back.
TEST_F(StoreRescueTest, SavesAreStoredWhileTheCopyWaits)
{
    std::string path = fillStore("waiting");
    damageBlock(path);
    std::string blocker = fs::path(path).parent_path().string() + "/rescuing-wal";
    std::ofstream(blocker) << "in the way";
    setOptionValue("wx.identification", "waiting");
    WebStorage::init("", 1, RuntimeOptions::read());
    int read = 0;
    for (int i = 0; i < 2000; ++i) {
        char missing = 1;
        read += WebStorage::getItem("key" + std::to_string(i), &missing) == saveText(i) ? 1 : 0;
    }
    EXPECT_GE(read, 1900);
    EXPECT_EQ(loggedTimes("no copy of what still reads could be made"), 1);
    constexpr int kFrames = 30;
    int overwrites = 0, added = 0, readBack = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::string value = "frame " + std::to_string(frame);
        overwrites += WebStorage::setItem("key5", value) == WebStorage::SetResult::Stored ? 1 : 0;
        added += WebStorage::setItem("new" + std::to_string(frame), value) == WebStorage::SetResult::Stored ? 1 : 0;
        char missing = 1;
        readBack += WebStorage::getItem("key5", &missing) == value ? 1 : 0;
        WebStorage::flush();
    }
    std::printf("while the copy waits: %d of %d overwrites and %d of %d new keys stored\n", overwrites, kFrames, added,
                kFrames);
    EXPECT_EQ(overwrites, kFrames);
    EXPECT_EQ(added, kFrames);
    EXPECT_EQ(readBack, kFrames);
    fs::remove(blocker);
}

// Another connection on a store while one rescues it: nothing it was told is committed may be left
// in the file set aside. A commit tried between the copy and the copy's rename waits for the rescue
// (its write lock), and a connection whose file was replaced between its open and the look at the
// store's place knows it is on the old file.
TEST_F(StoreRescueTest, NoCommitOfAnotherConnectionIsLeftInTheFileSetAside)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> run;
    };
    const Case cases[] = {
        {"a commit between the copy and its rename",
         [](const std::string& path) {
             LocalStorage first("between");
             sqlite3* other = nullptr;
             ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
             int calls = 0;
             bool committed = false;
             setRescueCopiedHookForTesting([&] {
                 ++calls;
                 // No wait: under the rescue's lock the write is refused at once, never told stored.
                 int code =
                     sqlite3_exec(other,
                                  "BEGIN IMMEDIATE; INSERT OR REPLACE INTO data VALUES('between', 'told stored');"
                                  " COMMIT",
                                  nullptr, nullptr, nullptr);
                 committed = code == SQLITE_OK;
                 if (!sqlite3_get_autocommit(other))
                     sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
             });
             EXPECT_GE(readable(first), 1900);
             setRescueCopiedHookForTesting({});
             sqlite3_close(other);
             EXPECT_EQ(calls, 1);
             char missing = 1;
             std::string read = first.getItem("between", &missing);
             EXPECT_FALSE(committed && read != "told stored") << "a commit told stored went into the file set aside";
         }},
        {"a file put in the store's place after the open",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM data", nullptr, nullptr, nullptr), SQLITE_OK);
             fs::copy_file(path, path + ".new");
             fs::rename(path + ".new", path);
             struct stat seen { };
             ASSERT_EQ(::stat(path.c_str(), &seen), 0);
             EXPECT_TRUE(storeReplaced(db, path, seen));
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetRescuesForTesting();
        std::string path = fillStore("between");
        damageBlock(path);
        c.run(path);
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            fs::remove_all(entry.path());
    }
}

// A store above the quota (filled before there was one) whose copy cannot be made now: a save of a
// key whose old value no longer reads is told the store is damaged, not that it passed the quota.
TEST_F(StoreRescueTest, ASaveWhoseOldValueDoesNotReadIsToldTheStoreIsDamaged)
{
    std::string path;
    {
        LocalStorage store("above");
        for (int i = 0; i < 6000; ++i) {
            ASSERT_TRUE(store.beginItemWrite());
            store.setItem("key" + std::to_string(i), saveText(i));
            ASSERT_TRUE(store.endItemWrite(true));
        }
        path = store.path();
    }
    damageBlock(path);
    std::ofstream(fs::path(path).parent_path().string() + "/rescuing-wal") << "in the way";
    setOptionValue("wx.identification", "above");
    WebStorage::init("", 1, RuntimeOptions::read());
    std::string lost;
    for (int i = 0; i < 6000 && lost.empty(); ++i) {
        char missing = 1;
        if (WebStorage::getItem("key" + std::to_string(i), &missing) != saveText(i))
            lost = "key" + std::to_string(i);
    }
    ASSERT_FALSE(lost.empty());
    // The count is made (an intact key's save that does not grow the store), then the lost key's.
    EXPECT_EQ(WebStorage::setItem("key5999", saveText(5999)), WebStorage::SetResult::Stored);
    EXPECT_EQ(WebStorage::setItem(lost, saveText(0)), WebStorage::SetResult::Failed);
    EXPECT_STREQ(storageFailureText(WebStorage::lastFailure()), "the store is damaged");
    fs::remove(fs::path(path).parent_path().string() + "/rescuing-wal");
}

} // namespace
} // namespace ostrel::test
