// Damaged saves met through ostrel-player. A store file of garbage, one cut short or a directory in
// its place is set aside, whole, under a name that says so, the log names the file and the damage,
// and the game saves again at once; another site's saves are untouched. An earlier build's
// user-defaults suite that is damaged never ends the player: what can be read is read, and the log
// names the file.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/ProgramRun.h"

#include "platform/app/Container.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
namespace fs = std::filesystem;

// How a store file is damaged between two runs.
enum class Damage { Garbage, CutShort, Directory };

struct DamageCase {
    const char* name;
    Damage damage;
    // What the log says of it.
    const char* said;
};

const DamageCase kDamages[] = {
    {"garbage", Damage::Garbage, "file is not a database"},
    {"cut short", Damage::CutShort, "database disk image is malformed"},
    {"directory", Damage::Directory, "a directory stands in its place"},
};

// Damages `path`; answers what the damaged file held, to be found again where it is kept.
std::string damage(const std::string& path, Damage how)
{
    for (const char* side : {"-wal", "-shm", "-journal"})
        fs::remove(path + side);
    switch (how) {
    case Damage::Garbage: {
        std::string garbage;
        for (int i = 0; i < 20000; ++i)
            garbage += static_cast<char>((i * 7919 + 13) % 251);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << garbage;
        return garbage;
    }
    case Damage::CutShort:
        // Mid-page, well inside the file, as a copy that stopped half-way leaves it.
        fs::resize_file(path, fs::file_size(path) / 2 + 1000);
        return fileBytes(path);
    case Damage::Directory:
        fs::remove(path);
        fs::create_directories(path + "/inside");
        return {};
    }
    return {};
}

// Overwrites one 4 KiB block of `path` at 1 MiB with random bytes, as a failing disk or a stray
// write leaves a page; answers the whole damaged file.
std::string damageOneBlock(const std::string& path)
{
    std::mt19937 random(122);
    std::string block(4096, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(1 << 20);
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
    file.close();
    return fileBytes(path);
}

class PlayerDamagedStoreTest : public PlayerFixture {
protected:
    std::string home() const { return m_dir + "/home"; }

    std::string play(const std::string& url)
    {
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), shellQuoted(url), [this] { return report().has_value(); }, kPageRunLimit);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        m_output = run.output;
        return report().value_or("(no report) " + run.output);
    }
    // The same server under another host name: another site, with stores of its own.
    std::string otherSite(const std::string& path)
    {
        std::string url = m_server.url(path);
        return url.replace(url.find("127.0.0.1"), 9, "localhost");
    }
    // The name of the site's suite and store: its host and port.
    std::string siteSuite()
    {
        std::string suite = m_server.url("/").substr(std::string("http://").size());
        return suite.substr(0, suite.find('/'));
    }
    std::string suiteFile(const std::string& suite)
    {
        ostrel::platform::Container::setRootForTesting(home());
        std::string path = ostrel::platform::UserDefaults::pathForSuite(suite);
        ostrel::platform::Container::setRootForTesting("");
        return path;
    }
    std::string storeFile(const std::string& suite)
    {
        return home() + "/Library/LocalStorage/" + fs::path(suiteFile(suite)).stem().string() + ".sqlite";
    }
    // Whether the log has a WARNING line holding every one of `parts`.
    bool warned(std::initializer_list<std::string> parts) const
    {
        std::size_t start = 0;
        for (std::size_t end; (end = m_output.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = m_output.substr(start, end - start);
            bool all = line.find("WARNING") != std::string::npos;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    }

    std::string m_output;
};

TEST_F(PlayerDamagedStoreTest, ADamagedPageStoreIsSetAsideAndTheGameSavesAgain)
{
    servePage("/save.html", playingPage(R"(
        var filler = new Array(201).join('f');
        for (var i = 0; i < 300; ++i) localStorage.setItem('filler' + i, filler);
        localStorage.setItem('progress', location.hostname + '-7');
        report('saved');
    )"));
    servePage("/play.html", playingPage(R"(
        var out = [String(localStorage.getItem('progress'))];
        try { localStorage.setItem('progress', 'again'); out.push('stored'); } catch (e) { out.push(e.message); }
        out.push(localStorage.getItem('progress'));
        report(out.join('|'));
    )"));
    servePage("/read.html", playingPage("report(String(localStorage.getItem('progress')));"));

    for (const DamageCase& c : kDamages) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        ASSERT_EQ(play(m_server.url("/save.html")), "saved");
        ASSERT_EQ(play(otherSite("/save.html")), "saved");
        std::string store = storeFile(siteSuite());
        std::string held = damage(store, c.damage);

        EXPECT_EQ(play(m_server.url("/play.html")), "null|stored|again") << m_output;
        EXPECT_TRUE(warned({store, c.said, store + ".damaged"})) << m_output;
        if (c.damage == Damage::Directory)
            EXPECT_TRUE(fs::is_directory(store + ".damaged/inside"));
        else
            EXPECT_EQ(fileBytes(store + ".damaged"), held);
        EXPECT_EQ(play(m_server.url("/read.html")), "again") << m_output;
        EXPECT_FALSE(warned({store})) << m_output;
        EXPECT_EQ(play(otherSite("/read.html")), "localhost-7") << m_output;
    }
}

TEST_F(PlayerDamagedStoreTest, ADamagedDatabaseIsSetAsideAndTheGameSavesAgain)
{
    const std::string open = R"(
        function openSaves(name, then) {
            var open = indexedDB.open(name, 1);
            open.onupgradeneeded = function () { open.result.createObjectStore('saves'); };
            open.onerror = function () { report(name + ' open failed'); };
            open.onsuccess = function () { then(open.result); };
        }
        function put(db, value, then) {
            var request = db.transaction('saves', 'readwrite').objectStore('saves').put(value, 'slot');
            request.onsuccess = function () { then('stored'); };
            request.onerror = function () { then('put ' + request.error.name); };
        }
        function get(db, then) {
            db.transaction('saves', 'readonly').objectStore('saves').get('slot').onsuccess = function (e) {
                then(JSON.stringify(e.target.result));
            };
        }
    )";
    servePage("/save.html", playingPage(open + R"(
        openSaves('game', function (game) {
            var filler = new Array(2001).join('f');
            for (var i = 0; i < 60; ++i)
                game.transaction('saves', 'readwrite').objectStore('saves').put(filler, 'filler' + i);
            put(game, { level: 7 }, function () {
                openSaves('other', function (other) { put(other, { level: 3 }, report); });
            });
        });
    )"));
    servePage("/play.html", playingPage(open + R"(
        openSaves('game', function (game) {
            get(game, function (before) {
                put(game, { level: 8 }, function (stored) {
                    get(game, function (after) { report([before, stored, after].join('|')); });
                });
            });
        });
    )"));
    servePage("/read.html", playingPage(open + R"(
        openSaves('game', function (game) {
            get(game, function (mine) {
                openSaves('other', function (other) { get(other, function (theirs) { report(mine + '|' + theirs); }); });
            });
        });
    )"));

    std::string database = home() + "/Library/games/databases/game";
    for (const DamageCase& c : kDamages) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        ASSERT_EQ(play(m_server.url("/save.html")), "stored");
        std::string held = damage(database, c.damage);

        EXPECT_EQ(play(m_server.url("/play.html")), "|stored|{\"level\":8}") << m_output;
        EXPECT_TRUE(warned({database, c.said, database + ".damaged"})) << m_output;
        if (c.damage == Damage::Directory)
            EXPECT_TRUE(fs::is_directory(database + ".damaged/inside"));
        else
            EXPECT_EQ(fileBytes(database + ".damaged"), held);
        EXPECT_EQ(play(m_server.url("/read.html")), "{\"level\":8}|{\"level\":3}") << m_output;
    }
}

// Games' saves: 2,000 items of about 1 KiB each, so the store is some 2 MB and one bad page holds
// a few of them.
const char* const kManySaves = R"(
    var filler = new Array(1001).join('s');
    function value(i) { return 'save-' + i + '-' + filler; }
)";

// A store whose damage SQLite meets only when a read reaches the bad page, after the open: the
// game's read that meets it is answered from a new store holding every item that still reads, the
// damaged file is kept aside, and every write is stored, in that run and the next.
TEST_F(PlayerDamagedStoreTest, DamageMetAfterTheOpenCostsOnlyTheItemsOfTheBadPage)
{
    servePage("/fill.html", playingPage(std::string(kManySaves) + R"(
        for (var i = 0; i < 2000; ++i) localStorage.setItem('key' + i, value(i));
        report('saved');
    )"));
    // What still reads (the saves, or their overwrites), then 20 new items and 20 overwrites.
    servePage("/play.html", playingPage(std::string(kManySaves) + R"(
        var read = 0, stored = 0, failed = [];
        for (var i = 0; i < 2000; ++i) read += localStorage.getItem('key' + i) === value(i) ? 1 : 0;
        function save(key, text) {
            try {
                localStorage.setItem(key, text);
                stored += localStorage.getItem(key) === text ? 1 : 0;
            } catch (e) { failed.push(e.message); }
        }
        for (var n = 0; n < 20; ++n) save('new' + n, 'fresh-' + n);
        for (var k = 0; k < 2000; k += 100) save('key' + k, 'over-' + k);
        report([read, stored].concat(failed.slice(0, 1)).join('|'));
    )"));
    servePage("/read.html", playingPage(std::string(kManySaves) + R"(
        var read = 0, fresh = 0;
        for (var i = 0; i < 2000; ++i) {
            var text = localStorage.getItem('key' + i);
            read += text === value(i) || text === 'over-' + i ? 1 : 0;
        }
        for (var n = 0; n < 20; ++n) fresh += localStorage.getItem('new' + n) === 'fresh-' + n ? 1 : 0;
        report(read + '|' + fresh);
    )"));
    auto counts = [](const std::string& text) {
        std::size_t bar = text.find('|');
        return std::make_pair(std::atoi(text.c_str()),
                              bar == std::string::npos ? -1 : std::atoi(text.c_str() + bar + 1));
    };

    ASSERT_EQ(play(m_server.url("/fill.html")), "saved");
    ASSERT_EQ(play(otherSite("/fill.html")), "saved");
    std::string store = storeFile(siteSuite());
    ASSERT_FALSE(fs::exists(store + "-wal"));
    std::string held = damageOneBlock(store);

    std::string played = play(m_server.url("/play.html"));
    RecordProperty("read|stored", played);
    auto [read, stored] = counts(played);
    EXPECT_GE(read, 1900) << played << m_output;
    EXPECT_EQ(stored, 40) << played << m_output;
    EXPECT_TRUE(warned({store, "database disk image is malformed", store + ".damaged"})) << m_output;
    EXPECT_TRUE(fileBytes(store + ".damaged") == held);

    std::string next = play(m_server.url("/read.html"));
    RecordProperty("next run read|new", next);
    auto [readNext, fresh] = counts(next);
    EXPECT_GE(readNext, 1900) << next << m_output;
    EXPECT_EQ(fresh, 20) << next << m_output;
    EXPECT_FALSE(warned({store})) << m_output;
    EXPECT_EQ(play(otherSite("/read.html")), "2000|0") << m_output;
}

// A game whose first call on the damaged store is a clear: the clear meets the damage, the store is
// copied and the clear is made in the copy, so it is stored and nothing of the old saves is left.
TEST_F(PlayerDamagedStoreTest, AClearThatMeetsTheDamageFirstIsStored)
{
    servePage("/fill.html", playingPage(std::string(kManySaves) + R"(
        for (var i = 0; i < 2000; ++i) localStorage.setItem('key' + i, value(i));
        report('saved');
    )"));
    servePage("/clear.html", playingPage(R"(
        var cleared = 'cleared';
        try { localStorage.clear(); } catch (e) { cleared = e.message; }
        var left = 0;
        for (var i = 0; i < 2000; ++i) left += localStorage.getItem('key' + i) !== null ? 1 : 0;
        report(cleared + '|' + left);
    )"));
    ASSERT_EQ(play(m_server.url("/fill.html")), "saved");
    std::string store = storeFile(siteSuite());
    std::string held = damageOneBlock(store);
    EXPECT_EQ(play(m_server.url("/clear.html")), "cleared|0") << m_output;
    EXPECT_TRUE(warned({store, "database disk image is malformed", store + ".damaged"})) << m_output;
    EXPECT_TRUE(fileBytes(store + ".damaged") == held);
    EXPECT_EQ(play(m_server.url("/clear.html")), "cleared|0") << m_output;
}

// A kill leaves the game's last saves in the store's log; the file beside it is then damaged (cut
// in half, or overwritten whole). The next run sets the file aside together with its log instead
// of folding the log into what is left of the file, and saves again, in that run and the next.
TEST_F(PlayerDamagedStoreTest, ADamagedFileWithALogBesideItIsSetAsideWithTheLog)
{
    const std::string values = "var filler = new Array(1001).join('s');\n";
    servePage("/fill.html", playingPage(values + R"(
        for (var i = 0; i < 200; ++i) localStorage.setItem('key' + i, 'first-' + i + filler);
        report('saved');
    )"));
    // Saves a few items again, then keeps saving every frame until it is killed: the log holds
    // the pages of those few, the file all the others.
    servePage("/again.html", playingPage(values + R"(
        for (var i = 0; i < 200; i += 40) localStorage.setItem('key' + i, 'second-' + i + filler);
        report('saved');
        (function tick() { localStorage.setItem('tick', String(frames)); requestAnimationFrame(tick); })();
    )"));
    servePage("/play.html", playingPage(R"(
        var readable = 0, stored = 0, failed = '';
        for (var i = 0; i < 200; ++i) readable += localStorage.getItem('key' + i) !== null ? 1 : 0;
        for (var n = 0; n < 20; ++n) {
            try {
                localStorage.setItem('new' + n, 'fresh-' + n);
                stored += localStorage.getItem('new' + n) === 'fresh-' + n ? 1 : 0;
            } catch (e) { failed = e.message; }
        }
        report(readable + '|' + stored + (failed ? '|' + failed : ''));
    )"));
    servePage("/read.html", playingPage(R"(
        var fresh = 0;
        for (var n = 0; n < 20; ++n) fresh += localStorage.getItem('new' + n) === 'fresh-' + n ? 1 : 0;
        report(String(fresh));
    )"));
    // Touches no save: the damage is met nowhere but in the look at the open, and without that
    // look the store's close would fold the log into what is left of the file.
    servePage("/untouched.html", playingPage("report('-|untouched');"));
    struct Case {
        const char* name;
        bool cut;
        const char* page;
        // What the page says, after its "|", and what the next run reads of its new items.
        const char* stored;
        const char* readNext;
    };
    for (const Case& c :
         {Case {"cut in half", true, "/play.html", "20", "20"}, Case {"overwritten", false, "/play.html", "20", "20"},
          Case {"cut in half, no save touched", true, "/untouched.html", "untouched", "0"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        ASSERT_EQ(play(m_server.url("/fill.html")), "saved");
        forgetReport();
        ProgramRun killed = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), shellQuoted(m_server.url("/again.html")),
            [this] { return report().has_value(); }, kPageRunLimit, nullptr, SIGKILL);
        ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
        std::string store = storeFile(siteSuite());
        ASSERT_GT(fs::file_size(store + "-wal"), 0u);
        if (c.cut) {
            fs::resize_file(store, fs::file_size(store) / 2);
        } else {
            std::mt19937 random(7);
            std::string bytes(fs::file_size(store), '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
        }
        std::string held = fileBytes(store);
        std::string log = fileBytes(store + "-wal");

        std::string played = play(m_server.url(c.page));
        RecordProperty(std::string(c.name) + " read|stored", played);
        EXPECT_EQ(played.substr(played.find('|') + 1), c.stored) << played << m_output;
        EXPECT_TRUE(warned({store, store + ".damaged"})) << m_output;
        // Kept as the kill left them: the log was not folded into the file.
        EXPECT_TRUE(fileBytes(store + ".damaged") == held);
        EXPECT_TRUE(fileBytes(store + ".damaged-wal") == log);
        EXPECT_EQ(play(m_server.url("/read.html")), c.readNext) << m_output;
        EXPECT_FALSE(warned({store})) << m_output;
    }
}

// A mini-game's wx storage keeps its items in the same stores: the same damage costs it only the
// items of the bad page, and every setStorageSync is stored.
TEST_F(PlayerDamagedStoreTest, MiniGameStorageDamageMetAfterTheOpenCostsOnlyTheBadPage)
{
    auto package = [this](const std::string& name, const std::string& script) {
        std::string path = m_dir + "/" + name;
        ostrel::test::writeStoredZip(path,
                                     {{"game.json", "{\"deviceOrientation\": \"portrait\"}"},
                                      {"game.js",
                                       std::string(kManySaves) + script + "\nwx.request({ url: '"
                                           + m_server.url("/report") + "', method: 'POST', data: answer });\n"}});
        return path;
    };
    std::string fill = package("fill.zip", R"(
        for (var i = 0; i < 2000; ++i) wx.setStorageSync('key' + i, value(i));
        var answer = 'saved';
    )");
    std::string playing = package("play.zip", R"(
        var read = 0, stored = 0, failed = '';
        for (var i = 0; i < 2000; ++i) read += wx.getStorageSync('key' + i) === value(i) ? 1 : 0;
        for (var n = 0; n < 20; ++n) {
            try {
                wx.setStorageSync('new' + n, 'fresh-' + n);
                stored += wx.getStorageSync('new' + n) === 'fresh-' + n ? 1 : 0;
            } catch (e) { failed = e.message; }
        }
        var answer = [read, stored].join('|') + (failed ? '|' + failed : '');
    )");
    auto run = [this](const std::string& game) {
        forgetReport();
        ProgramRun ran = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), "--option runtime.mode=1 " + shellQuoted(game),
            [this] { return report().has_value(); }, kPageRunLimit);
        m_output = ran.output;
        EXPECT_EQ(ran.status, 0) << ran.output;
        return report().value_or("(no report)");
    };

    ASSERT_EQ(run(fill), "saved") << m_output;
    std::string store = storeFile("");
    std::string held = damageOneBlock(store);
    std::string played = run(playing);
    RecordProperty("read|stored", played);
    int read = std::atoi(played.c_str());
    EXPECT_GE(read, 1900) << played << m_output;
    EXPECT_EQ(played.substr(played.find('|') + 1), "20") << played << m_output;
    EXPECT_TRUE(warned({store, "database disk image is malformed", store + ".damaged"})) << m_output;
    EXPECT_TRUE(fileBytes(store + ".damaged") == held);
}

// The same for a database of 2,000 records: reads of the bad page (one record at a time, and a
// cursor over them all) are answered from the new database, every put is stored, and the game's
// other database is whole.
TEST_F(PlayerDamagedStoreTest, DatabaseDamageMetAfterTheOpenCostsOnlyTheRecordsOfTheBadPage)
{
    const std::string open = std::string(kManySaves) + R"(
        function openSaves(name, then) {
            var open = indexedDB.open(name, 1);
            open.onupgradeneeded = function () { open.result.createObjectStore('saves'); };
            open.onerror = function () { report(name + ' open failed'); };
            open.onsuccess = function () { then(open.result); };
        }
        function saves(db, mode) { return db.transaction('saves', mode).objectStore('saves'); }
        // Reads every record alone, then all of them through a cursor: (read alone, read by cursor).
        function readAll(db, then) {
            var alone = 0, answered = 0;
            for (var i = 0; i < 2000; ++i) (function (i) {
                var request = saves(db, 'readonly').get('key' + i);
                function done() {
                    if (++answered < 2000) return;
                    var walked = 0, cursor = saves(db, 'readonly').openCursor();
                    cursor.onsuccess = function () {
                        var at = cursor.result;
                        if (!at) { then(alone, walked); return; }
                        walked += at.value === value(Number(at.key.slice(3))) || /^over-/.test(at.value) ? 1 : 0;
                        at.continue();
                    };
                    cursor.onerror = function () { then(alone, 'cursor ' + cursor.error.name); };
                }
                request.onsuccess = function () {
                    alone += request.result === value(i) || request.result === 'over-' + i ? 1 : 0;
                    done();
                };
                request.onerror = done;
            })(i);
        }
    )";
    servePage("/fill.html", playingPage(open + R"(
        openSaves(location.search.slice(1) || 'game', function (db) {
            var left = 2000;
            for (var i = 0; i < 2000; ++i)
                saves(db, 'readwrite').put(value(i), 'key' + i).onsuccess = function () { if (--left == 0) report('saved'); };
        });
    )"));
    servePage("/play.html", playingPage(open + R"(
        openSaves('game', function (db) {
            readAll(db, function (alone, walked) {
                var left = 40, stored = 0, failed = '';
                function put(key, text) {
                    var request = saves(db, 'readwrite').put(text, key);
                    request.onerror = function () { failed = request.error.name; if (--left == 0) end(); };
                    request.onsuccess = function () {
                        saves(db, 'readonly').get(key).onsuccess = function (e) {
                            stored += e.target.result === text ? 1 : 0;
                            if (--left == 0) end();
                        };
                    };
                }
                function end() { report([alone, walked, stored, failed].join('|')); }
                for (var n = 0; n < 20; ++n) put('new' + n, 'fresh-' + n);
                for (var k = 0; k < 2000; k += 100) put('key' + k, 'over-' + k);
            });
        });
    )"));
    servePage("/read.html", playingPage(open + R"(
        openSaves(location.search.slice(1) || 'game', function (db) {
            readAll(db, function (alone, walked) {
                var fresh = 0, left = 20;
                for (var n = 0; n < 20; ++n) (function (n) {
                    saves(db, 'readonly').get('new' + n).onsuccess = function (e) {
                        fresh += e.target.result === 'fresh-' + n ? 1 : 0;
                        if (--left == 0) report([alone, walked, fresh].join('|'));
                    };
                })(n);
            });
        });
    )"));
    auto numbers = [](const std::string& text) {
        std::vector<int> out;
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t bar = text.find('|', at);
            out.push_back(std::atoi(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at).c_str()));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        out.resize(4, -1);
        return out;
    };

    // The databases of the game: another one beside the damaged one.
    ASSERT_EQ(play(m_server.url("/fill.html")), "saved");
    ASSERT_EQ(play(m_server.url("/fill.html?other")), "saved");
    std::string database = home() + "/Library/games/databases/game";
    ASSERT_FALSE(fs::exists(database + "-journal"));
    std::string held = damageOneBlock(database);

    std::string played = play(m_server.url("/play.html"));
    RecordProperty("alone|cursor|stored", played);
    std::vector<int> first = numbers(played);
    EXPECT_GE(first[0], 1900) << played << m_output;
    EXPECT_GE(first[1], 1900) << played << m_output;
    EXPECT_EQ(first[2], 40) << played << m_output;
    EXPECT_TRUE(warned({database, "database disk image is malformed", database + ".damaged"})) << m_output;
    EXPECT_TRUE(fileBytes(database + ".damaged") == held);

    std::string next = play(m_server.url("/read.html"));
    RecordProperty("next run alone|cursor|new", next);
    std::vector<int> second = numbers(next);
    EXPECT_GE(second[0], 1900) << next << m_output;
    EXPECT_GE(second[1], 1900) << next << m_output;
    EXPECT_EQ(second[2], 20) << next << m_output;
    EXPECT_FALSE(warned({database})) << m_output;
    EXPECT_EQ(numbers(play(m_server.url("/read.html?other"))), (std::vector<int> {2000, 2000, 0, -1})) << m_output;
}

// The earlier builds' suite of the site, or the standard suite a mini-game without an
// identification reads, written by another program with a NUL inside a string (which its XML form
// cannot carry) or cut in half: the player starts, reads what the file holds, and names the file.
TEST_F(PlayerDamagedStoreTest, ADamagedEarlierSuiteNeverEndsThePlayer)
{
    const std::string nul(1, '\0');
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const std::string withNul = head + "<key>token</key>\n<string>ab" + nul + "cd</string>\n"
        + "<key>level</key>\n<string>7</string>\n</dict>\n</plist>\n";
    const std::string cut = head + "<key>level</key>\n<string>7</string>\n<key>token</key>\n<str";
    servePage("/read.html", playingPage(R"(
        var token = localStorage.getItem('token');
        report([String(localStorage.getItem('level')), token === null ? 'null' : token.length].join('|'));
    )"));
    std::string package = m_dir + "/game.zip";
    ostrel::test::writeStoredZip(package,
                                 {{"game.json", "{\"deviceOrientation\": \"portrait\"}"},
                                  {"game.js",
                                   "wx.request({ url: '" + m_server.url("/report")
                                       + "', method: 'POST', data: String(wx.getStorageSync('level')) });\n"}});
    struct Case {
        const char* name;
        bool miniGame;
        std::string bytes;
        std::string expected;
        const char* said;
    };
    const Case cases[] = {
        {"site suite with a NUL", false, withNul, "7|2", "holds a string with a NUL byte"},
        {"site suite cut in half", false, cut, "null|null", "cannot be read"},
        {"standard suite with a NUL", true, withNul, "7", "holds a string with a NUL byte"},
        {"standard suite cut in half", true, cut, "", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home());
        std::string suite = suiteFile(c.miniGame ? "" : siteSuite());
        fs::create_directories(fs::path(suite).parent_path());
        std::ofstream(suite, std::ios::binary) << c.bytes;
        std::string url = c.miniGame ? package : m_server.url("/read.html");
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), (c.miniGame ? "--option runtime.mode=1 " : "") + shellQuoted(url),
            [this] { return report().has_value(); }, kPageRunLimit);
        m_output = run.output;
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(report().value_or("(no report)"), c.expected) << run.output;
        EXPECT_TRUE(warned({suite, c.said})) << run.output;
        // The suite's file is left for a later run to read, as it was.
        EXPECT_EQ(fileBytes(suite), c.bytes);
    }
}

} // namespace
