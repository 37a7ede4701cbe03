// ostrel-player on a home whose disk says no: full, or mounted read-only. The page, its
// scripts, a picture and the page's requests still arrive, handed over without being kept,
// and the log says once which disk would not keep them. A mini-game's append that the disk
// cannot take leaves its file as it was.
//
// Each home is a small file system mounted in a mount namespace of the player's own, so the
// test needs to be allowed to mount; where it is not, the test is skipped and says why.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Runs the program given after the mode on a fresh tmpfs at $OSTREL_HOME, in a mount namespace
// of its own: "full" fills it first, "ro" mounts it read-only, "fsize" runs the program with a
// file-size limit of DISK_FSIZE bytes instead, "plain" as it is. The signal at the file-size limit
// keeps the disposition the test was started with: the program must not end by it.
constexpr const char* kOnDisk = R"(#!/bin/sh
mode=$1
shift
if [ "$mode" = fsize ]; then
  exec prlimit --fsize="$DISK_FSIZE" "$@"
fi
exec unshare -rm /bin/sh -c '
  mode=$0
  mount -t tmpfs -o size="${DISK_SIZE:-4m}" tmpfs "$OSTREL_HOME" || exit 90
  if [ -n "$DISK_SEED" ]; then cp -a "$DISK_SEED"/. "$OSTREL_HOME"/ || exit 91; fi
  case $mode in
    full) dd if=/dev/zero of="$OSTREL_HOME/filler" bs=4k 2>/dev/null ;;
    ro) mount -o remount,ro "$OSTREL_HOME" || exit 92 ;;
  esac
  exec "$@"' "$mode" "$@"
)";

// The game script the page loads by its src: a picture, a package, a script element it adds,
// and the requests of a loading game, each kind reported.
constexpr const char* kGameScript = R"(
var lines = ['game.js ran'], waiting = 5;
function done(line) {
  console.log('part: ' + line);
  lines.push(line);
  if (--waiting === 0) report(lines.join('\n'));
}
var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;
var stageContext = stage.getContext('2d');
function frame() { stageContext.fillRect(0, 0, 8, 8); requestAnimationFrame(frame); }
requestAnimationFrame(frame);

var sync = new XMLHttpRequest();
sync.open('GET', '/data/sync.txt', false);
sync.send();
lines.push('sync ' + sync.responseText);

var picture = new Image();
picture.onload = function () { done('image ' + picture.width + 'x' + picture.height); };
picture.onerror = function () { done('image failed'); };
picture.src = '/pic.png';

nativeLoadArchive('/pack.zip', { success: function () { done('archive mounted'); },
                                 error: function () { done('archive failed'); } });

var added = document.createElement('script');
added.onload = function () { done('added script ' + (window.addedRan === true ? 'ran' : 'did not run')); };
added.onerror = function () { done('added script failed'); };
added.src = '/added.js';
document.body.appendChild(added);

// Forty requests, two of them for one URL at once, as a loader sends them.
var answered = 0, right = 0;
for (var i = 0; i < 40; ++i) {
  (function (n) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', '/data/' + (n === 39 ? 38 : n) + '.txt');
    xhr.onload = function () {
      if (xhr.status === 200 && xhr.responseText === 'value ' + (n === 39 ? 38 : n)) ++right;
      if (++answered === 40) done('xhr ' + right + ' of 40');
    };
    xhr.onerror = function () { if (++answered === 40) done('xhr ' + right + ' of 40'); };
    xhr.send();
  })(i);
}

var bytes = new XMLHttpRequest();
bytes.open('GET', '/data/bytes.bin');
bytes.responseType = 'arraybuffer';
bytes.onload = function () {
  var view = new Uint8Array(bytes.response);
  done('arraybuffer ' + view.length + ' ' + view[0] + ' ' + view[4]);
};
bytes.onerror = function () { done('arraybuffer failed'); };
bytes.send();
)";

class PlayerDiskHomeTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        m_onDisk = m_dir + "/on-disk.sh";
        std::ofstream(m_onDisk) << kOnDisk;
        ::chmod(m_onDisk.c_str(), 0755);
    }

    // Whether this machine lets the test mount a file system in a namespace of its own.
    bool mayMount()
    {
        std::string probe = m_dir + "/probe";
        std::filesystem::create_directories(probe);
        std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + probe + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    void serveGame()
    {
        // Each answer closes its connection: forty requests at once must not wait for the server's
        // workers to let idle connections go.
        m_server.server().set_keep_alive_max_count(1);
        servePage("/index.html",
                  std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas>\n<script>") + kReportScript
                      + "</script>\n<script src=\"game.js\"></script>\n</body></html>\n");
        m_server.server().Get("/game.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "max-age=600");
            response.set_content(kGameScript, "application/javascript");
        });
        m_server.server().Get("/added.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("window.addedRan = true;", "application/javascript");
        });
        m_server.server().Get(R"(/data/(\d+)\.txt)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "max-age=600");
            response.set_content("value " + std::string(request.matches[1]), "text/plain");
        });
        m_server.server().Get("/data/sync.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("answered", "text/plain");
        });
        m_server.server().Get("/data/bytes.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("\x07\x00\x00\x00\xfe\x01", 6), "application/octet-stream");
        });
        std::string zipPath = m_dir + "/pack.zip";
        ostrel::test::writeStoredZip(zipPath, {{"pack/inside.txt", "inside"}});
        std::ifstream zipFile(zipPath, std::ios::binary);
        std::string zip((std::istreambuf_iterator<char>(zipFile)), std::istreambuf_iterator<char>());
        m_server.server().Get("/pack.zip", [zip](const httplib::Request&, httplib::Response& response) {
            response.set_content(zip, "application/zip");
        });
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/tests/ios/fixtures/minigame/images/button.png",
                         std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_server.server().Get("/pic.png", [png](const httplib::Request&, httplib::Response& response) {
            response.set_content(png, "image/png");
        });
    }

    // The player on `mode`'s home, with `arguments`, until the page reports.
    ProgramRun play(const std::string& mode, const std::string& arguments, const std::string& environment = {})
    {
        forgetReport();
        std::filesystem::create_directories(m_dir + "/home");
        return ostrel::test::runProgramUntil(
            "/usr/bin/env", m_dir + "/home",
            environment + " " + shellQuoted(m_onDisk) + " " + mode + " " + shellQuoted(OSTREL_PLAYER_PATH) + " "
                + arguments,
            [this] { return report().has_value(); }, kPageRunLimit);
    }

    static std::vector<std::string> sortedLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    static std::size_t count(const std::string& text, const std::string& needle)
    {
        std::size_t found = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++found;
        return found;
    }

    std::string m_onDisk;
};

TEST_F(PlayerDiskHomeTest, APageLoadsWholeFromAHomeThatIsFullOrReadOnly)
{
    if (!mayMount())
        GTEST_SKIP() << "this machine does not let the test mount a file system in a namespace of its own";
    serveGame();
    const std::string expected = "game.js ran\nsync answered\nimage 2x2\nadded script ran\narraybuffer 6 7 254\n"
                                 "xhr 40 of 40\narchive mounted";
    struct Case {
        const char* mode;
        // The words of the one warning; empty: none.
        const char* says;
    };
    const Case cases[] = {
        {"plain", ""},
        {"full", "No space left on device"},
        {"ro", "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ProgramRun run = play(c.mode, shellQuoted(m_server.url("/index.html")));
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        // The order in which the parts answer is the network's; what each says is fixed.
        std::vector<std::string> got = sortedLines(report().value_or("(no report)"));
        std::vector<std::string> want = sortedLines(expected);
        EXPECT_EQ(got, want) << run.output;
        std::string warning = "cannot keep the HTTP cache's files";
        if (!*c.says) {
            EXPECT_EQ(count(run.output, warning), 0u) << run.output;
            continue;
        }
        EXPECT_EQ(count(run.output, warning), 1u) << run.output;
        std::size_t at = run.output.find(warning);
        std::string line = at == std::string::npos ? "" : run.output.substr(run.output.rfind('\n', at) + 1);
        line = line.substr(0, line.find('\n'));
        EXPECT_NE(line.find(m_dir + "/home"), std::string::npos) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(run.output.find("the connection failed or was refused"), std::string::npos) << run.output;
    }
}

// The game appends 2 MB to a save of 100,000 bytes where only about 1 MB more fits; then, with
// the same data, once more. Each failed append leaves the file at its 100,000 bytes.
TEST_F(PlayerDiskHomeTest, AnAppendTheDiskCannotTakeLeavesTheFileAsItWas)
{
    constexpr char kGame[] = R"(
var files = wx.getFileSystemManager(), lines = [];
var old = new Uint8Array(100000), more = new Uint8Array(2000000);
files.writeFileSync('user://user/save.bin', old.buffer);
for (var round = 0; round < 2; ++round) {
  try { files.appendFileSync('user://user/save.bin', more.buffer); lines.push('append ok'); }
  catch (e) { lines.push('append failed: ' + e.message); }
  lines.push('size ' + files.statSync('user://user/save.bin').size);
}
files.appendFile({ filePath: 'user://user/save.bin', data: more.buffer,
  success: function () { lines.push('async append ok'); finish(); },
  fail: function (e) { lines.push('async append failed: ' + e.errMsg); finish(); } });
function finish() {
  lines.push('size ' + files.statSync('user://user/save.bin').size);
  wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('\n') });
}
)";
    std::string game = kGame;
    game.replace(game.find('\n'), 1, "\nvar ORIGIN = '" + m_server.url("") + "';\n");
    std::string package = m_dir + "/game.zip";
    ostrel::test::writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    struct Case {
        const char* mode;
        std::string environment;
        bool needsMount;
        const char* cause;
    };
    const Case cases[] = {
        // The whole process may write no file past 1,100,000 bytes.
        {"fsize", "DISK_FSIZE=1100000", false, "the file size limit was reached"},
        // A limit just above the GL driver's shader index, which the driver then cannot grow
        // its cache files past: the game starts all the same.
        {"fsize", "DISK_FSIZE=1400000", false, "the file size limit was reached"},
        // A home of 1,200 KiB, of which the player's own files take a part.
        {"plain", "DISK_SIZE=1200k", true, "the disk is full"},
    };
    bool mountable = mayMount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.environment);
        if (c.needsMount && !mountable) {
            std::printf("skipped the small home: this machine does not let the test mount a file system\n");
            continue;
        }
        ProgramRun run = play(c.mode, "--option runtime.mode=1 " + shellQuoted(package), c.environment);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.signal, 0) << run.output;
        std::string failed = std::string("fail ") + c.cause + " user://user/save.bin";
        EXPECT_EQ(report().value_or("(no report)"),
                  "append failed: " + failed + "\nsize 100000\nappend failed: " + failed
                      + "\nsize 100000\nasync append failed: " + failed + "\nsize 100000")
            << run.output;
    }
}

// Saves that grow past the file-size limit of the process: localStorage, indexedDB and a
// mini-game's storage each fail cleanly and name the limit, in the words the fs object uses.
TEST_F(PlayerDiskHomeTest, ASavePastTheFileSizeLimitNamesIt)
{
    servePage("/index.html", playingPage(R"(
var big = new Array(200001).join('s'), lines = [], why = null, stored = 0;
for (var i = 0; i < 40 && !why; ++i) {
  try { localStorage.setItem('save' + i, big); ++stored; } catch (e) { why = e.name + ': ' + e.message; }
}
lines.push('localStorage ' + (why ? 'failed: ' + why : 'stored all'));
lines.push('kept ' + (localStorage.getItem('save0') === big) + ' ' + (stored > 0));
var open = indexedDB.open('saves', 1);
open.onupgradeneeded = function () { open.result.createObjectStore('saves', { keyPath: 'id' }); };
open.onerror = function () { lines.push('indexedDB open failed'); report(lines.join('\n')); };
open.onsuccess = function () {
  var db = open.result;
  function put(i) {
    if (i === 40) { lines.push('indexedDB stored all'); return report(lines.join('\n')); }
    var request = db.transaction('saves', 'readwrite').objectStore('saves').put({ id: i, data: big });
    request.onsuccess = function () { put(i + 1); };
    request.onerror = function () {
      lines.push('indexedDB failed: ' + request.error.name + ': ' + request.error.message);
      report(lines.join('\n'));
    };
  }
  put(0);
};
)"));
    ProgramRun run = play("fsize", shellQuoted(m_server.url("/index.html")), "DISK_FSIZE=1100000");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.signal, 0) << run.output;
    std::vector<std::string> lines;
    std::string text = report().value_or("(no report)");
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, (end = text.find('\n', start)) - start));
    ASSERT_EQ(lines.size(), 3u) << text << "\n" << run.output;
    // Which value meets the limit depends on the SQLite files' layout; that it is named does not.
    const std::string setItem =
        "localStorage failed: UnknownError: Failed to execute 'setItem' on 'Storage': The value "
        "of 'save";
    const std::string because = "' could not be stored: the file size limit was reached.";
    EXPECT_EQ(lines[0].substr(0, setItem.size()), setItem) << lines[0];
    EXPECT_GT(lines[0].size(), setItem.size() + because.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), because.size())), because) << lines[0];
    EXPECT_EQ(lines[1], "kept true true");
    EXPECT_EQ(lines[2],
              "indexedDB failed: UnknownError: The write could not be stored: the file size limit was "
              "reached.")
        << run.output;

    // A mini-game's saves go to the same store, through its own calls.
    constexpr char kGame[] = R"(
var big = new Array(200001).join('s'), lines = [], why = null;
for (var i = 0; i < 40 && !why; ++i) {
  try { wx.setStorageSync('save' + i, big); } catch (e) { why = e.message; }
}
lines.push(why || 'stored all');
wx.setStorage({ key: 'more', data: big + big,
  success: function () { lines.push('async stored'); finish(); },
  fail: function (e) { lines.push(e.errMsg); finish(); } });
function finish() { wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('\n') }); }
)";
    std::string game = kGame;
    game.replace(game.find('\n'), 1, "\nvar ORIGIN = '" + m_server.url("") + "';\n");
    std::string package = m_dir + "/game.zip";
    ostrel::test::writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    ProgramRun miniGame = play("fsize", "--option runtime.mode=1 " + shellQuoted(package), "DISK_FSIZE=1100000");
    ASSERT_FALSE(miniGame.timedOut) << miniGame.output;
    EXPECT_EQ(miniGame.signal, 0) << miniGame.output;
    EXPECT_EQ(report().value_or("(no report)"),
              "setStorageSync:fail the file size limit was reached\n"
              "setStorage:fail the file size limit was reached")
        << miniGame.output;
}

// A sound the page fetches over HTTP plays to its end whether or not the home could keep it: on
// a read-only home the answer the disk did not keep is played from memory. Sound runs on the
// sound library's null driver.
TEST_F(PlayerDiskHomeTest, ASoundOverHttpPlaysToItsEndOnAReadOnlyHome)
{
    if (!mayMount())
        GTEST_SKIP() << "this machine does not let the test mount a file system in a namespace of its own";
    const std::string tone = m_dir + "/tone.wav";
    ASSERT_TRUE(ostrel::test::writeSineWav(tone, 22050, 1, 22050 / 2));
    std::ifstream in(tone, std::ios::binary);
    std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_server.server().Get("/tone.wav", [wav](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_content(wav, "audio/wav");
    });
    servePage("/index.html", playingPage(R"(
var events = [], sound = new Audio('/tone.wav');
['canplaythrough', 'play', 'ended', 'error'].forEach(function (type) {
  sound.addEventListener(type, function () {
    events.push(type);
    if (type === 'canplaythrough') sound.play();
    if (type === 'ended' || type === 'error') report(events.join(','));
  });
});
)"));
    for (const char* mode : {"plain", "ro"}) {
        SCOPED_TRACE(mode);
        ProgramRun run = play(mode, shellQuoted(m_server.url("/index.html")), "ALSOFT_DRIVERS=null");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or("(no report)"), "canplaythrough,play,ended") << run.output;
    }
}

} // namespace
