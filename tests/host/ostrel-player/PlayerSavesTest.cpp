// Saved games in indexedDB as a game keeps them through ostrel-player: values put under a key
// of the page's own in a store without key path, as the storage libraries of games do, and
// writes while another program holds the database file. The pages report to the loopback
// server; the test reads the file itself afterwards.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

constexpr auto kSavesRunLimit = std::chrono::seconds(120);

class PlayerSavesTest : public PlayerFixture {
protected:
    void TearDown() override
    {
        std::lock_guard lock(m_holderMutex);
        if (m_holder)
            sqlite3_close(m_holder);
        m_holder = nullptr;
    }

    std::string playAndReport(const std::string& path)
    {
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(OSTREL_PLAYER_PATH, m_dir + "/home",
                                                       shellQuoted(m_server.url(path)),
                                                       [this] { return report().has_value(); }, kSavesRunLimit);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        return report().value_or("(no report)");
    }

    // The file of the page's database `name` under the player's home; empty when there is none.
    std::string databaseFile(const std::string& name)
    {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir + "/home", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file() && it->path().filename() == name
                && it->path().parent_path().filename() == "databases")
                return it->path().string();
        }
        return {};
    }

    // The keys of store `store` that the file holds, each as its text.
    std::set<std::string> keysInFile(const std::string& name, const std::string& store)
    {
        std::set<std::string> keys;
        sqlite3* db = nullptr;
        std::string file = databaseFile(name);
        EXPECT_FALSE(file.empty()) << "no database " << name;
        if (file.empty() || sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return keys;
        }
        sqlite3_stmt* statement = nullptr;
        std::string sql = "SELECT \"id\" FROM \"" + store + "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* key = sqlite3_column_text(statement, 0);
                keys.insert(key ? reinterpret_cast<const char*>(key) : "(null)");
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return keys;
    }

    // "/lock" opens a connection of the test's own on the page's database and holds a read
    // transaction on it, as a tool reading the file would; "/release" ends it. The page asks
    // for both, so it knows when the file is held.
    void serveLock(const std::string& name, const std::string& store)
    {
        m_server.server().Post("/lock", [this, name, store](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_holderMutex);
            std::string file = databaseFile(name);
            bool held = !file.empty() && sqlite3_open(file.c_str(), &m_holder) == SQLITE_OK;
            std::string read = "BEGIN; SELECT COUNT(*) FROM \"" + store + "\";";
            held = held && sqlite3_exec(m_holder, read.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            response.set_content(held ? "held" : "not held", "text/plain");
        });
        m_server.server().Post("/release", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_holderMutex);
            bool released = m_holder && sqlite3_exec(m_holder, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(m_holder);
            m_holder = nullptr;
            response.set_content(released ? "released" : "not released", "text/plain");
        });
    }

private:
    std::mutex m_holderMutex;
    sqlite3* m_holder = nullptr;
};

// Opens database `name` with the store "keyvaluepairs" (no key path), as storage libraries
// make it, and runs `body` with `db` once it is open. `describe(v)` tells values apart by kind.
std::string withKeyValueStore(const std::string& name, const std::string& body)
{
    return "function describe(v) {\n"
           "  if (v === null) return 'null';\n"
           "  if (v instanceof Date) return 'Date(' + v.getTime() + ')';\n"
           "  if (v instanceof ArrayBuffer) return 'ArrayBuffer[' + Array.from(new Uint8Array(v)) + ']';\n"
           "  if (ArrayBuffer.isView(v)) return v.constructor.name + '[' + Array.from(v) + ']';\n"
           "  if (Array.isArray(v)) return '[' + v.map(describe).join(',') + ']';\n"
           "  if (typeof v === 'object') return '{' + Object.keys(v).map(function (k) {\n"
           "    return k + ':' + describe(v[k]); }).join(',') + '}';\n"
           "  return typeof v + ' ' + String(v);\n"
           "}\n"
           "var open = indexedDB.open('"
        + name
        + "', 1);\n"
          "open.onupgradeneeded = function () { open.result.createObjectStore('keyvaluepairs'); };\n"
          "open.onerror = function () { report('open failed'); };\n"
          "open.onsuccess = function () {\n"
          "  var db = open.result;\n"
          "  function kv(mode) { return db.transaction('keyvaluepairs', mode).objectStore('keyvaluepairs'); }\n"
        + body + "\n};\n";
}

// A save put under its own key comes back whole, in the run that stored it and in the next
// one: an object (with an "id" member of its own), and beside it every other kind of value.
TEST_F(PlayerSavesTest, ValuesPutUnderTheirOwnKeysComeBackInTheNextRun)
{
    const std::string values = "var values = {save1: {level: 7, gold: 1234, items: ['sword', {name: 'ring'}], id: 5,"
                               "  when: new Date(86400000), map: new Uint8Array([3, 1, 4])},"
                               "  list: [1, 'two', null, true], number: 12.5, text: 'hello', yes: true, none: null,"
                               "  date: new Date(1700000000000), bytes: new Int16Array([-1, 300]),"
                               "  buffer: new Uint8Array([9, 8]).buffer};\n"
                               "var names = Object.keys(values);\n";
    servePage("/save.html", playingPage(withKeyValueStore("game", values + R"(
        var out = [], left = names.length;
        names.forEach(function (name) {
            var put = kv('readwrite').put(values[name], name);
            put.onerror = function () { out.push(name + ' put ' + put.error.name); if (--left === 0) read(); };
            put.onsuccess = function () { if (--left === 0) read(); };
        });
        function read() {
            var store = kv('readonly'), got = 0;
            names.forEach(function (name) {
                store.get(name).onsuccess = function (e) {
                    if (describe(e.target.result) !== describe(values[name]))
                        out.push(name + ' ' + describe(e.target.result));
                    if (++got === names.length) report(out.join('|') || 'all back');
                };
            });
        }
    )")));
    servePage("/load.html", playingPage(withKeyValueStore("game", values + R"(
        var out = [], store = kv('readonly'), cursor = store.openCursor(), seen = [];
        cursor.onsuccess = function () {
            var c = cursor.result;
            if (c) {
                if (describe(c.value) !== describe(values[c.key])) out.push(c.key + ' ' + describe(c.value));
                seen.push(c.key);
                c.continue();
                return;
            }
            store.get(5).onsuccess = function (e) {
                report((out.join('|') || 'all back') + ' keys ' + seen.sort().join(',') + ' by id ' + e.target.result);
            };
        };
    )")));
    EXPECT_EQ(playAndReport("/save.html"), "all back");
    EXPECT_EQ(playAndReport("/load.html"), "all back keys buffer,bytes,date,list,none,number,save1,text,yes by id undefined");
}

// While a program of its own holds a read transaction on the database file, a page's writes
// cannot commit: each is answered by the request's onerror and its transaction's onerror and
// onabort, never by onsuccess. Once the file is let go, the writes succeed, and every write
// answered as a success is in the file after the run, and no failed one is.
TEST_F(PlayerSavesTest, WritesWhileAnotherProgramHoldsTheFileFailAndTheRestAreKept)
{
    serveLock("held", "keyvaluepairs");
    servePage("/held.html", playingPage(withKeyValueStore("held", R"(
        var answers = [];
        function post(path, then) {
            var request = new XMLHttpRequest(); request.open('POST', path);
            request.onload = function () { then(request.responseText); };
            request.onerror = function () { report(path + ' failed'); };
            request.send('');
        }
        // Writes one save after the other, each in a transaction of its own; the next starts
        // once the put has answered, and what its transaction said is read at the report.
        function write(prefix, count, then) {
            var i = 0;
            function next() {
                if (i === count) { then(); return; }
                var key = prefix + i++, t = db.transaction('keyvaluepairs', 'readwrite'), events = [];
                answers.push({ toString: function () { return key + ' ' + events.join('+'); } });
                t.onerror = function () { events.push('tx error'); };
                t.onabort = function () { events.push('tx abort'); };
                t.oncomplete = function () { events.push('tx complete'); };
                var put = t.objectStore('keyvaluepairs').put({ level: i, gold: i * 100 }, key);
                put.onsuccess = function () { events.push('ok'); setTimeout(next, 0); };
                put.onerror = function () { events.push('error ' + put.error.name); setTimeout(next, 0); };
            }
            next();
        }
        write('before', 1, function () {
            post('/lock', function (held) {
                answers.push(held);
                write('during', 3, function () {
                    post('/release', function (released) {
                        answers.push(released);
                        write('after', 3, function () { report(answers.join('|')); });
                    });
                });
            });
        });
    )")));
    std::string answers = playAndReport("/held.html");
    EXPECT_EQ(answers,
              "before0 ok+tx complete|held|during0 error UnknownError+tx error+tx abort|"
              "during1 error UnknownError+tx error+tx abort|during2 error UnknownError+tx error+tx abort|released|"
              "after0 ok+tx complete|after1 ok+tx complete|after2 ok+tx complete");
    // What the page was told is what the file holds.
    std::set<std::string> told;
    std::stringstream parts(answers);
    for (std::string part; std::getline(parts, part, '|');) {
        if (part.find(" ok+") != std::string::npos)
            told.insert(part.substr(0, part.find(' ')));
    }
    EXPECT_EQ(keysInFile("held", "keyvaluepairs"), told);
}

} // namespace
