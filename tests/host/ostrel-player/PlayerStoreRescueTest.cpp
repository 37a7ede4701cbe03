// Rescues of damaged saves where they meet something else at the same time, through ostrel-player:
// another player saving while one copies the store, a disk with no room for the copy, and a
// store cut short with no log beside it. One table; each row is one of them.
//
// - Two players (or three): one (or two) saves every frame into a few slots, each save reported
//   to the test once stored; the other reads the freshly damaged store and copies it meanwhile. Every reported
//   save is in the store the next read sees (a slot holds its last reported save or a later one),
//   round after round, and beside busy loops too; the saver is killed at a moment of the test's
//   choosing, not the page's.
// - A full disk: one failed copy in the start, the frames after it cost what a whole store's do
//   (by processor time), a save that fails says the disk is full, and once room comes back the
//   copy is made.
// - A store cut short with no log: what still reads of it is copied, for localStorage and for
//   indexedDB alike.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include "platform/app/Container.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
namespace fs = std::filesystem;

// 1 KiB saves, so one bad 4 KiB page holds a few of them.
const char* const kSaveValues = R"(
    var filler = new Array(1001).join('s');
    function value(i) { return 'save-' + i + '-' + filler; }
)";

// One 4 KiB block of `path` at 1 MiB overwritten with random bytes.
void damageBlockAtOneMiB(const std::string& path)
{
    std::mt19937 random(128);
    std::string block(4096, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(1 << 20);
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// The saver's slots of the localStorage store at `path` and their counts, as another program
// reads them (through its log).
std::map<std::string, long> slotsIn(const std::string& path)
{
    std::map<std::string, long> slots;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM data WHERE key LIKE 'saved%'", -1, &query, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW)
                slots[reinterpret_cast<const char*>(sqlite3_column_text(query, 0))] = std::atol(
                    reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return slots;
}

int linesHolding(const std::string& output, const std::string& part)
{
    int lines = 0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines += line.find(part) != std::string::npos ? 1 : 0;
    return lines;
}

class PlayerStoreRescueTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        m_server.server().Post("/stored", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_storedMutex);
            m_stored.push_back(request.body);
            response.set_content("ok", "text/plain");
        });
        m_server.server().Post("/free", [this](const httplib::Request&, httplib::Response& response) {
            std::error_code error;
            bool freed = fs::remove(m_filler, error);
            response.set_header("Cache-Control", "no-store");
            response.set_content(freed ? "freed" : "nothing to free", "text/plain");
        });
    }
    void TearDown() override
    {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        m_mounts.clear();
    }

    std::string home() const { return m_dir + "/home"; }
    std::string storesFolder() const { return home() + "/Library/LocalStorage"; }
    std::string storeFile()
    {
        std::string suite = m_server.url("/").substr(std::string("http://").size());
        suite = suite.substr(0, suite.find('/'));
        ostrel::platform::Container::setRootForTesting(home());
        std::string path = ostrel::platform::UserDefaults::pathForSuite(suite);
        ostrel::platform::Container::setRootForTesting("");
        return storesFolder() + "/" + fs::path(path).stem().string() + ".sqlite";
    }

    std::string play(const std::string& path)
    {
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), shellQuoted(m_server.url(path)), [this] { return report().has_value(); },
            kPageRunLimit);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        m_output = run.output;
        return report().value_or("(no report) " + run.output);
    }
    std::size_t storedCount()
    {
        std::lock_guard lock(m_storedMutex);
        return m_stored.size();
    }
    std::vector<std::string> stored()
    {
        std::lock_guard lock(m_storedMutex);
        return m_stored;
    }
    // Waits, as a safety net bounded by the page run limit, until `ready`.
    static bool waitFor(const std::function<bool()>& ready)
    {
        auto until = std::chrono::steady_clock::now() + kPageRunLimit;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string mountSmall(const std::string& folder, std::size_t bytes)
    {
        fs::create_directories(folder);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
        m_mounts.push_back(folder);
        return {};
    }
    // Takes every byte left on the file system of `folder` but `leave`, in a file the page can
    // have removed.
    void fill(const std::string& folder, std::uintmax_t leave)
    {
        m_filler = folder + "/filler";
        int file = ::open(m_filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0) << std::strerror(errno);
        std::vector<char> block(4096, 'f');
        while (::write(file, block.data(), block.size()) > 0) { }
        while (::write(file, block.data(), 1) > 0) { }
        ::close(file);
        fs::resize_file(m_filler, fs::file_size(m_filler) - leave);
    }

public:
    // The rows of the table.
    void twoPlayers(bool busy, int savers);
    void fullDisk();
    void cutStore();
    void cutDatabase();

protected:
    std::string m_output;
    std::mutex m_storedMutex;
    std::vector<std::string> m_stored;
    std::vector<std::string> m_mounts;
    std::string m_filler;
};

void PlayerStoreRescueTest::twoPlayers(bool busy, int savers)
{
    constexpr int kRounds = 20;
    servePage("/fill.html", playingPage(std::string(kSaveValues) + R"(
        for (var i = 0; i < 2000; ++i) localStorage.setItem('key' + i, value(i));
        report('saved');
    )"));
    // Saves every frame, over and over into the same few keys (a game's slots), each with a count
    // that grows; a save the page was told is stored goes to the test as "key=count".
    for (const char* slots : {"saved", "savedB"})
        servePage(std::string("/") + slots + ".html", playingPage("var slots = '" + std::string(slots) + "';" + R"(
        var n = 0;
        (function save() {
            var key = slots + (n % 10);
            try {
                localStorage.setItem(key, String(n));
                var told = new XMLHttpRequest(); told.open('POST', '/stored'); told.send(key + '=' + n);
            } catch (e) { }
            ++n;
            requestAnimationFrame(save);
        })();
    )"));
    servePage("/reader.html", playingPage(std::string(kSaveValues) + R"(
        var read = 0;
        for (var i = 0; i < 2000; ++i) read += localStorage.getItem('key' + i) === value(i) ? 1 : 0;
        report(String(read));
    )"));
    fs::remove_all(home());
    ASSERT_EQ(play("/fill.html"), "saved");
    std::string store = storeFile();
    std::string whole = fileBytes(store);
    ASSERT_GT(whole.size(), (1u << 20) + 4096);

    std::atomic<bool> busyEnd {false};
    std::vector<std::thread> loops;
    for (unsigned i = 0; busy && i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        loops.emplace_back([&busyEnd] {
            volatile unsigned long spin = 0;
            while (!busyEnd.load(std::memory_order_relaxed))
                spin = spin + 1;
        });

    int lostRounds = 0, rescued = 0;
    std::size_t lostSaves = 0, reported = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const char* side : {"", "-wal", "-shm"})
            fs::remove(store + side);
        for (const auto& entry : fs::directory_iterator(storesFolder())) {
            if (entry.path().filename().string().find(".damaged") != std::string::npos)
                fs::remove(entry.path());
        }
        std::ofstream(store, std::ios::binary) << whole;
        damageBlockAtOneMiB(store);
        {
            std::lock_guard lock(m_storedMutex);
            m_stored.clear();
        }
        std::atomic<bool> stop {false};
        std::vector<ProgramRun> saver(static_cast<std::size_t>(savers));
        std::vector<std::thread> saving;
        for (int i = 0; i < savers; ++i)
            saving.emplace_back([&, i] {
                saver[static_cast<std::size_t>(i)] = ostrel::test::runProgramUntil(
                    OSTREL_PLAYER_PATH, home(), shellQuoted(m_server.url(i == 0 ? "/saved.html" : "/savedB.html")),
                    [&stop] { return stop.load(); }, kPageRunLimit, nullptr, SIGKILL);
            });
        auto stopSavers = [&] {
            stop = true;
            for (std::thread& thread : saving)
                thread.join();
        };
        auto saversOutput = [&] {
            std::string output;
            for (const ProgramRun& run : saver)
                output += run.output;
            return output;
        };
        if (!waitFor([&] { return storedCount() >= 3u * static_cast<std::size_t>(savers); })) {
            stopSavers();
            ADD_FAILURE() << "the savers never saved: " << saversOutput();
            break;
        }
        std::string read = play("/reader.html");
        std::string reader = m_output;
        // The saver goes on saving into the copy for a few frames, and is killed then.
        std::size_t after = storedCount();
        EXPECT_TRUE(waitFor([&] { return storedCount() >= after + 3; })) << "the savers stopped saving";
        stopSavers();
        for (const ProgramRun& run : saver)
            EXPECT_EQ(run.signal, SIGKILL) << run.output;

        EXPECT_GE(std::atoi(read.c_str()), 1900) << read << reader;
        rescued += linesHolding(reader + saversOutput(), "is kept as") > 0 ? 1 : 0;
        // Each slot holds its last save the page was told is stored, or a later one.
        std::map<std::string, long> kept = slotsIn(store);
        std::size_t lost = 0;
        for (const std::string& save : stored()) {
            std::string key = save.substr(0, save.find('='));
            auto found = kept.find(key);
            lost += found != kept.end() && found->second >= std::atol(save.c_str() + key.size() + 1) ? 0 : 1;
        }
        EXPECT_EQ(lost, 0u) << "saves reported stored but not in the store" << reader << saversOutput();
        lostSaves += lost;
        lostRounds += lost ? 1 : 0;
        reported += stored().size();
    }
    busyEnd = true;
    for (std::thread& loop : loops)
        loop.join();
    std::printf("%s, %d saving: %d rounds, %zu saves reported stored, %zu of them lost in %d rounds, %d rescues\n",
                busy ? "beside busy loops" : "alone", savers, kRounds, reported, lostSaves, lostRounds, rescued);
    EXPECT_EQ(rescued, kRounds);
}

void PlayerStoreRescueTest::fullDisk()
{
    std::string refused = mountSmall(storesFolder(), 16 << 20);
    if (!refused.empty())
        GTEST_SKIP() << refused;
    servePage("/disk-fill.html", playingPage(std::string(kSaveValues) + R"(
        for (var i = 0; i < 4000; ++i) localStorage.setItem('key' + i, value(i));
        report('saved');
    )"));
    // Finds the saves that no longer read, then for 30 frames reads one of them and saves it (or
    // the first save, on a whole store), and saves an intact key and a new one, weighing each
    // frame's work by the processor time it took; then has room made and saves in the next frame,
    // freeing nothing.
    servePage("/frames.html", playingPage(std::string(kSaveValues) + R"(
        var lost = [];
        for (var i = 0; i < 4000; ++i) if (localStorage.getItem('key' + i) !== value(i)) lost.push(i);
        var key = 'key' + (lost.length ? lost[0] : 0), intact = 'key' + (lost.length ? lost[lost.length - 1] + 1 : 1);
        var costs = [], told = {}, left = 30, kept = 0;
        function frameWork() {
            var before = cpuMs();
            localStorage.getItem(key);
            try { localStorage.setItem(key, 'again'); } catch (e) { told[e.message] = 1; }
            try { localStorage.setItem(intact, 'frame ' + left); kept += localStorage.getItem(intact) === 'frame ' + left ? 1 : 0; }
            catch (e) { told[e.message] = 1; }
            try { localStorage.setItem('tick' + left, String(frames)); } catch (e) { told[e.message] = 1; }
            costs.push(cpuMs() - before);
            if (--left > 0) { requestAnimationFrame(frameWork); return; }
            var free = new XMLHttpRequest(); free.open('POST', '/free', false); free.send('');
            requestAnimationFrame(function () {
                var last = 'stored';
                try { localStorage.setItem(key, 'after'); } catch (e) { last = e.message; }
                report(JSON.stringify({ lost: lost.length, slowest: Math.max.apply(null, costs), told: Object.keys(told),
                                        kept: kept, freed: free.responseText, last: last, read: localStorage.getItem(key) }));
            });
        }
        requestAnimationFrame(frameWork);
    )"));

    ASSERT_EQ(play("/disk-fill.html"), "saved");
    std::string store = storeFile();
    fill(storesFolder(), 2 << 20);
    std::string whole = play("/frames.html");
    RecordProperty("whole store", whole);
    std::printf("whole store: %s\n", whole.c_str());
    std::remove(m_filler.c_str());
    damageBlockAtOneMiB(store);
    // Room for the store's log, not for a copy of the store.
    fill(storesFolder(), 2 << 20);
    std::string damaged = play("/frames.html");
    RecordProperty("damaged store", damaged);
    std::printf("damaged store on a full disk: %s\n", damaged.c_str());

    auto number = [](const std::string& json, const std::string& name) {
        std::size_t at = json.find("\"" + name + "\":");
        return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + name.size() + 3);
    };
    EXPECT_EQ(number(whole, "lost"), 0) << whole;
    EXPECT_GT(number(damaged, "lost"), 0) << damaged << m_output;
    // One failed copy, said to be for want of room; a save that fails meanwhile says the disk is
    // full, never that the quota was exceeded (saves SQLite can store are stored).
    EXPECT_EQ(linesHolding(m_output, "no copy of what still reads could be made (the disk is full)"), 1) << m_output;
    std::size_t toldAt = damaged.find("\"told\":[");
    ASSERT_NE(toldAt, std::string::npos) << damaged;
    std::string told = damaged.substr(toldAt + 8, damaged.find(']', toldAt) - toldAt - 8);
    for (std::size_t at = told.find('"'); at != std::string::npos; at = told.find('"', told.find('"', at + 1) + 1)) {
        std::string message = told.substr(at + 1, told.find('"', at + 1) - at - 1);
        EXPECT_NE(message.find("the disk is full"), std::string::npos) << message;
    }
    // The frames after it cost what a whole store's do, not a copy each.
    EXPECT_LE(number(damaged, "slowest"), 2 * number(whole, "slowest") + 5) << damaged << whole;
    // While the copy waits, every save of an intact key is stored in the frame it is made.
    EXPECT_EQ(number(damaged, "kept"), 30) << damaged << m_output;
    // Room made, nothing freed by the game: the copy is made at the next frame's save, which is
    // stored in it.
    EXPECT_NE(damaged.find("\"freed\":\"freed\",\"last\":\"stored\",\"read\":\"after\""), std::string::npos)
        << damaged << m_output;
    EXPECT_EQ(linesHolding(m_output, "is kept as"), 1) << m_output;
}

void PlayerStoreRescueTest::cutStore()
{
    servePage("/cut-fill.html", playingPage(std::string(kSaveValues) + R"(
        for (var i = 0; i < 200; ++i) localStorage.setItem('key' + i, value(i));
        report('saved');
    )"));
    servePage("/cut-read.html", playingPage(std::string(kSaveValues) + R"(
        var read = 0;
        for (var i = 0; i < 200; ++i) read += localStorage.getItem('key' + i) === value(i) ? 1 : 0;
        var stored = 'stored';
        try { localStorage.setItem('new', 'fresh'); } catch (e) { stored = e.message; }
        report(read + '|' + stored);
    )"));
    fs::remove_all(home());
    ASSERT_EQ(play("/cut-fill.html"), "saved");
    std::string store = storeFile();
    ASSERT_FALSE(fs::exists(store + "-wal"));
    fs::resize_file(store, fs::file_size(store) / 2);
    std::string read = play("/cut-read.html");
    RecordProperty("cut store read|stored", read);
    std::printf("a store cut in half: %s of 200 keys read\n", read.c_str());
    EXPECT_GE(std::atoi(read.c_str()), 90) << read << m_output;
    EXPECT_EQ(read.substr(read.find('|') + 1), "stored") << read;
    EXPECT_EQ(linesHolding(m_output, store + ".damaged"), 1) << m_output;
}

void PlayerStoreRescueTest::cutDatabase()
{
    const std::string open = std::string(kSaveValues) + R"(
        function openSaves(then) {
            var open = indexedDB.open('game', 1);
            open.onupgradeneeded = function () { open.result.createObjectStore('saves'); };
            open.onerror = function () { report('open failed'); };
            open.onsuccess = function () { then(open.result); };
        }
        function saves(db, mode) { return db.transaction('saves', mode).objectStore('saves'); }
    )";
    servePage("/db-fill.html", playingPage(open + R"(
        openSaves(function (db) {
            var left = 2000;
            for (var i = 0; i < 2000; ++i)
                saves(db, 'readwrite').put(value(i), 'key' + i).onsuccess = function () { if (--left == 0) report('saved'); };
        });
    )"));
    servePage("/db-read.html", playingPage(open + R"(
        openSaves(function (db) {
            var read = 0, answered = 0;
            for (var i = 0; i < 2000; ++i) (function (i) {
                var request = saves(db, 'readonly').get('key' + i);
                function done() { if (++answered == 2000) report(String(read)); }
                request.onsuccess = function () { read += request.result === value(i) ? 1 : 0; done(); };
                request.onerror = done;
            })(i);
        });
    )"));
    fs::remove_all(home());
    ASSERT_EQ(play("/db-fill.html"), "saved");
    std::string database = home() + "/Library/games/databases/game";
    ASSERT_FALSE(fs::exists(database + "-journal"));
    fs::resize_file(database, fs::file_size(database) / 2);
    std::string read = play("/db-read.html");
    RecordProperty("cut database read", read);
    std::printf("a database cut in half: %s of 2000 records read\n", read.c_str());
    EXPECT_GE(std::atoi(read.c_str()), 900) << read << m_output;
    EXPECT_EQ(linesHolding(m_output, database + ".damaged"), 1) << m_output;
}

// Suites of their own, so that CTest plays the rounds of two and three players beside each other
// and beside the cut files, each entry short on a loaded machine.
using PlayerStoreRescueTwoPlayersTest = PlayerStoreRescueTest;
using PlayerStoreRescueBusyTest = PlayerStoreRescueTest;
using PlayerStoreRescueThreePlayersTest = PlayerStoreRescueTest;

TEST_F(PlayerStoreRescueTwoPlayersTest, TwoPlayersAndARescue)
{
    twoPlayers(false, 1);
}

TEST_F(PlayerStoreRescueBusyTest, TwoPlayersAndARescueBesideBusyLoops)
{
    twoPlayers(true, 1);
}

TEST_F(PlayerStoreRescueThreePlayersTest, ThreePlayersAtOnceAndARescue)
{
    twoPlayers(false, 2);
}

TEST_F(PlayerStoreRescueTest, AStoreCutShortWithNoLog)
{
    cutStore();
}

TEST_F(PlayerStoreRescueTest, ADatabaseCutShortWithNoLog)
{
    cutDatabase();
}

// Needs the privilege to mount, and is skipped without it.
TEST_F(PlayerStoreRescueTest, ADamagedStoreOnAFullDisk)
{
    fullDisk();
}

} // namespace
