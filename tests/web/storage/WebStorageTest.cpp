#include "tests/web/storage/StorageScriptFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/web/storage/LocalStorage.h"
#include "runtime/web/storage/SqliteStorage.h"

#include <rapidjson/document.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace ostrel::test {
namespace {

class WebStorageTest : public StorageScriptFixture {
protected:
    // What another reader of a store file finds there.
    static std::optional<std::string> storedValue(const std::string& file, const std::string& key)
    {
        sqlite3* other = nullptr;
        std::optional<std::string> value;
        if (sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* query = nullptr;
            sqlite3_prepare_v2(other, "select value from data where key = ?", -1, &query, nullptr);
            sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (sqlite3_step(query) == SQLITE_ROW)
                value = std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
            sqlite3_finalize(query);
        }
        sqlite3_close(other);
        return value;
    }

    // The two persistent back ends, chosen as init chooses them.
    void initBackend(bool sqlite, const std::string& identification = "game")
    {
        if (sqlite)
            setOptionValue("localStorageDb", "store/local.db");
        setOptionValue("wx.identification", identification);
        WebStorage::init("", 1, RuntimeOptions::read());
    }
};

TEST_F(WebStorageTest, BothBackEndsKeepItemsAndAnswerMissing)
{
    for (bool sqlite : {true, false}) {
        SCOPED_TRACE(sqlite ? "sqlite" : "own file");
        initBackend(sqlite);
        char missing = 0;
        EXPECT_EQ(WebStorage::getItem("never", &missing), "");
        EXPECT_EQ(missing, 1);

        const std::string quoted = "it's a 'quote'); DROP TABLE data;--";
        WebStorage::setItem(quoted, quoted + "\xE4\xB8\xAD");
        WebStorage::setItem("empty", "");
        WebStorage::setItem("gone", "x");
        WebStorage::removeItem("gone");
        EXPECT_EQ(WebStorage::getItem(quoted, &missing), quoted + "\xE4\xB8\xAD");
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(WebStorage::getItem("empty", &missing), "");
        EXPECT_EQ(missing, 0);
        WebStorage::getItem("gone", &missing);
        EXPECT_EQ(missing, 1);

        // A new back end over the same file or suite sees what was written.
        WebStorage::release();
        initBackend(sqlite);
        EXPECT_EQ(WebStorage::getItem(quoted, &missing), quoted + "\xE4\xB8\xAD");
        WebStorage::clear();
        WebStorage::getItem(quoted, &missing);
        EXPECT_EQ(missing, 1);
        WebStorage::release();
        clearOptions();
    }
}

// A save that holds U+0000 (binary data packed into a string) comes back as it was set, from
// script and after the store is opened again.
TEST_F(WebStorageTest, TextsHoldingNulReadBackInBothBackEnds)
{
    for (bool sqlite : {true, false}) {
        SCOPED_TRACE(sqlite ? "sqlite" : "own file");
        initBackend(sqlite, "nul-game");
        startRuntime();
        run("localStorage.setItem('save\\0slot', 'a\\0b\\0'); localStorage.setItem('plain', '\\0');");
        stopRuntime();
        initBackend(sqlite, "nul-game");
        startRuntime();
        EXPECT_TRUE(truth("localStorage.getItem('save\\0slot') === 'a\\0b\\0'"));
        EXPECT_TRUE(truth("localStorage.getItem('plain') === '\\0'"));
        EXPECT_TRUE(truth("localStorage.getItem('save') === null"));
        stopRuntime();
        clearOptions();
    }
}

// A write is in the file when the call returns, for both back ends: another reader of the
// file (a second process, or the next start after a kill) finds it without any flush, and
// nothing is left for the frame's end to store.
TEST_F(WebStorageTest, EveryWriteIsInTheFileWhenItReturns)
{
    for (bool sqlite : {true, false}) {
        SCOPED_TRACE(sqlite ? "sqlite" : "own file");
        std::string file = sqlite ? m_work + "store/local.db" : LocalStorage::pathForSuite("batch");
        initBackend(sqlite, "batch");
        constexpr int kKeys = 200;
        int onDiskAtOnce = 0;
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(WebStorage::setItem("k" + std::to_string(i), "v" + std::to_string(i)),
                      WebStorage::SetResult::Stored);
            onDiskAtOnce += storedValue(file, "k" + std::to_string(i)) == "v" + std::to_string(i);
        }
        EXPECT_EQ(onDiskAtOnce, kKeys);
        WebStorage::removeItem("k0");
        EXPECT_EQ(storedValue(file, "k0"), std::nullopt);
        char missing = 1;
        EXPECT_EQ(WebStorage::getItem("k1", &missing), "v1");

        WebStorage::release();
        initBackend(sqlite, "batch");
        int kept = 0;
        for (int i = 1; i < kKeys; ++i)
            kept += WebStorage::getItem("k" + std::to_string(i), &missing) == "v" + std::to_string(i) && !missing;
        EXPECT_EQ(kept, kKeys - 1);
        WebStorage::clear();
        EXPECT_EQ(storedValue(file, "k1"), std::nullopt);
        WebStorage::release();
        clearOptions();
    }
}

// Two stores on one identification, as two processes on one home have: writes of disjoint
// keys interleave and every key of both stays, each sees the other's writes at once, and
// what the other wrote counts against the one quota.
TEST_F(WebStorageTest, TwoStoresOnOneSuiteKeepEveryKeyAndShareTheQuota)
{
    initBackend(false, "shared");
    LocalStorage other("shared");
    for (int i = 0; i < 100; ++i) {
        WebStorage::setItem("a" + std::to_string(i), "x");
        ASSERT_TRUE(other.beginItemWrite());
        other.setItem("b" + std::to_string(i), "y");
        ASSERT_TRUE(other.endItemWrite(true));
    }
    int seenHere = 0, seenThere = 0;
    char missing = 1;
    for (int i = 0; i < 100; ++i) {
        seenHere += WebStorage::getItem("b" + std::to_string(i), &missing) == "y" && !missing;
        seenThere += other.getItem("a" + std::to_string(i), &missing) == "x" && !missing;
    }
    EXPECT_EQ(seenHere, 100);
    EXPECT_EQ(seenThere, 100);

    // This process has counted its own small items; the other fills 4.5 M units.
    EXPECT_EQ(WebStorage::setItem("small", "1"), WebStorage::SetResult::Stored);
    ASSERT_TRUE(other.beginItemWrite());
    other.setItem("big", std::string(4500000, 'b'));
    ASSERT_TRUE(other.endItemWrite(true));
    EXPECT_EQ(WebStorage::setItem("more", std::string(1000000, 'm')), WebStorage::SetResult::OverQuota);
    WebStorage::getItem("more", &missing);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(WebStorage::setItem("more", std::string(100000, 'm')), WebStorage::SetResult::Stored);
}

// Items the earlier builds kept in the identification's user-defaults suite are read by the
// new store: copied at its first open, once, so a removal afterwards stays removed.
TEST_F(WebStorageTest, ItemsOfTheEarlierSuiteFileAreCopiedOnce)
{
    {
        platform::UserDefaults earlier("moved");
        earlier.setString("level", "7");
        earlier.setString(std::string("bin\0key", 7), std::string("a\0b", 3));
        earlier.setStringArray("not-a-string", {"x"});
        ASSERT_TRUE(earlier.synchronize());
    }
    initBackend(false, "moved");
    char missing = 1;
    EXPECT_EQ(WebStorage::getItem("level", &missing), "7");
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(WebStorage::getItem(std::string("bin\0key", 7), &missing), std::string("a\0b", 3));
    EXPECT_EQ(missing, 0);
    WebStorage::getItem("not-a-string", &missing);
    EXPECT_EQ(missing, 1);
    WebStorage::removeItem("level");
    WebStorage::release();

    initBackend(false, "moved");
    WebStorage::getItem("level", &missing);
    EXPECT_EQ(missing, 1);
    // The suite file is left as it was.
    EXPECT_EQ(platform::UserDefaults("moved").stringForKey("level"), "7");
}

// An earlier suite whose file cannot be read is not taken as copied: the file stays as it was,
// and once it reads (mended by hand, or read by a later build) its items come over.
TEST_F(WebStorageTest, AnEarlierSuiteThatCannotBeReadIsCopiedOnceItCanBe)
{
    std::string suiteFile = platform::UserDefaults::pathForSuite("mended");
    std::filesystem::create_directories(std::filesystem::path(suiteFile).parent_path());
    std::ofstream(suiteFile) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>level</key><str";
    initBackend(false, "mended");
    char missing = 0;
    WebStorage::getItem("level", &missing);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(WebStorage::setItem("gold", "12"), WebStorage::SetResult::Stored);
    WebStorage::release();
    std::ifstream kept(suiteFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>level</key><str");

    std::filesystem::remove(suiteFile);
    {
        platform::UserDefaults mended("mended");
        mended.setString("level", "7");
        mended.setString("gold", "1");
        ASSERT_TRUE(mended.synchronize());
    }
    initBackend(false, "mended");
    EXPECT_EQ(WebStorage::getItem("level", &missing), "7");
    // Written since, so newer than the suite's.
    EXPECT_EQ(WebStorage::getItem("gold", &missing), "12");
}

TEST_F(WebStorageTest, KeyListIsCompactJsonOfTheSqliteTable)
{
    initBackend(true);
    struct stat info { };
    ASSERT_EQ(stat((m_work + "store/local.db").c_str(), &info), 0);
    EXPECT_EQ(WebStorage::getItemKeyList(),
              "{\"limitSize\":10240,\"currentSize\":" + std::to_string(info.st_size / 1024) + ",\"keys\":[]}");

    WebStorage::setItem("b", "1");
    WebStorage::setItem("a\"\\", "2");
    rapidjson::Document list;
    list.Parse(WebStorage::getItemKeyList().c_str());
    ASSERT_TRUE(list.IsObject());
    ASSERT_EQ(list["keys"].Size(), 2u);
    // The primary-key index gives the keys in byte order.
    EXPECT_STREQ(list["keys"][0].GetString(), "a\"\\");
    EXPECT_STREQ(list["keys"][1].GetString(), "b");
}

TEST_F(WebStorageTest, OwnFileHasNoKeyListAndSaysWhy)
{
    initBackend(false);
    EXPECT_EQ(WebStorage::getItemKeyList(), "");
    EXPECT_TRUE(logged("LocalStorage::getItemKeyList"));
}

TEST_F(WebStorageTest, DatabaseOptionIsRelativeToTheWorkDirectoryUnlessAbsolute)
{
    setOptionValue("localStorageDb", "deep/er/local.db");
    WebStorage::init("http://host/", 0, RuntimeOptions::read());
    WebStorage::setItem("k", "v");
    WebStorage::release();
    EXPECT_TRUE(std::filesystem::is_regular_file(m_work + "deep/er/local.db"));

    std::string absolute = m_container.path() + "/elsewhere/abs.db";
    setOptionValue("localStorageDb", absolute);
    WebStorage::init("http://host/", 0, RuntimeOptions::read());
    WebStorage::setItem("k", "v");
    WebStorage::release();
    EXPECT_TRUE(std::filesystem::is_regular_file(absolute));
}

TEST_F(WebStorageTest, PageGamesFromDifferentHostsUseDifferentSuites)
{
    WebStorage::init("http://one.example:8080/game/index.html", 0, RuntimeOptions::read());
    WebStorage::setItem("k", "one");
    WebStorage::sessionSetItem("s", "one");
    WebStorage::release();

    WebStorage::init("https://two.example/index.html", 0, RuntimeOptions::read());
    char missing = 0;
    WebStorage::getItem("k", &missing);
    EXPECT_EQ(missing, 1);
    WebStorage::sessionGetItem("s", &missing);
    EXPECT_EQ(missing, 1);
    WebStorage::release();

    EXPECT_EQ(storedValue(LocalStorage::pathForSuite("one.example:8080"), "k"), "one");
    EXPECT_EQ(WebStorage::storageIdentification("not a url", 0, RuntimeOptions {}), "");
}

TEST_F(WebStorageTest, FailedStatementLogsItsShapeNeverTheData)
{
    initBackend(true);
    // Another writer drops the table under the open store.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_work + "store/local.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE data", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // The page hears the failure: a write that reached no table is not stored.
    EXPECT_EQ(WebStorage::setItem("secret-key", "secret-value"), WebStorage::SetResult::Failed);
    EXPECT_TRUE(logged("SqliteStorage::execSql fail"));
    EXPECT_TRUE(logged("INSERT OR REPLACE INTO data values(?, ?)"));
    EXPECT_FALSE(logged("secret-key"));
    EXPECT_FALSE(logged("secret-value"));
    char missing = 0;
    WebStorage::getItem("secret-key", &missing);
    EXPECT_EQ(missing, 1);
}

// A second program holding the database option's file makes a write wait for it, not fail
// at once or pass for stored; once the file is free the write is in it.
TEST_F(WebStorageTest, TheDatabaseOptionsStoreWaitsForAnotherProgramsLock)
{
    initBackend(true);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_work + "store/local.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Let go well within the store's wait, whatever the machine's load.
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(WebStorage::setItem("level", "7"), WebStorage::SetResult::Stored);
    holder.join();
    sqlite3_close(other);
    EXPECT_EQ(storedValue(m_work + "store/local.db", "level"), "7");
}

TEST_F(WebStorageTest, UnopenableFileAnswersMissingAndLogs)
{
    setOptionValue("localStorageDb", m_container.path()); // a directory
    WebStorage::init("", 1, RuntimeOptions::read());
    EXPECT_TRUE(logged("sqlite3_open fail"));
    WebStorage::setItem("k", "v");
    char missing = 0;
    WebStorage::getItem("k", &missing);
    EXPECT_EQ(missing, 1);
    rapidjson::Document list;
    list.Parse(WebStorage::getItemKeyList().c_str());
    EXPECT_TRUE(!list.IsObject() || list["keys"].Empty());
}

// A write the store could not keep is no success: the page hears it, as it hears the quota.
TEST_F(WebStorageTest, AWriteThatCannotBeStoredThrows)
{
    // Something that is not a directory where the stores' directory belongs.
    std::string stores = std::filesystem::path(LocalStorage::pathForSuite("blocked")).parent_path().string();
    std::filesystem::create_directories(std::filesystem::path(stores).parent_path());
    std::ofstream(stores) << "not a directory";
    initBackend(false, "blocked");
    EXPECT_EQ(WebStorage::setItem("k", "v"), WebStorage::SetResult::Failed);
    startRuntime();
    EXPECT_EQ(text("var answer = 'stored'; try { localStorage.setItem('save', 'x'); } "
                   "catch (e) { answer = e.name + ': ' + e.message; } answer"),
              "UnknownError: Failed to execute 'setItem' on 'Storage': The value of 'save' could not be stored: "
              "the store could not be written.");
    EXPECT_TRUE(truth("localStorage.getItem('save') === null"));
}

TEST_F(WebStorageTest, NothingIsCurrentBeforeInitOrAfterRelease)
{
    char missing = 0;
    WebStorage::setItem("k", "v");
    WebStorage::sessionSetItem("k", "v");
    WebStorage::getItem("k", &missing);
    EXPECT_EQ(missing, 1);
    WebStorage::sessionGetItem("k", &missing);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(WebStorage::getItemKeyList(), "");
}

TEST_F(WebStorageTest, ScriptSeesNullTextFormsAndFullPrecision)
{
    initBackend(true);
    startRuntime();
    EXPECT_TRUE(truth("localStorage.getItem('never') === null && sessionStorage.getItem('never') === null"));
    EXPECT_EQ(text("localStorage.setItem('noValue'); typeof localStorage.getItem('noValue') + ':' + "
                   "localStorage.getItem('noValue')"),
              "string:undefined");
    EXPECT_EQ(text("localStorage.setItem('five', 5); typeof localStorage.getItem('five') + ':' + "
                   "localStorage.getItem('five')"),
              "string:5");
    EXPECT_EQ(text("localStorage.setItem('pi', Math.PI); localStorage.getItem('pi')"), "3.141592653589793");
    EXPECT_EQ(text("localStorage.setItem(\"it's\", \"don't\"); localStorage.getItem(\"it's\")"), "don't");
    EXPECT_EQ(text("sessionStorage.setItem('n', 0.1 + 0.2); sessionStorage.getItem('n')"), "0.30000000000000004");
    EXPECT_EQ(text("var keys = JSON.parse(ostrel_native.localStorageGetItemKeyList()).keys; keys.join(',')"),
              "five,it's,noValue,pi");
    EXPECT_TRUE(truth("localStorage.removeItem('five'); localStorage.getItem('five') === null"));
    EXPECT_TRUE(truth("localStorage.clear(); localStorage.getItem('pi') === null"));
    EXPECT_TRUE(truth("localStorage.length === undefined && localStorage.key === undefined"));
}

TEST_F(WebStorageTest, SessionStorageOutlivesAnEngineRestartWithTheSameIdentification)
{
    initBackend(false, "game-a");
    startRuntime();
    run("sessionStorage.setItem('level', '7'); sessionStorage.setItem('gone', 'x'); "
        "sessionStorage.removeItem('gone');");
    // The runtime stops (engine released, storage released); then the same game starts again.
    stopRuntime();
    initBackend(false, "game-a");
    startRuntime();
    EXPECT_EQ(text("sessionStorage.getItem('level')"), "7");
    EXPECT_TRUE(truth("sessionStorage.getItem('gone') === null"));

    stopRuntime();
    initBackend(false, "game-b");
    startRuntime();
    EXPECT_TRUE(truth("sessionStorage.getItem('level') === null"));
    run("sessionStorage.setItem('b', '1'); sessionStorage.clear();");
    EXPECT_TRUE(truth("sessionStorage.getItem('b') === null"));
}

} // namespace
} // namespace ostrel::test
