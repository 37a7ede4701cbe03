// Saves at the edges of the disk, met through ostrel-player: the stores' folders of the player's
// home on a small file system of their own (a tmpfs), filled up or mounted read-only between
// runs. Saves of earlier runs still read, every write that cannot be kept fails and says why
// (the page's localStorage, the mini-game's wx storage and indexedDB alike), the value stored
// before stays, and once there is room again the next write is kept. Mounting needs the
// privilege to mount; where the machine refuses it the tests say so and are skipped.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/ProgramRun.h"

#include "platform/app/Container.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::writeStoredZip;

class PlayerFullDiskTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        // The page posts here, and waits for the answer, when it wants room on the store's disk.
        m_server.server().Post("/free", [this](const httplib::Request&, httplib::Response& response) {
            std::error_code error;
            bool freed = std::filesystem::remove(m_filler, error);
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
    // Where the page's localStorage and a page's indexedDB databases are kept (run mode 0).
    std::string storesFolder() const { return home() + "/Library/LocalStorage"; }
    std::string databasesFolder() const { return home() + "/Library/games/databases"; }

    // A file system of `bytes` of its own at `folder`; the reason when this machine refuses it.
    std::string mountSmall(const std::string& folder, std::size_t bytes)
    {
        std::filesystem::create_directories(folder);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
        m_mounts.push_back(folder);
        return {};
    }
    // Takes every byte left on the file system of `folder`, in a file the page can have removed.
    void fill(const std::string& folder)
    {
        m_filler = folder + "/filler";
        int file = ::open(m_filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0) << std::strerror(errno);
        std::vector<char> block(4096, 'f');
        while (::write(file, block.data(), block.size()) > 0) { }
        EXPECT_EQ(errno, ENOSPC);
        // Smaller pieces take what a block could not.
        while (::write(file, block.data(), 1) > 0) { }
        ::close(file);
    }
    void remountReadOnly(const std::string& folder)
    {
        ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    }

    std::string play(const std::string& arguments)
    {
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, home(), arguments, [this] { return report().has_value(); }, kPageRunLimit);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        m_lastOutput = run.output;
        return report().value_or("(no report) " + run.output);
    }
    std::string playPage(const std::string& path) { return play(shellQuoted(m_server.url(path))); }
    std::string playGame(const std::string& game)
    {
        std::string package = m_dir + "/game.zip";
        writeStoredZip(package,
                       {{"game.json", "{\"deviceOrientation\": \"portrait\"}"},
                        {"game.js", "var ORIGIN = '" + m_server.url("") + "';\n" + game}});
        return play("--option runtime.mode=1 " + shellQuoted(package));
    }

    std::string m_lastOutput;

private:
    std::vector<std::string> m_mounts;
    std::string m_filler;
};

#define MOUNT_OR_SKIP(folder, bytes)                                                                                   \
    do {                                                                                                               \
        std::string refused = mountSmall(folder, bytes);                                                               \
        if (!refused.empty())                                                                                          \
            GTEST_SKIP() << refused;                                                                                   \
    } while (false)

// A page's saves on a disk that filled up since: they read as saved, the writes throw naming the
// full disk and leave the saved value, and once the page has had room made, its next write is kept.
TEST_F(PlayerFullDiskTest, PageSavesOnAFullDiskReadAndWritesFailSayingWhy)
{
    MOUNT_OR_SKIP(storesFolder(), 4 << 20);
    servePage("/save.html",
              playingPage("localStorage.setItem('progress', 'level-7');"
                          "localStorage.setItem('gold', '1234'); report('saved');"));
    servePage("/full.html", playingPage(R"(
        var out = [localStorage.getItem('progress')];
        function attempt(name, write) {
            try { write(); out.push(name + ' stored'); } catch (e) { out.push(name + ' ' + e.name + ': ' + e.message); }
        }
        attempt('save', function () { localStorage.setItem('progress', 'level-8'); });
        attempt('big', function () { localStorage.setItem('big', new Array(65537).join('x')); });
        attempt('remove', function () { localStorage.removeItem('gold'); });
        out.push(localStorage.getItem('progress'), String(localStorage.getItem('big')), localStorage.getItem('gold'));
        var free = new XMLHttpRequest(); free.open('POST', '/free', false); free.send('');
        out.push(free.responseText);
        setTimeout(function () {
            attempt('then', function () { localStorage.setItem('progress', 'level-9'); });
            out.push(localStorage.getItem('progress'), localStorage.getItem('gold'));
            report(out.join('|'));
        }, 50);
    )"));
    servePage("/read.html",
              playingPage("report(localStorage.getItem('progress') + ' ' + localStorage.getItem('gold'));"));

    ASSERT_EQ(playPage("/save.html"), "saved");
    fill(storesFolder());
    const std::string failed = "UnknownError: Failed to execute 'setItem' on 'Storage': The value of ";
    EXPECT_EQ(playPage("/full.html"),
              "level-7|save " + failed + "'progress' could not be stored: the disk is full.|big " + failed
                  + "'big' could not be stored: the disk is full.|remove UnknownError: Failed to execute "
                    "'removeItem' on 'Storage': The removal of 'gold' could not be stored: the disk is full."
                  + "|level-7|null|1234|freed|then stored|level-9|1234")
        << m_lastOutput;
    EXPECT_EQ(playPage("/read.html"), "level-9 1234");
}

// The same saves on a disk mounted read-only: read as saved, every write fails naming it.
TEST_F(PlayerFullDiskTest, PageSavesOnAReadOnlyDiskReadAndWritesFailSayingWhy)
{
    MOUNT_OR_SKIP(storesFolder(), 4 << 20);
    servePage("/save.html", playingPage("localStorage.setItem('progress', 'level-7'); report('saved');"));
    servePage("/read.html", playingPage(R"(
        var out = [localStorage.getItem('progress')];
        try { localStorage.setItem('progress', 'level-8'); out.push('stored'); } catch (e) { out.push(e.message); }
        try { localStorage.clear(); out.push('cleared'); } catch (e) { out.push(e.message); }
        out.push(localStorage.getItem('progress'));
        report(out.join('|'));
    )"));

    ASSERT_EQ(playPage("/save.html"), "saved");
    remountReadOnly(storesFolder());
    EXPECT_EQ(playPage("/read.html"),
              "level-7|Failed to execute 'setItem' on 'Storage': The value of 'progress' could not be stored: the "
              "disk is read-only.|Failed to execute 'clear' on 'Storage': The clearing could not be stored: the "
              "disk is read-only.|level-7")
        << m_lastOutput;
}

// A mini-game's wx storage: a value past the quota is refused with the cause, by the sync call
// with an Error and by the async one with its fail; on a full disk the same, naming the disk; the
// value stored before stays.
TEST_F(PlayerFullDiskTest, MiniGameStorageFailsWithTheCauseAndKeepsTheOldValue)
{
    MOUNT_OR_SKIP(home() + "/Library/LocalStorage", 16 << 20);
    const std::string attempts = R"(
var lines = [];
function report() { wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('|') }); }
function attempt(data, then) {
  try { wx.setStorageSync('save', data); lines.push('sync stored'); } catch (e) { lines.push(e.message); }
  wx.setStorage({ key: 'save', data: data,
    success: function (r) { lines.push(r.errMsg); },
    fail: function (r) { lines.push(r.errMsg); },
    complete: function () { lines.push(JSON.stringify(wx.getStorageSync('save'))); then(); } });
}
)";
    EXPECT_EQ(playGame(attempts + R"(
wx.setStorageSync('save', { level: 7 });
attempt(new Array(6000001).join('x'), report);
)"),
              "setStorageSync:fail exceeded the quota|setStorage:fail exceeded the quota|{\"level\":7}")
        << m_lastOutput;

    fill(home() + "/Library/LocalStorage");
    EXPECT_EQ(playGame(attempts + R"(
lines.push(JSON.stringify(wx.getStorageSync('save')));
attempt({ level: 8 }, function () {
  wx.removeStorage({ key: 'save', success: function (r) { lines.push(r.errMsg); },
    fail: function (r) { lines.push(r.errMsg); }, complete: report });
});
)"),
              "{\"level\":7}|setStorageSync:fail the disk is full|setStorage:fail the disk is full|{\"level\":7}|"
              "removeStorage:fail the disk is full")
        << m_lastOutput;
}

// indexedDB saves on a full and on a read-only disk: read as saved; a put fails with an error and
// leaves the saved value.
TEST_F(PlayerFullDiskTest, IndexedDBSavesReadOnAFullOrReadOnlyDiskAndPutsFail)
{
    const std::string open = R"(
        var open = indexedDB.open('game', 1);
        open.onupgradeneeded = function () { open.result.createObjectStore('saves'); };
        open.onerror = function () { report('open failed'); };
        function saves(mode) { return open.result.transaction('saves', mode).objectStore('saves'); }
    )";
    servePage("/save.html", playingPage(open + R"(
        open.onsuccess = function () {
            var put = saves('readwrite').put({ level: 7 }, 'slot');
            put.onsuccess = function () { report('saved'); };
            put.onerror = function () { report('save failed'); };
        };
    )"));
    servePage("/read.html", playingPage(open + R"(
        open.onsuccess = function () {
            var out = [];
            saves('readonly').get('slot').onsuccess = function (e) {
                out.push(JSON.stringify(e.target.result));
                var put = saves('readwrite').put({ level: 8 }, 'slot');
                put.onsuccess = function () { out.push('put stored'); after(); };
                put.onerror = function () { out.push('put ' + put.error.name); after(); };
            };
            function after() {
                saves('readonly').get('slot').onsuccess = function (e) {
                    out.push(JSON.stringify(e.target.result));
                    report(out.join('|'));
                };
            }
        };
    )"));
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        std::error_code error;
        std::filesystem::remove_all(home(), error);
        MOUNT_OR_SKIP(databasesFolder(), 4 << 20);
        ASSERT_EQ(playPage("/save.html"), "saved");
        if (readOnly)
            remountReadOnly(databasesFolder());
        else
            fill(databasesFolder());
        std::string read = playPage("/read.html");
        EXPECT_EQ(read.substr(0, read.find('|')), "{\"level\":7}") << m_lastOutput;
        EXPECT_EQ(read.substr(read.rfind('|')), "|{\"level\":7}") << m_lastOutput;
        EXPECT_EQ(read.find("put stored"), std::string::npos) << read;
        TearDown();
    }
}

// A burst of saves in one frame leaves a log beside the store bounded by a few MB, not sixty
// times the data. The page asks for the log's size while it still runs, right after the burst.
TEST_F(PlayerFullDiskTest, ABurstOfSavesLeavesABoundedLog)
{
    m_server.server().Post("/log", [this](const httplib::Request&, httplib::Response& response) {
        std::uintmax_t largest = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(storesFolder(), error)) {
            std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, "-wal") == 0)
                largest = std::max(largest, entry.file_size(error));
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(std::to_string(largest), "text/plain");
    });
    servePage("/burst.html", playingPage(R"(
        var value = new Array(101).join('v'), stored = 0;
        for (var i = 0; i < 10000; ++i) { localStorage.setItem('k' + i, value); ++stored; }
        var log = new XMLHttpRequest(); log.open('POST', '/log', false); log.send('');
        report(stored + ' ' + log.responseText);
    )"));
    std::string burst = playPage("/burst.html");
    ASSERT_EQ(burst.substr(0, burst.find(' ')), "10000") << burst;
    long long log = std::stoll(burst.substr(burst.find(' ') + 1));
    std::printf("log beside the store after 10,000 saves of 100 characters: %lld bytes\n", log);
    EXPECT_LT(log, 8ll << 20);
}

// The first start of a new build copies the earlier builds' user-defaults suite into the store.
// When that copy cannot be committed (the disk has no room for it), the suite's items are still
// read, no lock is left held, and once there is room the next write is kept with the copy: the
// items are in the store from then on.
TEST_F(PlayerFullDiskTest, AnUpgradeOnAFullDiskReadsTheEarlierSavesAndCopiesThemOnceThereIsRoom)
{
    MOUNT_OR_SKIP(storesFolder(), 2 << 20);
    constexpr int kItems = 300;
    // The suite of the page's origin, as the earlier build left it.
    std::string suite = m_server.url("/").substr(std::string("http://").size());
    suite = suite.substr(0, suite.find('/'));
    ostrel::platform::Container::setRootForTesting(home());
    {
        ostrel::platform::UserDefaults earlier(suite);
        for (int i = 0; i < kItems; ++i)
            earlier.setString("item" + std::to_string(i), std::string(4000, char('a' + i % 26)));
        ASSERT_TRUE(earlier.synchronize());
    }
    std::string suiteFile = ostrel::platform::UserDefaults::pathForSuite(suite);
    ostrel::platform::Container::setRootForTesting("");
    // Room for the store's file and its log, not for a copy of 1.2 MB.
    {
        std::ofstream(storesFolder() + "/keep") << "x";
        fill(storesFolder());
        std::filesystem::resize_file(storesFolder() + "/filler",
                                     std::filesystem::file_size(storesFolder() + "/filler") - (256 << 10));
    }
    servePage("/upgrade.html", playingPage(R"(
        var out = [(localStorage.getItem('item0') || '').length, (localStorage.getItem('item299') || '-').charAt(0)];
        try { localStorage.setItem('new', '1'); out.push('stored'); } catch (e) { out.push(e.message); }
        var free = new XMLHttpRequest(); free.open('POST', '/free', false); free.send('');
        setTimeout(function () {
            try { localStorage.setItem('new', '2'); out.push('then stored'); } catch (e) { out.push('then ' + e.message); }
            report(out.join('|'));
        }, 50);
    )"));
    servePage("/count.html", playingPage(R"(
        var found = 0;
        for (var i = 0; i < 300; ++i) if ((localStorage.getItem('item' + i) || '').length === 4000) ++found;
        report(found + ' ' + localStorage.getItem('new'));
    )"));
    EXPECT_EQ(playPage("/upgrade.html"),
              "4000|n|Failed to execute 'setItem' on 'Storage': The value of 'new' could "
              "not be stored: the disk is full.|then stored")
        << m_lastOutput;
    // The items are in the store now, not read from the suite.
    ASSERT_TRUE(std::filesystem::remove(suiteFile));
    EXPECT_EQ(playPage("/count.html"), std::to_string(kItems) + " 2");
}

} // namespace
