// Saved games in indexedDB as a game keeps them through ostrel-player: values put under a key
// of the page's own in a store without key path, as the storage libraries of games do, and
// writes while another program holds the database file. The pages report to the loopback
// server; the test reads the file itself afterwards.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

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
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", shellQuoted(m_server.url(path)),
            [this] { return report().has_value(); }, kPageRunLimit);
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

    // The keys of store `store` that the file holds, each as its text, one for each row.
    std::multiset<std::string> keysInFile(const std::string& name, const std::string& store)
    {
        std::multiset<std::string> keys;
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
    EXPECT_EQ(playAndReport("/load.html"),
              "all back keys buffer,bytes,date,list,none,number,save1,text,yes by id undefined");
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
    std::multiset<std::string> told;
    std::stringstream parts(answers);
    for (std::string part; std::getline(parts, part, '|');) {
        std::size_t space = part.find(' ');
        if (space != std::string::npos && part.compare(space + 1, 2, "ok") == 0)
            told.insert(part.substr(0, space));
    }
    EXPECT_EQ(keysInFile("held", "keyvaluepairs"), told);
}

// Two players on one home write saves to the same database at the same time, each streaming
// puts one after the other. Each waits for the file while the other commits, so every write
// succeeds, and every write answered as a success is in the file after both runs.
TEST_F(PlayerSavesTest, TwoPlayersOnOneHomeKeepEveryWriteTheyReport)
{
    constexpr int kWrites = 300;
    std::mutex mutex;
    std::condition_variable arrived;
    int ready = 0;
    std::map<std::string, std::string> reports;
    // Both pages start writing only once both have opened the database, so their writes meet.
    m_server.server().Post("/ready", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        ++ready;
        arrived.notify_all();
        bool both = arrived.wait_for(lock, kPageRunLimit, [&] { return ready >= 2; });
        response.set_content(both ? "go" : "alone", "text/plain");
    });
    m_server.server().Post(R"(/saved/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        reports[request.matches[1]] = request.body;
        response.set_content("ok", "text/plain");
    });
    for (const char* player : {"a", "b"}) {
        servePage(std::string("/") + player + ".html",
                  playingPage(withKeyValueStore("shared",
                                                "var player = '" + std::string(player)
                                                    + "', writes = " + std::to_string(kWrites) + ";\n" + R"(
        function post(path, text, then) {
            var request = new XMLHttpRequest(); request.open('POST', path);
            request.onload = function () { then(request.responseText); };
            request.send(text);
        }
        var ok = 0, failed = [];
        function next(i) {
            if (i === writes) { post('/saved/' + player, ok + ' ' + failed.join('|'), function () {}); return; }
            var store = kv('readwrite');
            if (!store) { failed.push(player + i + ':no store'); next(i + 1); return; }
            // A save as text, a form the old store kept under its key too.
            var put = store.put(JSON.stringify({ by: player, n: i, items: ['a', 'b'] }), player + i);
            put.onsuccess = function () { ++ok; next(i + 1); };
            put.onerror = function () { failed.push(player + i + ':' + put.error.name + ' ' + put.error.message); next(i + 1); };
        }
        post('/ready', '', function (go) { if (go === 'go') next(0); else post('/saved/' + player, 'alone', function () {}); });
    )")));
    }

    // The database and its store are made first, as a game's first run makes them.
    servePage("/setup.html", playingPage(withKeyValueStore("shared", "report('made');")));
    ASSERT_EQ(playAndReport("/setup.html"), "made");

    std::vector<std::thread> runs;
    std::vector<ProgramRun> results(2);
    for (int i = 0; i < 2; ++i) {
        runs.emplace_back([&, i] {
            std::string player = i == 0 ? "a" : "b";
            results[i] = ostrel::test::runProgramUntil(
                OSTREL_PLAYER_PATH, m_dir + "/home", shellQuoted(m_server.url("/" + player + ".html")),
                [&] {
                    std::lock_guard lock(mutex);
                    return reports.count(player) > 0;
                },
                kPageRunLimit);
        });
    }
    for (std::thread& run : runs)
        run.join();
    for (const ProgramRun& result : results) {
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(result.status, 0) << result.output;
    }

    // Every write answered as a success is in the file, and no other.
    std::multiset<std::string> told;
    for (const char* player : {"a", "b"}) {
        std::string report = reports[player];
        SCOPED_TRACE(std::string(player) + ": " + report);
        if (report.find(' ') == std::string::npos) {
            ADD_FAILURE() << "no report";
            continue;
        }
        std::set<std::string> failed;
        std::stringstream list(report.substr(report.find(' ') + 1));
        for (std::string item; std::getline(list, item, '|');)
            failed.insert(item.substr(0, item.find(':')));
        for (int i = 0; i < kWrites; ++i) {
            std::string key = player + std::to_string(i);
            if (!failed.count(key))
                told.insert(key);
        }
        EXPECT_EQ(std::to_string(kWrites - static_cast<int>(failed.size())), report.substr(0, report.find(' ')));
        // The other player holds the file for one commit at a time, far less than the wait for it.
        EXPECT_TRUE(failed.empty()) << "writes failed while the other player wrote\n"
                                    << results[player[0] == 'a' ? 0 : 1].output;
        std::printf("player %s: %d of %d writes succeeded\n", player, kWrites - static_cast<int>(failed.size()),
                    kWrites);
    }
    EXPECT_EQ(keysInFile("shared", "keyvaluepairs"), told);
}

} // namespace
