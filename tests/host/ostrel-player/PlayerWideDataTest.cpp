// Saved games and answers of any width, met through ostrel-player as a page meets them: a save
// of a few hundred objects in indexedDB, values stored whole under a key, the origin's
// indexedDB quota, and the status of every answer while many requests share the network.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

class PlayerWideDataTest : public PlayerFixture {
protected:
    std::string playAndReport(const std::string& path, const std::string& options = "")
    {
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", options + " " + shellQuoted(m_server.url(path)),
            [this] { return report().has_value(); }, kPageRunLimit);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        return report().value_or("(no report)");
    }

    // What the indexedDB files under the player's home take on disk.
    std::uintmax_t databaseBytes()
    {
        std::uintmax_t bytes = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir + "/home", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::string path = it->path().string();
            struct stat info;
            if (it->is_regular_file() && path.find("/databases/") != std::string::npos
                && ::stat(path.c_str(), &info) == 0)
                bytes += static_cast<std::uintmax_t>(info.st_blocks) * 512;
        }
        return bytes;
    }
};

// A page script that opens database `name` with the store "saves" (key path "id") and runs
// `body` with `store` and `db` once it is open.
std::string withSaveStore(const std::string& name, const std::string& body)
{
    return "var open = indexedDB.open('" + name
        + "', 1);\n"
          "open.onupgradeneeded = function () { open.result.createObjectStore('saves', { keyPath: 'id' }); };\n"
          "open.onerror = function () { report('open failed'); };\n"
          "open.onsuccess = function () {\n"
          "  var db = open.result, store = db.transaction('saves', 'readwrite').objectStore('saves');\n"
        + body + "\n};\n";
}

// A save of 300 small objects (and one of 3000) comes back whole, in the run that stored it and
// in the next one.
TEST_F(PlayerWideDataTest, ASaveOfManyObjectsComesBackWhole)
{
    servePage("/save.html", playingPage(withSaveStore("game", R"(
        function save(count) {
            var list = [];
            for (var i = 0; i < count; ++i) list.push({ level: i, items: ['sword', 'shield'], pos: { x: i, y: -i } });
            return list;
        }
        var put = store.put({ id: 'k', save: save(300) });
        put.onerror = function () { report('put failed ' + put.error.name); };
        put.onsuccess = function () {
            var wide = store.put({ id: 'wide', save: save(3000) });
            wide.onsuccess = function () {
                var get = store.get('k');
                get.onsuccess = function () {
                    var back = get.result.save;
                    report(back === null ? 'lost' : back.length + ' ' + back[299].level + ' ' + back[299].pos.y
                        + ' ' + back[0].items[1]);
                };
            };
        };
    )")));
    servePage("/load.html", playingPage(withSaveStore("game", R"(
        var get = store.get('k');
        get.onsuccess = function () {
            var back = get.result.save, wide = store.get('wide');
            wide.onsuccess = function () {
                report((back === null ? 'lost' : back.length) + ' '
                    + (wide.result.save === null ? 'lost' : wide.result.save.length));
            };
        };
    )")));
    EXPECT_EQ(playAndReport("/save.html"), "300 299 -299 shield");
    EXPECT_EQ(playAndReport("/load.html"), "300 3000");
}

// Binary values and a long string put whole under a key of their own are quick to store (in
// the processor time of the page's thread, which load does not add to) and read back as the
// same type with the same contents.
TEST_F(PlayerWideDataTest, ValuesStoredWholeUnderAKeyComeBackAsTheyWere)
{
    servePage("/whole.html", playingPage(withSaveStore("whole", R"(
        var bytes = new Uint8Array(1 << 20);
        for (var i = 0; i < bytes.length; ++i) bytes[i] = (i * 13) & 255;
        var text = new Array((1 << 20) + 1).join('s') + 'é';
        var buffer = new ArrayBuffer(16); new Uint8Array(buffer)[15] = 7;
        var started = cpuMs(), failures = [];
        var puts = [store.put(bytes, 'u8'), store.put(text, 'str'), store.put(buffer, 'ab'), store.put(42.5, 'n')];
        var left = puts.length;
        puts.forEach(function (request) {
            request.onerror = function () { failures.push(request.error.name); if (--left === 0) read(); };
            request.onsuccess = function () { if (--left === 0) read(); };
        });
        function read() {
            var putMs = cpuMs() - started;
            started = cpuMs();
            var u8 = store.get('u8');
            u8.onsuccess = function () {
                var getMs = cpuMs() - started, back = u8.result;
                var same = back instanceof Uint8Array && back.length === bytes.length;
                for (var i = 0; same && i < bytes.length; i += 997) same = back[i] === bytes[i];
                var str = store.get('str');
                str.onsuccess = function () {
                    var ab = store.get('ab');
                    ab.onsuccess = function () {
                        var n = store.get('n');
                        n.onsuccess = function () {
                            report([failures.join(',') || 'stored', putMs < 3000 ? 'quick' : 'slow ' + putMs,
                                same, typeof str.result, str.result === text,
                                ab.result instanceof ArrayBuffer ? 'ArrayBuffer ' + ab.result.byteLength + ' '
                                    + new Uint8Array(ab.result)[15] : String(ab.result),
                                n.result].join(' ') + ' | processor time: put ' + putMs + ' ms, get ' + getMs + ' ms');
                        };
                    };
                };
            };
        }
    )")));
    std::string report = playAndReport("/whole.html");
    std::size_t figures = report.find(" | ");
    EXPECT_EQ(report.substr(0, figures), "stored quick true string true ArrayBuffer 16 7 42.5");
    if (figures != std::string::npos)
        std::printf("1 MiB Uint8Array and 1 MiB string stored whole: %s\n", report.substr(figures + 3).c_str());
}

// Past the origin's quota a put is refused with the browser's error and what was stored stays;
// the files stay within the quota, and a removal makes room again.
TEST_F(PlayerWideDataTest, IndexedDBRefusesWritesPastTheOriginsQuota)
{
    servePage("/flood.html", playingPage(withSaveStore("flood", R"(
        var chunk = new Uint8Array(1 << 20), stored = 0, refusal = 'none';
        for (var i = 0; i < chunk.length; ++i) chunk[i] = i & 255;
        function next(i) {
            if (i === 40) { check(); return; }
            chunk[0] = i;
            var put = store.put({ id: 'c' + i, data: chunk });
            put.onsuccess = function () { ++stored; next(i + 1); };
            put.onerror = function () { refusal = put.error.name; check(); };
        }
        function check() {
            var first = store.get('c0');
            first.onsuccess = function () {
                var kept = first.result && first.result.data.length === chunk.length && first.result.data[0] === 0;
                var removal = store['delete']('c1');
                removal.onsuccess = function () {
                    var again = store.put({ id: 'again', data: chunk });
                    again.onsuccess = function () { report(stored + ' ' + refusal + ' ' + kept + ' room again'); };
                    again.onerror = function () { report(stored + ' ' + refusal + ' ' + kept + ' ' + again.error.name); };
                };
            };
        }
        next(0);
    )")));
    EXPECT_EQ(playAndReport("/flood.html", "--option indexedDB.quotaMB=16"), "15 QuotaExceededError true room again");
    std::uintmax_t bytes = databaseBytes();
    std::printf("40 puts of 1 MiB under a quota of 16 MiB leave %ju KiB on disk\n", bytes / 1024);
    EXPECT_LE(bytes, 16u << 20);
    EXPECT_GT(bytes, 10u << 20);
}

// Many requests in flight and, every 100 ms, a read of one large URL that the server sends
// slowly: reads that join a transfer already under way answer with its status, as every other.
TEST_F(PlayerWideDataTest, EveryLoadCarriesTheAnswersStatus)
{
    const std::string small(64 << 10, 's');
    m_server.server().Get("/small", [small](const httplib::Request&, httplib::Response& response) {
        response.set_content(small, "application/octet-stream");
    });
    m_server.server().Get("/big", [](const httplib::Request&, httplib::Response& response) {
        // Kept but asked again each time, and long under way: later reads join it.
        response.set_header("Cache-Control", "no-cache");
        response.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
            const std::string piece(64 << 10, 'b');
            for (int i = 0; i < 32; ++i) {
                if (!sink.write(piece.data(), piece.size()))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
            sink.done();
            return true;
        });
    });
    servePage("/many.html", playingPage(R"(
        var smallDone = 0, smallBad = 0, reads = 0, readsDone = 0, bad = [];
        function small(i) {
            if (i >= 400) return;
            var request = new XMLHttpRequest(); request.open('GET', '/small?n=' + i);
            request.onload = function () {
                if (request.status !== 200 || request.responseText.length !== 65536) ++smallBad;
                ++smallDone; small(i + 8); finish();
            };
            request.onerror = function () { ++smallBad; ++smallDone; small(i + 8); finish(); };
            request.send();
        }
        for (var i = 0; i < 8; ++i) small(i);
        var timer = setInterval(function () {
            if (reads === 40) { clearInterval(timer); return; }
            var n = ++reads, request = new XMLHttpRequest(); request.open('GET', '/big');
            request.onload = function () {
                if (request.status !== 200 || request.responseText.length !== 2097152)
                    bad.push(n + ':' + request.status + ':' + request.responseText.length);
                ++readsDone; finish();
            };
            request.onerror = function () { bad.push(n + ':error'); ++readsDone; finish(); };
            request.send();
        }, 100);
        function finish() {
            if (smallDone === 400 && readsDone === 40)
                report(smallDone + ' ' + smallBad + ' ' + readsDone + ' ' + (bad.length ? bad.join(' ') : 'all 200'));
        }
    )"));
    EXPECT_EQ(playAndReport("/many.html"), "400 0 40 all 200");
}

} // namespace
