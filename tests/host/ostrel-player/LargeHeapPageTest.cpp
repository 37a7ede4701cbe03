// A game with a large script heap, played in ostrel-player: 1.5 million small script objects
// kept (some 150 MB), and every frame 300 DOM nodes made and dropped. A full collection must
// mark the whole heap, so a frame that waits for one stalls for a second; the engine's own
// collector frees young garbage cheaply and runs its full collections beside the page. The
// page is weighed against the same heap making 300 plain script objects a frame, played at the
// same time, by processor time, which a busy machine does not stretch as it stretches the clock:
// its slowest frames' main-thread time may take no more than three times the plain page's (with
// the page's own usual frame besides), and the whole page no more than twice the plain page's
// processor time.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

using ostrel::test::ProgramRun;

// Builds the heap, plays WARMUP frames, waits at "ready" until the other page is ready too,
// then times FRAMES frames: the gaps between frames, the processor time the player's main thread
// took for each (where the page's script and its frame's work run: a descheduled thread adds to
// a gap, never to this), and the processor time the player's whole process (its collector's
// threads too) took for the page up to the last of them, heap built and warm-up played included,
// as a person would time the game. Reports "p50 p99 max cpu" of the gaps in ms, the nodes in the
// document (the alpha of a drawn pixel of the last canvas, for the canvas page) and "p50 p99 max"
// of the frames' main-thread time in ms. Paths are the page's own: each page reaches its own
// handlers.
constexpr char kLargeHeap[] = R"(
var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;
var stageContext = stage.getContext('2d');
function post(path, body) {
  var request = new XMLHttpRequest(); request.open('POST', path, false); request.send(body || ''); return request.responseText;
}
var kept = new Array(KEEP);
for (var i = 0; i < KEEP; i++) kept[i] = { index: i, name: 'item' + i, next: null };
var container = document.createElement('div');
document.body.appendChild(container);
var holder = [], shown = null, frame = 0, gaps = [], last = 0, frameCpu = [], lastCpu = 0;
function tick() {
  ++frame;
  stageContext.fillRect(0, 0, 8, 8);
  if (CANVAS) {
    var made = document.createElement('canvas'); made.width = 512; made.height = 512;
    made.getContext('2d').fillRect(0, 0, 4, 4);
    holder = [made];
  } else if (DOM) {
    var box = document.createElement('div');
    holder = [];
    for (var k = 0; k < 300; ++k) {
      var node = document.createElement('div'); node.id = 'n' + k; box.appendChild(node); holder.push(node);
    }
    if (shown) container.removeChild(shown);
    container.appendChild(box);
    shown = box;
  } else {
    holder = [];
    for (var k = 0; k < 300; ++k) holder.push({ id: 'n' + k, children: [], parent: null });
  }
  if (frame === WARMUP) {
    post('ready');
    last = performance.now();
    lastCpu = Number(post('thread-cpu'));
  } else if (frame > WARMUP) {
    var now = performance.now();
    gaps.push(now - last);
    last = now;
    var cpu = Number(post('thread-cpu'));
    frameCpu.push(cpu - lastCpu);
    lastCpu = cpu;
  }
  if (frame === WARMUP + FRAMES) {
    var cpu = Number(post('cpu'));
    var byValue = function (a, b) { return a - b; };
    gaps.sort(byValue);
    frameCpu.sort(byValue);
    var at = function (list, share) { return list[Math.min(list.length - 1, Math.floor(list.length * share))]; };
    post('report', [at(gaps, 0.5), at(gaps, 0.99), gaps[gaps.length - 1], cpu, CANVAS ? holder[0].getContext('2d').getImageData(1, 1, 1, 1).data[3] : holder.filter(function (node) { return shown && node.parentNode === shown && shown.parentNode === container; }).length, at(frameCpu, 0.5), at(frameCpu, 0.99), frameCpu[frameCpu.length - 1]].join(' '));
    return;
  }
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);
)";

// The largest heap, in KiB, the engine took a page's heap to be as it began a collection, in a
// player's output run with JSC_logGC=basic ("[GC<...>: START M 14317kb => ..."): the objects it
// holds and the memory the player reported native objects to hold beside them.
double largestLoggedHeapKiB(const std::string& output)
{
    double largest = 0;
    const std::string mark = ">: START ";
    for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
        // The conductor (one letter), then the size.
        std::istringstream fields(output.substr(at + mark.size(), 40));
        std::string conductor;
        double kib = 0;
        if (fields >> conductor >> kib)
            largest = std::max(largest, kib);
    }
    return largest;
}

// The frames each page plays before the timed ones.
constexpr int kLargeHeapWarmUp = 30;

struct Timing {
    double p50 = 0, p99 = 0, max = 0, cpu = 0, nodes = 0;
    // Of each frame's main-thread processor time.
    double cpuP50 = 0, cpuP99 = 0, cpuMax = 0;
};

// The player's main thread's processor time in ms, to the nanosecond: the thread of the process
// whose command line names `url`, found once (scanning every process on each frame would cost the
// test server more than the frame).
class MainThreadClock {
public:
    explicit MainThreadClock(std::string url)
        : m_url(std::move(url))
    {
    }
    std::optional<double> nowMs()
    {
        std::lock_guard lock(m_mutex);
        if (m_schedstat.empty()) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
                std::ifstream in(entry.path() / "cmdline", std::ios::binary);
                std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (line.find("ostrel-player") != std::string::npos && line.find(m_url) != std::string::npos) {
                    m_schedstat = entry.path() / "task" / entry.path().filename() / "schedstat";
                    break;
                }
            }
        }
        std::ifstream in(m_schedstat);
        unsigned long long onCpu = 0;
        if (m_schedstat.empty() || !(in >> onCpu))
            return std::nullopt;
        return static_cast<double>(onCpu) / 1e6;
    }

private:
    std::mutex m_mutex;
    const std::string m_url;
    std::filesystem::path m_schedstat;
};

class LargeHeapPageTest : public PlayerFixture {
protected:
    // Each page posts to its own paths; "/ready" holds both pages until both are there.
    void servePair()
    {
        for (const std::string page : {"dom", "plain", "canvas"}) {
            const std::string base = "/" + page;
            m_server.server().Post(base + "/report",
                                   [this, page](const httplib::Request& request, httplib::Response& response) {
                                       std::lock_guard lock(m_mutex);
                                       m_reports[page] = request.body;
                                       response.set_content("ok", "text/plain");
                                   });
            m_server.server().Post(base + "/cpu", [this, base](const httplib::Request&, httplib::Response& response) {
                std::optional<double> ms = ostrel::test::processCpuMs("ostrel-player", m_server.url(base + "/"));
                response.set_content(ms ? std::to_string(*ms) : "NaN", "text/plain");
            });
            auto clock = std::make_shared<MainThreadClock>(m_server.url(base + "/"));
            m_server.server().Post(base + "/thread-cpu", [clock](const httplib::Request&, httplib::Response& response) {
                std::optional<double> ms = clock->nowMs();
                response.set_content(ms ? std::to_string(*ms) : "NaN", "text/plain");
            });
            m_server.server().Post(base + "/ready", [this](const httplib::Request&, httplib::Response& response) {
                std::unique_lock lock(m_mutex);
                ++m_ready;
                m_readyChanged.notify_all();
                // A safety net only: a page that never comes leaves the other to run alone.
                m_readyChanged.wait_for(lock, std::chrono::seconds(kSanitized ? 400 : 120),
                                        [this] { return m_ready >= 2; });
                response.set_content("go", "text/plain");
            });
        }
    }
    std::optional<std::string> reportOf(const std::string& page)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_reports.find(page);
        return found == m_reports.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // A safety net, not a verdict, under the hour CTest gives the long play: each timed frame waits
    // for the test server's answer, and a machine loaded many times over plays a few a second.
    static constexpr std::chrono::seconds kTwinPlayLimit {kSanitized ? 3000 : 1500};
    ProgramRun play(const std::string& page)
    {
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home-" + page,
            // Frames stepped as fast as the player draws them; the count is only a bound.
            "--frames 100000 " + ostrel::test::shellQuoted(m_server.url("/" + page + "/page.html")),
            [this, page] { return reportOf(page).has_value(); }, kTwinPlayLimit);
    }

    struct TwinPlay {
        ProgramRun run;
        ProgramRun plainRun;
        std::string text;
        std::string plainText;
        Timing timing;
        Timing plain;
    };
    // Plays the large heap as `page` (its settings: "DOM = true, CANVAS = false", say) beside
    // the same heap making plain objects, both at once for `frames` timed frames.
    TwinPlay playBesidePlain(const std::string& page, int frames, const std::string& settings)
    {
        servePair();
        const std::pair<std::string, std::string> pages[] = {{page, settings},
                                                             {"plain", "DOM = false, CANVAS = false"}};
        for (const auto& [name, values] : pages) {
            servePage("/" + name + "/page.html",
                      "<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\nvar KEEP = 1500000, "
                      "WARMUP = "
                          + std::to_string(kLargeHeapWarmUp) + ", FRAMES = " + std::to_string(frames) + ", " + values
                          + ";\n" + kLargeHeap + "</script></body></html>\n");
        }
        TwinPlay result;
        std::thread twin([&] { result.run = play(page); });
        result.plainRun = play("plain");
        twin.join();
        EXPECT_FALSE(result.run.timedOut) << result.run.output;
        EXPECT_FALSE(result.plainRun.timedOut) << result.plainRun.output;
        auto timing = [](const std::string& text) {
            Timing t;
            std::istringstream in(text);
            in >> t.p50 >> t.p99 >> t.max >> t.cpu >> t.nodes >> t.cpuP50 >> t.cpuP99 >> t.cpuMax;
            return t;
        };
        result.text = reportOf(page).value_or("");
        result.plainText = reportOf("plain").value_or("");
        result.timing = timing(result.text);
        result.plain = timing(result.plainText);
        if (result.plainText.empty())
            ADD_FAILURE() << "the plain page sent no report\n" << result.plainRun.output;
        return result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    int m_ready = 0;
    std::map<std::string, std::string> m_reports;
};

TEST_F(LargeHeapPageTest, DomNodesMadeEachFrameCostAboutWhatPlainObjectsCost)
{
    // A sanitized player is several times slower: fewer frames, the same heap.
    const int frames = kSanitized ? 200 : 600;
    const TwinPlay dom = playBesidePlain("dom", frames, "DOM = true, CANVAS = false");
    std::cout << "frames " << frames
              << ", ms (frame gaps p50 p99 max, process cpu, nodes, main-thread cpu a frame p50 p99 max): 300 DOM "
                 "nodes a frame "
              << dom.text << "; 300 plain objects a frame " << dom.plainText << "\n";
    RecordProperty("domP99", std::to_string(dom.timing.p99));
    RecordProperty("plainP99", std::to_string(dom.plain.p99));
    RecordProperty("domCpuMs", std::to_string(dom.timing.cpu));
    RecordProperty("plainCpuMs", std::to_string(dom.plain.cpu));
    // The nodes were real: the last frame's 300 are in the document.
    EXPECT_EQ(dom.timing.nodes, 300) << dom.text << "\n" << dom.run.output;
    ASSERT_GT(dom.plain.cpu, 0) << dom.plainText;
    ASSERT_GT(dom.plain.p99, 0) << dom.plainText;
    // Full collections in frames cost the page three times the plain page's processor time.
    EXPECT_LE(dom.timing.cpu, 2 * dom.plain.cpu) << dom.text << " / " << dom.plainText;
    // A frame that runs a full collection of the heap takes its main thread hundreds of
    // milliseconds, tens of times the plain page's slowest in a hundred. The DOM page's frames
    // do more work of their own (their usual frame, p50, some 4 ms against under 2), so the bound
    // adds that to the plain page's. Processor time: a thread waiting for a core adds to the
    // gaps between frames, never to it.
    ASSERT_GT(dom.plain.cpuP99, 0) << dom.plainText;
    EXPECT_LE(dom.timing.cpuP99, 3 * (dom.plain.cpuP99 + dom.timing.cpuP50)) << dom.text << " / " << dom.plainText;
}

// The same heap, one 512 x 512 canvas made and dropped a frame: storage the player's frame loop
// has the engine collect young, which costs what the page made since the last one. Were those
// collections full ones, each would mark the whole heap while the frame waits, some 40 times over
// the timed frames: far more than the slowest one in a hundred.
TEST_F(LargeHeapPageTest, CanvasMadeEachFrameIsCollectedYoungWithoutStallingFrames)
{
    const int frames = kSanitized ? 200 : 600;
    const TwinPlay canvas = playBesidePlain("canvas", frames, "DOM = false, CANVAS = true");
    std::cout << "frames " << frames
              << ", ms (frame gaps p50 p99 max, process cpu, nodes, main-thread cpu a frame p50 p99 max): a 512 x 512 "
                 "canvas a frame "
              << canvas.text << "; 300 plain objects a frame " << canvas.plainText << "\n";
    RecordProperty("canvasP99", std::to_string(canvas.timing.p99));
    RecordProperty("plainP99", std::to_string(canvas.plain.p99));
    // The canvases were real: the last one holds what it drew.
    EXPECT_EQ(canvas.timing.nodes, 255) << canvas.text << "\n" << canvas.run.output;
    ASSERT_GT(canvas.plain.cpuP99, 0) << canvas.plainText;
    EXPECT_LE(canvas.timing.cpuP99, 3 * (canvas.plain.cpuP99 + canvas.timing.cpuP50))
        << canvas.text << " / " << canvas.plainText;
}

// Long play: 300 elements a frame for 2,500 frames, 750 thousand made in all. Kept until the
// page ended, their tables would be rebuilt in one frame each time they grew past a size (at some
// 350 and 700 thousand), a frame of 0.5 to 3 seconds each time; freed, they keep no table growing.
// Two more ways the DOM page alone stalls: one of the engine's collections finds the elements of
// a few hundred frames dead at once, and releasing them all in the next frame takes as long as
// making them did; and elements counted as heavier than they are push the engine into full
// collections of the whole heap, which the plain page never needs after its start-up.
TEST_F(LargeHeapPageTest, DomNodesMadeForLongPlayStallNoFrame)
{
    const int frames = kSanitized ? 800 : 2500;
    // The engine logs each collection it runs, and of which kind, on the player's output.
    ostrel::test::ScopedEnvironment logCollections("JSC_logGC", "basic");
    const TwinPlay dom = playBesidePlain("dom", frames, "DOM = true, CANVAS = false");
    const int domFull = loggedCollections(dom.run.output, "Full");
    const int plainFull = loggedCollections(dom.plainRun.output, "Full");
    const double domHeap = largestLoggedHeapKiB(dom.run.output) / 1024,
                 plainHeap = largestLoggedHeapKiB(dom.plainRun.output) / 1024;
    std::cout << "frames " << frames
              << ", ms (frame gaps p50 p99 max, process cpu, nodes, main-thread cpu a frame p50 p99 max): 300 DOM "
                 "nodes a frame "
              << dom.text << "; 300 plain objects a frame " << dom.plainText << "; full collections " << domFull
              << " and " << plainFull << "; the largest heap the engine saw, MiB: " << domHeap << " and " << plainHeap
              << "\n";
    RecordProperty("domMaxMs", std::to_string(dom.timing.max));
    RecordProperty("plainMaxMs", std::to_string(dom.plain.max));
    RecordProperty("domMaxCpuMs", std::to_string(dom.timing.cpuMax));
    RecordProperty("plainMaxCpuMs", std::to_string(dom.plain.cpuMax));
    RecordProperty("domLargestHeapMiB", std::to_string(domHeap));
    RecordProperty("plainLargestHeapMiB", std::to_string(plainHeap));
    RecordProperty("domFullCollections", std::to_string(domFull));
    RecordProperty("plainFullCollections", std::to_string(plainFull));
    EXPECT_EQ(dom.timing.nodes, 300) << dom.text << "\n" << dom.run.output;
    ASSERT_GT(dom.plain.cpuMax, 0) << dom.plainText;
    // The log is there: building the heap of 1.5 million objects takes full collections in both.
    ASSERT_GT(plainFull, 0) << dom.plainRun.output;
    // Elements counted as heavier than they are make the engine take the heap for far more than
    // it is, and push it into full collections of the whole heap every few hundred frames, which
    // the plain page never runs after its start-up. The engine keeps what it is told until its
    // next full collection, so the heap it saw beyond the plain page's is what it was told of the
    // elements made: 200 thousand elements kept take some 600 bytes each beyond plain objects,
    // which the player rounds up to 1 KB; at 4 KB each the engine took this heap of 150 MB for
    // 3 GB. Weighed by the heap the engine saw, which one collection more or less, or the moment
    // a busy machine lets it come, can only make smaller.
    ASSERT_GT(plainHeap, 0) << dom.plainRun.output;
    const double made = 300.0 * (kLargeHeapWarmUp + frames);
    EXPECT_LE((domHeap - plainHeap) * 1024 / made, 2.0)
        << "KiB an element counted; the heaps, MiB: " << domHeap << " and " << plainHeap;
    // The heap's own work (its young collections, the engine's sweeper on the main loop) takes
    // either page's main thread some 100 ms once in a while, in one page's run and not in the
    // other's: the plain page's slowest frame, or ten of its frames one in a hundred takes, is
    // what such a frame may take. A table rebuilt in one frame, or a frame releasing tens of
    // thousands of elements, takes the main thread several times that. Processor time, so a
    // thread standing in line for a core on a machine without one to spare decides nothing.
    EXPECT_LE(dom.timing.cpuMax, 3 * std::max(dom.plain.cpuMax, 10 * dom.plain.cpuP99))
        << dom.text << " / " << dom.plainText;
}

} // namespace
