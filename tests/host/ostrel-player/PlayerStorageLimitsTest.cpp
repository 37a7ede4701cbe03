// What a page can keep and hold on the host, met through ostrel-player with the program's own
// defaults: the origin's localStorage quota, the disk cache's bound, requests the page ends,
// indexedDB values and the cost of the DOM. The pages report back to the loopback server.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

class PlayerStorageLimitsTest : public PlayerFixture {
protected:
    // The transfer the page aborts, as the server sees it: not begun, under way, cut.
    enum Transfer { kNotBegun, kUnderWay, kCut };
    std::atomic<int> m_watched {kNotBegun};

    ProgramRun playUntilReport(const std::string& path, const std::string& options = "")
    {
        forgetReport();
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", options + " " + shellQuoted(m_server.url(path)),
            [this] { return report().has_value(); }, kPageRunLimit);
    }
    std::string playAndReport(const std::string& path, const std::string& options = "")
    {
        ProgramRun run = playUntilReport(path, options);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        return report().value_or("(no report)");
    }
};

// Values of a million characters: the sixth is refused with the browser's error, the five
// before it stay, a removal makes room again, and the next start of the origin finds it all.
TEST_F(PlayerStorageLimitsTest, LocalStorageRefusesWritesPastTheOriginsQuota)
{
    servePage("/fill.html", playingPage(R"(
        var big = new Array(1000001).join('x'), stored = 0, error = 'none';
        for (var i = 0; i < 8; ++i) {
            try { localStorage.setItem('v' + i, big); ++stored; }
            catch (e) { error = e.name + ' ' + e.code; break; }
        }
        // Replacing a stored value by a smaller one is always allowed, and a removal makes room.
        localStorage.setItem('v0', 'small');
        localStorage.removeItem('v1');
        var again = 'stored';
        try { localStorage.setItem('v5', big); } catch (e) { again = e.name; }
        var kept = [];
        for (var i = 0; i < 8; ++i) { var v = localStorage.getItem('v' + i); kept.push(v === null ? 0 : v.length); }
        report(stored + ' ' + error + ' ' + again + ' ' + kept.join(','));
    )"));
    servePage("/read.html", playingPage(R"(
        var kept = [];
        for (var i = 0; i < 8; ++i) { var v = localStorage.getItem('v' + i); kept.push(v === null ? 0 : v.length); }
        report(kept.join(','));
    )"));

    EXPECT_EQ(playAndReport("/fill.html"), "5 QuotaExceededError 22 stored 5,0,1000000,1000000,1000000,1000000,0,0");
    auto started = std::chrono::steady_clock::now();
    ProgramRun again = playUntilReport("/read.html");
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(report().value_or(""), "5,0,1000000,1000000,1000000,1000000,0,0");
    std::printf("start after filling the quota: %lld ms, peak %ld MiB\n", static_cast<long long>(took.count()),
                again.peakResidentKiB / 1024);
}

// Two URLs that differ only after a NUL in the query are two requests and two cache entries:
// each answer is what the server sent for its own URL, also when the answers may be kept.
TEST_F(PlayerStorageLimitsTest, ANulInTheQueryStaysPartOfTheUrl)
{
    m_server.server().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=3600");
        response.set_header("ETag", "\"" + request.target + "\"");
        response.set_content(request.target, "text/plain");
    });
    servePage("/nul.html", playingPage(R"(
        var answers = [];
        function get(url, then) {
            var request = new XMLHttpRequest(); request.open('GET', url);
            request.onload = function () { answers.push(request.responseText); then(); };
            request.onerror = function () { answers.push('error'); then(); };
            request.send();
        }
        get('/echo?v=1\u0000a', function () { get('/echo?v=1\u0000b', function () {
            get('/echo?v=1\u0000a', function () { report(answers.join(' ')); }); }); });
    )"));
    EXPECT_EQ(playAndReport("/nul.html"), "/echo?v=1%00a /echo?v=1%00b /echo?v=1%00a");
}

// What the cache's files under `home` take on disk, and the most files one directory holds.
struct CacheFootprint {
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
    std::size_t mostInOneDirectory = 0;
};

CacheFootprint cacheFootprint(const std::string& home)
{
    CacheFootprint footprint;
    std::map<std::string, std::size_t> perDirectory;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string path = it->path().string();
        if (!it->is_regular_file() || path.find("/http/") == std::string::npos)
            continue;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            continue;
        footprint.bytes += static_cast<std::uintmax_t>(info.st_blocks) * 512;
        ++footprint.files;
        footprint.mostInOneDirectory = std::max(footprint.mostInOneDirectory,
                                                ++perDirectory[it->path().parent_path().string()]);
    }
    return footprint;
}

// A page that asks for ever new URLs (a counter in the query): under a cache of 1 MiB the
// cache's files stay within it, the entries used longest ago go first, and no directory
// fills up with them.
TEST_F(PlayerStorageLimitsTest, TheDiskCacheStaysWithinItsSize)
{
    const std::string body(3000, 'b');
    m_server.server().Get("/asset", [body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/plain");
    });
    servePage("/busting.html", playingPage(R"(
        var done = 0, failed = 0, total = 600;
        function next(i) {
            if (i === total) { report('done ' + done + ' ' + failed); return; }
            var request = new XMLHttpRequest(); request.open('GET', '/asset?v=' + i);
            request.onload = function () { if (request.responseText.length === 3000) ++done; else ++failed; next(i + 1); };
            request.onerror = function () { ++failed; next(i + 1); };
            request.send();
        }
        next(0);
    )"));

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(playAndReport("/busting.html", "--option httpCache.sizeMB=1"), "done 600 0");
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    CacheFootprint footprint = cacheFootprint(m_dir + "/home");
    std::printf("600 distinct URLs under a 1 MiB cache: %ju KiB in %zu files, at most %zu in one directory, %lld ms\n",
                footprint.bytes / 1024, footprint.files, footprint.mostInOneDirectory,
                static_cast<long long>(took.count()));
    EXPECT_LE(footprint.bytes, 1u << 20);
    EXPECT_GT(footprint.files, 0u);
    EXPECT_LE(footprint.mostInOneDirectory, 64u);
}

// A page's timeout bounds the whole request even while bytes keep coming, and abort() ends a
// request under way with the events a browser fires and stops the transfer. The server trickles
// until the client goes, so only the timeout can end the first request. The page aborts the
// second once the server says it is under way (a busy machine may take a while to send it), and
// reports once the server has seen it cut, so a transfer that went on never reports.
TEST_F(PlayerStorageLimitsTest, APageEndsItsRequestsByTimeoutAndAbort)
{
    m_server.server().Get("/trickle", [this](const httplib::Request& request, httplib::Response& response) {
        bool watched = request.get_param_value("watch") == "1";
        response.set_chunked_content_provider("text/plain", [this, watched](std::size_t, httplib::DataSink& sink) {
            // A byte every quarter second for as long as the client reads, within a bound.
            for (int i = 0; i < 4 * 600; ++i) {
                if (watched)
                    m_watched = kUnderWay;
                if (!sink.write("x", 1)) {
                    if (watched)
                        m_watched = kCut;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            sink.done();
            return true;
        });
    });
    m_server.server().Post("/watched", [this](const httplib::Request&, httplib::Response& response) {
        const int watched = m_watched;
        response.set_content(watched == kCut ? "cut" : watched == kUnderWay ? "under way" : "not begun", "text/plain");
    });
    servePage("/ending.html", playingPage(R"(
        var log = [];
        var slow = new XMLHttpRequest(); slow.open('GET', '/trickle?watch=0'); slow.timeout = 1500;
        slow.ontimeout = function () { log.push('timeout'); next(); };
        slow.onload = function () { log.push('load'); next(); };
        slow.send();
        function next() {
            var request = new XMLHttpRequest(), events = [];
            request.open('GET', '/trickle?watch=1');
            request.onreadystatechange = function () { if (request.readyState !== 2) events.push('state ' + request.readyState); };
            ['abort', 'loadend', 'load', 'error', 'timeout'].forEach(function (type) {
                request.addEventListener(type, function () { events.push(type); });
            });
            request.send();
            when('under way', function () {
                request.abort();
                events.push('then ' + request.readyState + ' ' + request.status);
                when('cut', function () { report(log.join(' ') + ' | ' + events.join(', ')); });
            });
        }
        // Asks the server every 100 ms until the watched transfer is in `state`.
        function when(state, then) {
            var ask = new XMLHttpRequest(); ask.open('POST', '/watched');
            ask.onload = function () { if (ask.responseText === state) then(); else setTimeout(function () { when(state, then); }, 100); };
            ask.onerror = function () { setTimeout(function () { when(state, then); }, 100); };
            ask.send('');
        }
    )"));

    EXPECT_EQ(playAndReport("/ending.html"), "timeout | state 4, abort, loadend, then 0 0");
}

// A put of a 1 MiB typed array is quick (well under the seconds of processor time an
// element-wise copy took, also in a sanitized build) and reads back as the same array; a
// failure carries the name and message a browser gives.
TEST_F(PlayerStorageLimitsTest, IndexedDBKeepsBinaryValuesWholeAndNamesFailures)
{
    servePage("/idb.html", playingPage(R"(
        var open = indexedDB.open('binary', 1);
        open.onupgradeneeded = function () { open.result.createObjectStore('blobs', { keyPath: 'id' }); };
        open.onsuccess = function () {
            var db = open.result, store = db.transaction('blobs', 'readwrite').objectStore('blobs');
            var data = new Uint8Array(1 << 20);
            for (var i = 0; i < data.length; ++i) data[i] = (i * 7) & 255;
            var started = cpuMs();
            var put = store.put({ id: 'a', data: data, half: new Float32Array([0.5, -2]) });
            put.onerror = function () { report('put failed: ' + put.error.name + ' ' + put.error.message); };
            put.onsuccess = function () {
                var putMs = cpuMs() - started;
                var get = store.get('a');
                get.onsuccess = function () {
                    var back = get.result.data, same = back instanceof Uint8Array && back.length === data.length;
                    for (var i = 0; same && i < data.length; i += 4099) same = back[i] === data[i];
                    var half = get.result.half;
                    var add = store.add({ id: 'a', data: 1 });
                    add.onsuccess = function () { report('add of a stored key succeeded'); };
                    add.onerror = function () {
                        report((putMs < 1500 ? 'quick' : 'slow ' + putMs + ' ms of processor time') + ' ' + same + ' '
                            + (half instanceof Float32Array ? half[0] + ',' + half[1] : String(half)) + ' '
                            + add.error.name + ' ' + (add.error.message.length > 0));
                    };
                };
            };
        };
        open.onerror = function () { report('open failed'); };
    )"));
    EXPECT_EQ(playAndReport("/idb.html"), "quick true 0.5,-2 ConstraintError true");
}

// Nesting elements and setting attributes on one element cost work in proportion to the count,
// as in a browser: sixteen times the count costs about sixteen times the work (a collection of
// the grown heap adds some), far from the 256 times of a square cost. The
// work is weighed by the processor time of the page's thread, which a busy machine does not add
// to (the clock would weigh the machine's load: one run that loses the processor for a while
// looks quadratic, and a loaded machine took the old clock-timed test past its run limit).
TEST_F(PlayerStorageLimitsTest, DomCostGrowsWithTheCount)
{
    servePage("/dom.html", playingPage(R"(
        function nest(count) {
            var parent = document.createElement('div');
            document.body.appendChild(parent);
            for (var i = 0; i < count; ++i) {
                var child = document.createElement('div'); parent.appendChild(child); parent = child;
            }
            return true;
        }
        function setAttributes(count) {
            var element = document.createElement('div');
            for (var i = 0; i < count; ++i) element.setAttribute('data-a' + i, 'v' + i);
            return element.getAttribute('DATA-A' + (count - 1)) === 'v' + (count - 1)
                && element.getAttribute('data-a0') === 'v0' && element.attributes.length === count;
        }
        // The least processor time of three runs: the engine's own work (a collection, a
        // compilation) lands in one run or another. A run past `far` settles it at once.
        function cost(measure, count, far) {
            var least = Infinity;
            for (var run = 0; run < 3 && (run === 0 || !(least > far)); ++run) {
                var before = cpuMs();
                if (!measure(count)) return 'wrong';
                least = Math.min(least, cpuMs() - before);
            }
            return isNaN(least) ? 'unmeasured' : Math.max(Math.round(least * 10) / 10, 0.1);
        }
        var kBound = 64;
        function grows(measure) {
            var small = cost(measure, 6250, Infinity);
            if (typeof small !== 'number') return small;
            var large = cost(measure, 100000, 2 * kBound * small);
            if (typeof large !== 'number') return large;
            return (large / small < kBound ? 'linear' : 'not linear') + ' (' + small + ' -> ' + large + ' ms)';
        }
        // Small counts first warm the engine up, so the ratios compare like with like.
        nest(5000); setAttributes(5000);
        var nested = grows(nest), set = grows(setAttributes);
        var verdict = function (text) { return text.replace(/ \(.*/, ''); };
        report('nest ' + verdict(nested) + ', attributes ' + verdict(set) + ' | nest ' + nested + ', attributes ' + set);
    )"));
    const std::string text = playAndReport("/dom.html");
    const std::size_t figures = text.find(" | ");
    EXPECT_EQ(text.substr(0, figures), "nest linear, attributes linear") << text;
    if (figures != std::string::npos)
        std::printf("processor time of 6,250 and of 100,000: %s\n", text.substr(figures + 3).c_str());
}

} // namespace
