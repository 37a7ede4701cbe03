#include "runtime/web/storage/IndexedDB.h"
#include "runtime/core/FileUtils.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/web/storage/IDBDatabase.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

IDBValue text(const char* value)
{
    return IDBValue::fromString(value);
}

class IndexedDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_work = m_container.path() + "/work/";
        fs::create_directories(m_work);
        FileUtils::setWorkDirectory(m_work);
    }
    void TearDown() override
    {
        m_db.reset();
        closeAllDatabases();
        FileUtils::reset();
    }

    IDBDatabase* open(const std::string& name = "game", std::uint32_t version = 1, bool* upgrade = nullptr)
    {
        m_db = IndexedDB::open(name, version, upgrade);
        return m_db.get();
    }

    // The row text parsed; an empty text gives a null document.
    rapidjson::Document row(const std::string& store, const IDBValue& key, const std::string& keyPath = "id")
    {
        rapidjson::Document document;
        std::optional<std::string> text = m_db->get(store, keyPath, key);
        EXPECT_TRUE(text) << "get failed";
        if (text && !text->empty())
            document.Parse<rapidjson::kParseFullPrecisionFlag>(text->c_str());
        return document;
    }

    TempContainer m_container;
    std::string m_work;
    ObjectRef<IDBDatabase> m_db;
};

TEST_F(IndexedDBTest, OpenCreatesTheFileAndRaisesTheVersionOnce)
{
    bool upgrade = false;
    ASSERT_TRUE(open("game", 2, &upgrade));
    EXPECT_TRUE(upgrade);
    EXPECT_TRUE(fs::is_regular_file(m_work + "databases/game"));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((m_work + "databases/game").c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(statement, 0), 2);
        sqlite3_finalize(statement);
        sqlite3_close(raw);
    }
    for (std::uint32_t version : {2u, 1u, 0u}) {
        ASSERT_TRUE(open("game", version, &upgrade));
        EXPECT_FALSE(upgrade) << version;
    }
    ASSERT_TRUE(open("game", 3, &upgrade));
    EXPECT_TRUE(upgrade);
    // Versions above the signed range round-trip too, so they do not upgrade on every open.
    ASSERT_TRUE(open("big", 0xFFFFFFF0u, &upgrade));
    EXPECT_TRUE(upgrade);
    ASSERT_TRUE(open("big", 0xFFFFFFF0u, &upgrade));
    EXPECT_FALSE(upgrade);
}

TEST_F(IndexedDBTest, DatabaseNamesNeverLeaveTheDatabasesDirectory)
{
    fs::create_directories(m_work + "databases");
    std::ofstream(m_work + "x") << "outside";
    for (std::string name :
         std::vector<std::string> {"../x", "..", ".", "", "/tmp/abs", "a\\b", std::string("a\0b", 3), "sub/dir"}) {
        SCOPED_TRACE(name);
        bool upgrade = true;
        EXPECT_FALSE(open(name, 1, &upgrade));
        EXPECT_FALSE(upgrade);
        IndexedDB::deleteDatabase(name);
    }
    EXPECT_TRUE(fs::is_regular_file(m_work + "x"));
    EXPECT_EQ(openDatabaseCount(), 0u);
    // Only the plain names made files, and only inside databases/.
    for (const auto& entry : fs::recursive_directory_iterator(m_container.path())) {
        if (entry.is_regular_file() && entry.path() != fs::path(m_work + "x"))
            ADD_FAILURE() << entry.path();
    }
    // Odd but harmless names are files of their own.
    ASSERT_TRUE(open("a..b :memory:", 1));
    EXPECT_TRUE(fs::is_regular_file(m_work + "databases/a..b :memory:"));
    m_db.reset();
    closeAllDatabases();
    IndexedDB::deleteDatabase("a..b :memory:");
    EXPECT_FALSE(fs::exists(m_work + "databases/a..b :memory:"));
}

// SQLite takes X-journal, X-wal and X-shm beside database X for X's own side files: a database
// of such a name lives where no side file of another database can be, and survives X's opening.
TEST_F(IndexedDBTest, NamesEndingLikeSideFilesKeepTheirOwnFiles)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::string side = std::string("X") + suffix;
        SCOPED_TRACE(side);
        ASSERT_TRUE(open(side));
        ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
        ASSERT_TRUE(m_db->add("s", {{"id", text("kept")}}));
        m_db->close();
        EXPECT_FALSE(fs::exists(m_work + "databases/" + side));

        ASSERT_TRUE(open("X"));
        ASSERT_TRUE(m_db->createObjectStore("t" + side, std::nullopt));
        ASSERT_TRUE(m_db->add("t" + side, {{"id", text("x")}}));
        m_db->close();

        ASSERT_TRUE(open(side));
        EXPECT_EQ(m_db->count("s", ""), 1);
        m_db->close();
        IndexedDB::deleteDatabase(side);
        ASSERT_TRUE(open(side));
        EXPECT_FALSE(m_db->hasObjectStore("s"));
        m_db->close();
    }
    // A plain name keeps the file it always had.
    EXPECT_TRUE(fs::is_regular_file(m_work + "databases/X"));
}

TEST_F(IndexedDBTest, RecordsRoundTripWithTheirKinds)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("scores", std::nullopt));
    EXPECT_EQ(m_db->keyPath("scores"), "id");
    EXPECT_EQ(m_db->keyPath("missing"), "id");
    EXPECT_TRUE(m_db->hasObjectStore("scores"));
    EXPECT_FALSE(m_db->hasObjectStore("missing"));

    EXPECT_TRUE(m_db->add("scores",
                          {{"id", text("a")},
                           {"points", IDBValue::fromNumber(5)},
                           {"note", text("it's")},
                           {"nested", IDBValue::fromJson("{\"a\":[1,true,\"x\"]}")},
                           {"looksNested", text("{\"a\":1}")},
                           {"nothing", IDBValue::null()},
                           {"skipped", IDBValue {}}}));
    rapidjson::Document a = row("scores", text("a"));
    ASSERT_TRUE(a.IsObject());
    EXPECT_STREQ(a["id"].GetString(), "a");
    EXPECT_EQ(a["points"].GetDouble(), 5);
    EXPECT_STREQ(a["note"].GetString(), "it's");
    ASSERT_TRUE(a["nested"].IsObject());
    EXPECT_TRUE(a["nested"]["a"][1].IsTrue());
    EXPECT_STREQ(a["looksNested"].GetString(), "{\"a\":1}");
    EXPECT_TRUE(a["nothing"].IsNull());
    EXPECT_FALSE(a.HasMember("skipped"));

    // Numbers keep every bit; booleans stay booleans.
    const double values[] = {0.1 + 0.2, 1e300, 9007199254740993.0, -0.000001234567890123, 1.0 / 3.0};
    for (double value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(m_db->add("scores", {{"id", IDBValue::fromNumber(value)}, {"flag", IDBValue::fromBool(true)}}));
        rapidjson::Document numbered = row("scores", IDBValue::fromNumber(value));
        ASSERT_TRUE(numbered.IsObject());
        EXPECT_EQ(numbered["id"].GetDouble(), value);
        EXPECT_TRUE(numbered["flag"].IsTrue());
        // A column first seen after this row was written reads as null, and the text stays JSON.
        EXPECT_TRUE(numbered["note"].IsNull());
    }
    EXPECT_EQ(m_db->get("scores", "id", text("nobody")), "");
    EXPECT_EQ(m_db->get("scores", "id", IDBValue::null()), "");
    EXPECT_FALSE(m_db->get("scores", "id", IDBValue {}));
    EXPECT_FALSE(m_db->get("scores", "", text("a")));
    // The key column is the primary key.
    EXPECT_FALSE(m_db->add("scores", {{"id", text("a")}}));
    EXPECT_FALSE(m_db->add("scores", {{"nested", IDBValue::other()}}));
}

TEST_F(IndexedDBTest, PutUpdatesOnlyThatRowOrInserts)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::string("name")));
    EXPECT_EQ(m_db->keyPath("s"), "name");
    ASSERT_TRUE(
        m_db->add("s", {{"name", text("x")}, {"hp", IDBValue::fromNumber(1)}, {"mp", IDBValue::fromNumber(2)}}));
    ASSERT_TRUE(m_db->add("s", {{"name", text("y")}, {"hp", IDBValue::fromNumber(3)}}));

    EXPECT_TRUE(m_db->put("s", "name", {{"name", text("x")}, {"hp", IDBValue::fromNumber(10)}}));
    rapidjson::Document x = row("s", text("x"), "name");
    EXPECT_EQ(x["hp"].GetDouble(), 10);
    EXPECT_EQ(x["mp"].GetDouble(), 2);
    EXPECT_EQ(row("s", text("y"), "name")["hp"].GetDouble(), 3);

    EXPECT_TRUE(m_db->put("s", "name", {{"name", text("z")}, {"hp", IDBValue::fromNumber(4)}}));
    EXPECT_EQ(row("s", text("z"), "name")["hp"].GetDouble(), 4);
    // Only the key: nothing to change, and that is a success.
    EXPECT_TRUE(m_db->put("s", "name", {{"name", text("z")}}));
    // A field the table lacks gets its column on this path too.
    EXPECT_TRUE(m_db->put("s", "name", {{"name", text("z")}, {"fresh", IDBValue::fromBool(false)}}));
    EXPECT_TRUE(row("s", text("z"), "name")["fresh"].IsFalse());
    EXPECT_EQ(m_db->count("s", ""), 3);
}

// A value stored whole under a key reads back as that value alone; a record put over it
// takes its place, and a value put over a record reads back alone again.
TEST_F(IndexedDBTest, AValueStoredWholeAndARecordReplaceEachOther)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    const std::string whole(IDBValue::kWholeValueColumn);
    EXPECT_TRUE(m_db->put("s", "id", {{"id", text("k")}, {whole, IDBValue::fromString(std::string(1 << 20, 's'))}}));
    EXPECT_EQ(m_db->get("s", "id", text("k"))->size(), (1u << 20) + 2) << "a JSON string";
    EXPECT_TRUE(m_db->put("s", "id", {{"id", text("k")}, {"hp", IDBValue::fromNumber(3)}}));
    rapidjson::Document record = row("s", text("k"), "id");
    ASSERT_TRUE(record.IsObject());
    EXPECT_EQ(record["hp"].GetDouble(), 3);
    EXPECT_FALSE(record.HasMember(whole.c_str()));
    EXPECT_TRUE(m_db->put("s", "id", {{"id", text("k")}, {whole, IDBValue::fromNumber(42.5)}}));
    EXPECT_EQ(*m_db->get("s", "id", text("k")), "42.5");
}

// A record that cannot be stored whole fails and leaves every table as it was: no row, no
// half-updated row and no column, so later records do not carry its remains.
TEST_F(IndexedDBTest, UnstorableRecordsChangeNoTable)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    ASSERT_TRUE(m_db->add("s", {{"id", text("k")}, {"hp", IDBValue::fromNumber(1)}}));
    const std::string before = *m_db->openCursor("s");

    IDBFields wide {{"id", text("wide")}};
    for (int i = 0; i < 2500; ++i)
        wide.emplace_back("f" + std::to_string(i), IDBValue::fromNumber(i));
    IDBFields unstorable {{"id", text("k")}, {"fresh", IDBValue::fromNumber(2)}, {"bad", IDBValue::other()}};
    IDBFields updateWide {{"id", text("k")}, {"hp", IDBValue::fromNumber(9)}};
    updateWide.insert(updateWide.end(), wide.begin() + 1, wide.end());

    struct Case {
        const char* name;
        bool put;
        const IDBFields& fields;
    } cases[] = {
        {"add wide", false, wide},
        {"put wide", true, wide},
        {"put wide over a row", true, updateWide},
        {"add unstorable", false, unstorable},
        {"put unstorable over a row", true, unstorable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.put ? m_db->put("s", "id", c.fields) : m_db->add("s", c.fields));
        EXPECT_EQ(m_db->openCursor("s"), before);
    }
    ASSERT_TRUE(m_db->add("s", {{"id", text("later")}}));
    EXPECT_EQ(m_db->openCursor("s"), "[{\"id\":\"k\",\"hp\":1.0},{\"id\":\"later\",\"hp\":null}]");
}

TEST_F(IndexedDBTest, DeleteCountClearAndCursors)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(m_db->add("s", {{"id", text(id)}, {"v", text(id)}}));
    ASSERT_TRUE(m_db->add("s", {{"id", IDBValue::fromNumber(7)}}));
    EXPECT_EQ(m_db->count("s", ""), 4);
    EXPECT_EQ(m_db->count("s", "b"), 1);
    EXPECT_EQ(m_db->count("s", "7"), 1);
    EXPECT_EQ(m_db->count("s", "nobody"), 0);
    EXPECT_FALSE(m_db->count("missing", ""));

    // A key cursor reads the primary-key index: numbers sort before texts there.
    EXPECT_EQ(m_db->openKeyCursor("s", "id"), "[{\"id\":7.0},{\"id\":\"a\"},{\"id\":\"b\"},{\"id\":\"c\"}]");
    EXPECT_EQ(
        m_db->openCursor("s"),
        "[{\"id\":\"a\",\"v\":\"a\"},{\"id\":\"b\",\"v\":\"b\"},{\"id\":\"c\",\"v\":\"c\"},{\"id\":7.0,\"v\":null}]");
    EXPECT_FALSE(m_db->openKeyCursor("s", "nosuchcolumn"));

    EXPECT_TRUE(m_db->remove("s", text("b")));
    EXPECT_TRUE(m_db->remove("s", IDBValue::fromNumber(7)));
    EXPECT_FALSE(m_db->remove("s", IDBValue {}));
    EXPECT_FALSE(m_db->remove("s", IDBValue::null()));
    EXPECT_EQ(m_db->count("s", ""), 2);

    EXPECT_TRUE(m_db->clear("s"));
    EXPECT_EQ(m_db->count("s", ""), 0);
    EXPECT_EQ(m_db->openCursor("s"), "[]");
    EXPECT_TRUE(m_db->hasObjectStore("s"));
    EXPECT_TRUE(m_db->add("s", {{"id", text("again")}, {"v", text("1")}}));

    EXPECT_TRUE(m_db->createIndex("s", "byV", "v", true));
    EXPECT_FALSE(m_db->add("s", {{"id", text("dup")}, {"v", text("1")}}));
    EXPECT_TRUE(m_db->deleteIndex("s", "byV"));
    EXPECT_TRUE(m_db->add("s", {{"id", text("dup")}, {"v", text("1")}}));
    EXPECT_FALSE(m_db->createIndex("s", "bad", "nosuchcolumn", false));
    EXPECT_TRUE(m_db->deleteObjectStore("s"));
    EXPECT_FALSE(m_db->hasObjectStore("s"));
}

TEST_F(IndexedDBTest, HostileNamesAreIdentifiersAndNeverStatements)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("b", std::nullopt));
    ASSERT_TRUE(m_db->add("b", {{"id", text("keep")}}));

    const std::string evil = "a\";DROP TABLE b;--";
    const std::string evilField = "f\") VALUES (1);DROP TABLE b;--";
    ASSERT_TRUE(m_db->createObjectStore(evil, evilField));
    EXPECT_EQ(m_db->keyPath(evil), evilField);
    EXPECT_TRUE(m_db->hasObjectStore(evil));
    EXPECT_TRUE(m_db->add(evil, {{evilField, text("k'1")}, {"x\"y", text("');DROP TABLE b;--")}}));
    EXPECT_TRUE(m_db->put(evil, evilField, {{evilField, text("k'1")}, {"x\"y", text("v\"2")}}));
    rapidjson::Document record = row(evil, text("k'1"), evilField);
    ASSERT_TRUE(record.IsObject());
    EXPECT_STREQ(record["x\"y"].GetString(), "v\"2");
    EXPECT_EQ(m_db->count(evil, ""), 1);
    EXPECT_TRUE(m_db->openKeyCursor(evil, evilField));
    EXPECT_TRUE(m_db->createIndex(evil, "i\";DROP TABLE b;--", evilField, false));
    EXPECT_TRUE(m_db->deleteIndex(evil, "i\";DROP TABLE b;--"));
    EXPECT_TRUE(m_db->remove(evil, text("k'1")));
    EXPECT_TRUE(m_db->clear(evil));
    EXPECT_TRUE(m_db->deleteObjectStore(evil));
    EXPECT_FALSE(m_db->hasObjectStore(evil));
    // A name holding NUL would cut the statement short; it is refused.
    EXPECT_FALSE(m_db->createObjectStore(std::string("b\0x", 3), std::nullopt));

    EXPECT_TRUE(m_db->hasObjectStore("b"));
    EXPECT_EQ(m_db->count("b", ""), 1);
}

TEST_F(IndexedDBTest, ClosedDatabasesAnswerAsClosed)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    ObjectRef<IDBDatabase> second(IndexedDB::open("game", 1, nullptr));
    ASSERT_TRUE(second);
    EXPECT_EQ(openDatabaseCount(), 2u);
    second->close();
    EXPECT_EQ(openDatabaseCount(), 1u);
    EXPECT_FALSE(second->hasObjectStore("s"));
    EXPECT_EQ(second->keyPath("s"), "id");
    EXPECT_FALSE(second->add("s", {{"id", text("a")}}));

    closeAllDatabases();
    EXPECT_EQ(openDatabaseCount(), 0u);
    EXPECT_FALSE(m_db->get("s", "id", text("a")));
    EXPECT_FALSE(m_db->count("s", ""));
    // The file stays and is found again.
    ASSERT_TRUE(open());
    EXPECT_TRUE(m_db->hasObjectStore("s"));
}

// The rows of store "s" as another connection on the file sees them: only what was committed.
std::int64_t committedRows(sqlite3* other)
{
    sqlite3_stmt* statement = nullptr;
    std::int64_t rows = -1;
    if (sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM \"s\"", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return rows;
}

// Another connection on the file (another player on the same home, a tool reading it) that
// holds a read transaction keeps every write from committing, and one that holds the write
// lock keeps every write from starting. Each such write fails, is named, keeps nothing and
// leaves no transaction open; the writes after the other connection lets go are committed,
// and that connection sees them.
TEST_F(IndexedDBTest, WritesThatCannotGetTheFileFailAndLeaveNothingOpen)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    ASSERT_TRUE(m_db->createObjectStore("gone", std::nullopt));
    // Waiting the whole busy timeout for every write would only slow the test down.
    sqlite3_busy_timeout(m_db->handle(), 20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_work + "databases/game").c_str(), &other), SQLITE_OK);
    const std::string whole(IDBValue::kWholeValueColumn);
    ASSERT_TRUE(m_db->put("s", "id", {{"id", text("base")}, {whole, text("v")}}));

    struct Holder {
        const char* name;
        const char* begin;
    } holders[] = {
        {"reader", "BEGIN; SELECT COUNT(*) FROM \"s\";"},
        {"writer", "BEGIN IMMEDIATE;"},
    };
    std::int64_t kept = 1;
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        ASSERT_EQ(sqlite3_exec(other, holder.begin, nullptr, nullptr, nullptr), SQLITE_OK);
        struct Write {
            const char* name;
            std::function<bool()> run;
        } writes[] = {
            {"put whole",
             [&] {
                 return m_db->put("s", "id", {{"id", text("held")}, {whole, text("v")}});
             }},
            {"put record",
             [&] {
                 return m_db->put("s", "id", {{"id", text("rec")}, {"hp", IDBValue::fromNumber(1)}});
             }},
            {"add",
             [&] {
                 return m_db->add("s", {{"id", text("added")}, {whole, IDBValue::fromNumber(2)}});
             }},
            {"delete", [&] { return m_db->remove("s", text("base")); }},
            {"clear", [&] { return m_db->clear("s"); }},
            {"create store", [&] { return m_db->createObjectStore("fresh", std::nullopt); }},
            {"delete store", [&] { return m_db->deleteObjectStore("gone"); }},
            {"create index", [&] { return m_db->createIndex("s", "byId", "id", false); }},
        };
        for (const Write& write : writes) {
            SCOPED_TRACE(write.name);
            EXPECT_FALSE(write.run());
            IDBDatabase::Failure failure = m_db->takeFailure();
            EXPECT_EQ(failure.name, "UnknownError");
            EXPECT_NE(failure.message.find("locked"), std::string::npos) << failure.message;
            EXPECT_TRUE(sqlite3_get_autocommit(m_db->handle())) << "a transaction was left open";
        }
        ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(committedRows(other), kept);

        EXPECT_TRUE(m_db->put("s", "id", {{"id", text(holder.name)}, {whole, text("after")}}));
        EXPECT_TRUE(sqlite3_get_autocommit(m_db->handle()));
        EXPECT_EQ(committedRows(other), ++kept);
        EXPECT_TRUE(m_db->hasObjectStore("gone"));
        EXPECT_FALSE(m_db->hasObjectStore("fresh"));
    }
    // The connection closes with nothing pending: what was answered as written is in the file.
    m_db->close();
    EXPECT_EQ(committedRows(other), 3);
    sqlite3_close(other);
}

// Two connections on one file (two players on one home) each learn the table as the other
// changed it: a field the one added as a column is not added again by the other.
TEST_F(IndexedDBTest, ASecondConnectionSeesTheColumnsTheFirstAdded)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    ObjectRef<IDBDatabase> second(IndexedDB::open("game", 1, nullptr));
    ASSERT_TRUE(second);
    // Both have read the table as it was made.
    EXPECT_EQ(second->keyPath("s"), "id");
    EXPECT_TRUE(second->hasObjectStore("s"));
    const std::string whole(IDBValue::kWholeValueColumn);
    EXPECT_TRUE(m_db->put("s", "id", {{"id", text("a")}, {whole, text("1")}}));
    EXPECT_TRUE(m_db->put("s", "id", {{"id", text("r")}, {"hp", IDBValue::fromNumber(1)}}));
    EXPECT_TRUE(second->put("s", "id", {{"id", text("b")}, {whole, text("2")}})) << second->takeFailure().message;
    EXPECT_TRUE(second->add("s", {{"id", text("c")}, {"hp", IDBValue::fromNumber(2)}}))
        << second->takeFailure().message;
    EXPECT_EQ(m_db->count("s", ""), 4);
}

// Counts the lock requests on a database file that another connection's lock refused, for
// every database opened while it is SQLite's default file system. A writer refused the lock
// enters its busy handler next, so a test can act on "the writer is waiting" as an event.
// Every connection opened under it must be closed before it goes.
class RefusedLockCounter {
public:
    RefusedLockCounter()
        : m_real(sqlite3_vfs_find(nullptr))
    {
        s_counter = this;
        m_vfs = *m_real;
        m_vfs.zName = "ostrel-refused-lock-counter";
        m_vfs.xOpen = &openFile;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~RefusedLockCounter()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
        s_counter = nullptr;
    }
    RefusedLockCounter(const RefusedLockCounter&) = delete;
    RefusedLockCounter& operator=(const RefusedLockCounter&) = delete;

    int refusals() const
    {
        std::lock_guard lock(m_mutex);
        return m_refusals;
    }
    // False only when the safety bound passed first.
    bool waitForARefusal() const
    {
        std::unique_lock lock(m_mutex);
        return m_refused.wait_for(lock, std::chrono::seconds(60), [this] { return m_refusals > 0; });
    }

private:
    static int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        RefusedLockCounter& self = *s_counter;
        int result = self.m_real->xOpen(self.m_real, name, file, flags, outFlags);
        if (result != SQLITE_OK || !file->pMethods || !(flags & SQLITE_OPEN_MAIN_DB))
            return result;
        std::lock_guard lock(self.m_mutex);
        if (!self.m_realMethods) {
            self.m_realMethods = file->pMethods;
            self.m_methods = *file->pMethods;
            self.m_methods.xLock = &lockFile;
        }
        // The file is the real one; only its lock call passes through here first.
        if (file->pMethods == self.m_realMethods)
            file->pMethods = &self.m_methods;
        return result;
    }
    static int lockFile(sqlite3_file* file, int level)
    {
        RefusedLockCounter& self = *s_counter;
        int result = self.m_realMethods->xLock(file, level);
        if (result == SQLITE_BUSY) {
            std::lock_guard lock(self.m_mutex);
            ++self.m_refusals;
            self.m_refused.notify_all();
        }
        return result;
    }

    static inline RefusedLockCounter* s_counter = nullptr;
    sqlite3_vfs* m_real;
    sqlite3_vfs m_vfs;
    const sqlite3_io_methods* m_realMethods = nullptr;
    sqlite3_io_methods m_methods {};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_refused;
    int m_refusals = 0;
};

// The store's own wait for a file another connection holds (the other player's write lock):
// a write that finds the file held waits, and goes through once the holder lets go after it
// began waiting; a holder that keeps the file past the wait's bound fails the write with the
// named error and nothing of it written, after the wait looked at the file once a millisecond
// of that bound.
TEST_F(IndexedDBTest, AWriteWaitsForTheFileWhileAnotherConnectionHoldsIt)
{
    RefusedLockCounter counter;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(nullptr, &sqlite3_close);
    // The connections go before the counter.
    struct CloseFirst {
        ~CloseFirst() { closeAllDatabases(); }
    } closeFirst;
    ASSERT_TRUE(open());
    ASSERT_TRUE(m_db->createObjectStore("s", std::nullopt));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((m_work + "databases/game").c_str(), &raw), SQLITE_OK);
    other.reset(raw);
    const std::string whole(IDBValue::kWholeValueColumn);

    {
        SCOPED_TRACE("let go while the write waits");
        ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
        bool refused = false;
        int released = SQLITE_ERROR;
        std::thread holder([&] {
            refused = counter.waitForARefusal();
            // A commit, even of nothing, asks for the exclusive lock, which the writer's shared
            // lock between its tries can refuse; ending the transaction so never waits.
            released = sqlite3_exec(other.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
        });
        bool written = m_db->put("s", "id", {{"id", text("waited")}, {whole, text("v")}});
        holder.join();
        ASSERT_TRUE(refused) << "the write never found the file held";
        ASSERT_EQ(released, SQLITE_OK) << sqlite3_errmsg(other.get());
        EXPECT_TRUE(written) << m_db->takeFailure().message;
        EXPECT_EQ(committedRows(other.get()), 1);
    }
    {
        SCOPED_TRACE("held past the bound");
        ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
        const int before = counter.refusals();
        EXPECT_FALSE(m_db->put("s", "id", {{"id", text("held")}, {whole, text("v")}}));
        IDBDatabase::Failure failure = m_db->takeFailure();
        EXPECT_EQ(failure.name, "UnknownError");
        EXPECT_NE(failure.message.find("nothing was written"), std::string::npos) << failure.message;
        EXPECT_TRUE(sqlite3_get_autocommit(m_db->handle())) << "a transaction was left open";
        // Counted, not timed: SQLite's own timeout of the same length looks only a few dozen times.
        EXPECT_GE(counter.refusals() - before, IndexedDB::kBusyTimeoutMs);
        ASSERT_EQ(sqlite3_exec(other.get(), "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(committedRows(other.get()), 1);
    }
}

TEST_F(IndexedDBTest, CmpOrdersBytesThenLength)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (auto [a, b, order] : {Case {"a", "ab", -1}, Case {"b", "a", 1}, Case {"same", "same", 0}, Case {"", "", 0},
                               Case {"", "x", -1}, Case {"\xC3\xA9", "z", 1}})
        EXPECT_EQ(IndexedDB::cmp(a, b), order) << a << " " << b;
}

} // namespace
} // namespace ostrel::test
