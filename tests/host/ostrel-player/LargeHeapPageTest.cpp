// A game with a large script heap, played in ostrel-player: 1.5 million small script objects
// kept (some 150 MB), and every frame 300 DOM nodes made and dropped. A full collection must
// mark the whole heap, so a frame that waits for one stalls for a second; the engine's own
// collector frees young garbage cheaply and runs its full collections beside the page. The
// page is weighed against the same heap making 300 plain script objects a frame, played at the
// same time, so that a busy machine slows both alike: its slowest frames may take no more
// than three times the plain page's, and the whole page no more than twice the plain page's processor
// time.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

using ostrel::test::ProgramRun;

// The machine's processor time so far, in the kernel's ticks: spent idle, and in all, over all
// its cores.
struct MachineTime {
    double idle = 0, total = 0;
    int cores = 0;
};
MachineTime machineTime()
{
    MachineTime time;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("cpu", 0) != 0)
            break;
        if (line.rfind("cpu ", 0) != 0) {
            ++time.cores;
            continue;
        }
        std::istringstream fields(line.substr(4));
        double value = 0;
        for (int field = 0; fields >> value && field < 8; ++field) {
            time.total += value;
            if (field == 3 || field == 4) // idle, and idle waiting for the disk
                time.idle += value;
        }
    }
    return time;
}
// The cores the machine had to spare on average between two readings.
double spareCores(const MachineTime& from, const MachineTime& to)
{
    const double total = to.total - from.total;
    return total > 0 ? (to.idle - from.idle) / total * to.cores : 0;
}

// Builds the heap, plays WARMUP frames, waits at "ready" until the other page is ready too,
// then times FRAMES frames: the gaps between frames, and the processor time the player's whole
// process (its collector's threads too) took for the page up to the last of them, heap built and
// warm-up played included, as a person would time the game. Reports "p50 p99 max cpu" in ms and
// the nodes in the document (the alpha of a drawn pixel of the last canvas, for the canvas page). Paths are the page's
// own: each page reaches its own handlers.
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
var holder = [], shown = null, frame = 0, gaps = [], last = 0;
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
  } else if (frame > WARMUP) {
    var now = performance.now();
    gaps.push(now - last);
    last = now;
  }
  if (frame === WARMUP + FRAMES) {
    var cpu = Number(post('cpu'));
    gaps.sort(function (a, b) { return a - b; });
    var at = function (share) { return gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * share))]; };
    post('report', [at(0.5), at(0.99), gaps[gaps.length - 1], cpu, CANVAS ? holder[0].getContext('2d').getImageData(1, 1, 1, 1).data[3] : holder.filter(function (node) { return shown && node.parentNode === shown && shown.parentNode === container; }).length].join(' '));
    return;
  }
  requestAnimationFrame(tick);
}
requestAnimationFrame(tick);
)";

struct Timing {
    double p50 = 0, p99 = 0, max = 0, cpu = 0, nodes = 0;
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
                                       m_machineAtReport[page] = machineTime();
                                       response.set_content("ok", "text/plain");
                                   });
            m_server.server().Post(base + "/cpu", [this, base](const httplib::Request&, httplib::Response& response) {
                std::optional<double> ms = ostrel::test::processCpuMs("ostrel-player", m_server.url(base + "/"));
                response.set_content(ms ? std::to_string(*ms) : "NaN", "text/plain");
            });
            m_server.server().Post(base + "/ready", [this](const httplib::Request&, httplib::Response& response) {
                std::unique_lock lock(m_mutex);
                if (++m_ready == 2)
                    m_machineAtReady = machineTime();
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
    ProgramRun play(const std::string& page)
    {
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home-" + page,
            // Frames stepped as fast as the player draws them; the count is only a bound.
            "--frames 100000 " + ostrel::test::shellQuoted(m_server.url("/" + page + "/page.html")),
            [this, page] { return reportOf(page).has_value(); }, kPageRunLimit);
    }

    struct TwinPlay {
        ProgramRun run;
        ProgramRun plainRun;
        // Over the timed frames of the page played beside the plain one.
        double spareCores = 0;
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
                      "WARMUP = 30, FRAMES = "
                          + std::to_string(frames) + ", " + values + ";\n" + kLargeHeap + "</script></body></html>\n");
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
            in >> t.p50 >> t.p99 >> t.max >> t.cpu >> t.nodes;
            return t;
        };
        result.text = reportOf(page).value_or("");
        result.plainText = reportOf("plain").value_or("");
        result.timing = timing(result.text);
        result.plain = timing(result.plainText);
        if (result.plainText.empty())
            ADD_FAILURE() << "the plain page sent no report\n" << result.plainRun.output;
        {
            std::lock_guard lock(m_mutex);
            auto at = m_machineAtReport.find(page);
            if (at != m_machineAtReport.end())
                result.spareCores = spareCores(m_machineAtReady, at->second);
        }
        return result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    int m_ready = 0;
    std::map<std::string, std::string> m_reports;
    MachineTime m_machineAtReady;
    std::map<std::string, MachineTime> m_machineAtReport;
};

TEST_F(LargeHeapPageTest, DomNodesMadeEachFrameCostAboutWhatPlainObjectsCost)
{
    // A sanitized player is several times slower: fewer frames, the same heap.
    const int frames = kSanitized ? 200 : 600;
    const TwinPlay dom = playBesidePlain("dom", frames, "DOM = true, CANVAS = false");
    std::cout << "frames " << frames << ", ms (p50 p99 max cpu): 300 DOM nodes a frame " << dom.text
              << "; 300 plain objects a frame " << dom.plainText << "\n";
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
    // Frames that wait for a full collection take ten times the plain page's slowest. The DOM
    // page's frames do more work of their own, and on a machine busier than its cores that work
    // is stretched by the wait for a core too: its slowest frames then take up to about twice
    // the plain page's without any collection, so the bound leaves room above that.
    EXPECT_LE(dom.timing.p99, 3 * dom.plain.p99) << dom.text << " / " << dom.plainText;
}

// The same heap, one 512 x 512 canvas made and dropped a frame: storage the player's frame loop
// has the engine collect young, which costs what the page made since the last one. Were those
// collections full ones, each would mark the whole heap while the frame waits, some 40 times over
// the timed frames: far more than the slowest one in a hundred.
TEST_F(LargeHeapPageTest, CanvasMadeEachFrameIsCollectedYoungWithoutStallingFrames)
{
    const int frames = kSanitized ? 200 : 600;
    const TwinPlay canvas = playBesidePlain("canvas", frames, "DOM = false, CANVAS = true");
    std::cout << "frames " << frames << ", ms (p50 p99 max cpu): a 512 x 512 canvas a frame " << canvas.text
              << "; 300 plain objects a frame " << canvas.plainText << "\n";
    RecordProperty("canvasP99", std::to_string(canvas.timing.p99));
    RecordProperty("plainP99", std::to_string(canvas.plain.p99));
    // The canvases were real: the last one holds what it drew.
    EXPECT_EQ(canvas.timing.nodes, 255) << canvas.text << "\n" << canvas.run.output;
    ASSERT_GT(canvas.plain.p99, 0) << canvas.plainText;
    EXPECT_LE(canvas.timing.p99, 3 * canvas.plain.p99) << canvas.text << " / " << canvas.plainText;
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
    std::cout << "frames " << frames << ", ms (p50 p99 max cpu): 300 DOM nodes a frame " << dom.text
              << "; 300 plain objects a frame " << dom.plainText << "; full collections " << domFull << " and "
              << plainFull << "; cores to spare " << dom.spareCores << "\n";
    RecordProperty("domMaxMs", std::to_string(dom.timing.max));
    RecordProperty("plainMaxMs", std::to_string(dom.plain.max));
    RecordProperty("domFullCollections", std::to_string(domFull));
    RecordProperty("plainFullCollections", std::to_string(plainFull));
    EXPECT_EQ(dom.timing.nodes, 300) << dom.text << "\n" << dom.run.output;
    ASSERT_GT(dom.plain.max, 0) << dom.plainText;
    // The log is there: building the heap of 1.5 million objects takes full collections in both.
    ASSERT_GT(plainFull, 0) << dom.plainRun.output;
    // Whatever the machine's load, the engine saw no more reason to mark the whole heap for the
    // elements than for the plain objects.
    EXPECT_LE(domFull, plainFull) << dom.run.output;
    // The plain page's slowest frame is the machine's load stretching a frame, as much as it
    // stretches the DOM page's; a table rebuilt in one frame, or a frame releasing tens of
    // thousands of elements, takes several times that. When the machine has no core to spare,
    // a thread that comes back from a wait can stand in line for hundreds of milliseconds,
    // whatever it runs: either page's main thread, or a collector thread the DOM page's frame
    // waits on. Which page such a wait strikes is chance, and a single frame's clock then
    // measures the machine, not the page; the collections above still do.
    if (dom.spareCores >= 1) {
        EXPECT_LE(dom.timing.max, 3 * dom.plain.max) << dom.text << " / " << dom.plainText;
    } else {
        std::cout << "slowest frames not weighed: the machine had no core to spare\n";
    }
}

} // namespace
