// The browser-made reference cases run as pages in ostrel-player, the way a game meets the
// runtime: the case's canvas is the page's first, shown on the screen, made in two ways
// ((a) sized, then appended, with no CSS size; (b) appended, then sized, with a CSS size of
// half the canvas), with GL calls made directly and batched. The page reads its canvas back
// (getImageData, or readPixels turned top row first), posts the pixels to the loopback server
// that served it and goes on to the next case's page in the same player, which is stopped
// after the last; the pictures are judged by the reference rule, and a failing one leaves its
// actual and diff pictures in the build tree. The cases of public engines load the engine
// scripts from the npm packages the tree pins.
// Beside them, the facts of the screen canvas a page reads: viewport and scissor box in
// canvas pixels before and after the first frame, the drawing buffer kept or cleared after a
// present, toDataURL, clientWidth (the CSS box); and a large canvas that never sets a viewport
// filling the screen.

#include "platform/gl/ScreenImage.h"
#include "tests/support/GoldenCases.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PictureCompare.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ostrel::platform::ScreenImage;
using ostrel::test::GoldenCase;
using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Display refreshes for the pages of one fact each.
constexpr int kFrames = 40;

// Gives the root of the source tree, below which node_modules is looked for. Without
// OSTREL_SOURCE_DIR it answers ".", so the program must then be started from that root.
std::string sourceDirectory()
{
    // getenv answers null for a variable that is not set, and an empty string for one set to
    // nothing. Both must fall back to ".", since an empty root would turn "/node_modules" into a
    // path from the file system's root.
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return source && *source ? source : ".";
}

// The harness: what the golden README asks of a browser, in page script. When the case has
// posted its pixels (or what went wrong), the page goes on to `next`, or posts "/done".
std::string harnessScript(const GoldenCase& golden, std::size_t index, bool styledAfterAppend, const std::string& next)
{
    // The assets lie beside the folder of cases they belong to: "cases" takes its images from
    // /golden/assets, and the engines' cases from /golden/engines/assets.
    std::string assetsFolder = golden.folder == "cases" ? "assets" : "engines/assets";
    // The script posts once and moves on only when that post has ended, well or badly, so the
    // pixels have left the page before it is replaced. The `finished` flag keeps the 60 second
    // timer from posting a second time. getContext is wrapped to remember the context and to force
    // preserveDrawingBuffer, as a case may settle several frames after its last draw. readPixels
    // gives the bottom row first, so output row y comes from raw row H - 1 - y: with H = 4, row 0
    // is raw row 3.
    return "(function () {\n"
           "  var W = "
        + std::to_string(golden.width) + ", H = " + std::to_string(golden.height)
        + ", WEBGL = " + (golden.webgl ? "true" : "false") + ", STYLED = " + (styledAfterAppend ? "true" : "false")
        + ", INDEX = " + std::to_string(index) + ", NEXT = '" + next
        + "';\n"
          "  var finished = false;\n"
          "  function goOn() {\n"
          "    if (NEXT) { location.href = NEXT; return; }\n"
          "    var request = new XMLHttpRequest();\n"
          "    request.open('POST', '/done');\n"
          "    request.send('');\n"
          "  }\n"
          "  function finish(path, body) {\n"
          "    if (finished) return;\n"
          "    finished = true;\n"
          "    var request = new XMLHttpRequest();\n"
          "    request.open('POST', path + '/' + INDEX);\n"
          "    request.setRequestHeader('Content-Type', 'application/octet-stream');\n"
          "    request.onload = goOn;\n"
          "    request.onerror = goOn;\n"
          "    request.send(body);\n"
          "  }\n"
          "  var assets = { image: function (name) { return new Promise(function (resolve, reject) {\n"
          "    var image = new Image();\n"
          "    image.onload = function () { resolve(image); };\n"
          "    image.onerror = function () { reject(new Error('asset ' + name)); };\n"
          "    image.src = '/golden/"
        + assetsFolder
        + "/' + name; }); } };\n"
          "  var canvas = document.createElement('canvas');\n"
          "  if (STYLED) {\n"
          "    document.body.appendChild(canvas);\n"
          "    canvas.width = W; canvas.height = H;\n"
          "    canvas.style.width = (W / 2) + 'px'; canvas.style.height = (H / 2) + 'px';\n"
          "  } else {\n"
          "    canvas.width = W; canvas.height = H;\n"
          "    document.body.appendChild(canvas);\n"
          "  }\n"
          "  var made = null, getContext = canvas.getContext;\n"
          "  canvas.getContext = function (type, attributes) {\n"
          "    if (type === 'webgl' || type === 'experimental-webgl') {\n"
          "      var copy = {};\n"
          "      for (var key in attributes || {}) copy[key] = attributes[key];\n"
          "      copy.preserveDrawingBuffer = true;\n"
          "      attributes = copy;\n"
          "    }\n"
          "    var context = getContext.call(this, type, attributes);\n"
          "    if (context) made = context;\n"
          "    return context;\n"
          "  };\n"
          "  function readBack() {\n"
          "    if (!made) throw new Error('the case made no context');\n"
          "    if (!WEBGL) return new Uint8Array(made.getImageData(0, 0, W, H).data);\n"
          "    var gl = made, raw = new Uint8Array(W * H * 4), rows = new Uint8Array(W * H * 4);\n"
          "    gl.bindFramebuffer(gl.FRAMEBUFFER, null);\n"
          "    gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, raw);\n"
          "    for (var y = 0; y < H; ++y) rows.set(raw.subarray((H - 1 - y) * W * 4, (H - y) * W * 4), y * W * 4);\n"
          "    return rows;\n"
          "  }\n"
          "  setTimeout(function () { finish('/error', 'the case did not settle'); }, 60000);\n"
          "  Promise.resolve().then(function () { return draw(canvas, assets); })\n"
          "    .then(function () { finish('/pixels', readBack()); })\n"
          "    .catch(function (error) { finish('/error', String(error && error.stack || error)); });\n"
          "})();\n";
}

// Builds the page of one case. Plain script tags run in the order they stand, and the harness must
// come last: it calls the global `draw` that the scripts before it have to define. All of them
// stand in the body, because the harness appends its canvas to document.body.
std::string casePage(const GoldenCase& golden, std::size_t index, bool styledAfterAppend, const std::string& next)
{
    std::string page = "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n";
    // Only WebGL cases load golden.js, and they load it ahead of the libraries and of the case
    // itself, so both find it already run.
    if (golden.webgl)
        page += "<script src=\"/golden/" + golden.folder + "/golden.js\"></script>\n";
    // Each entry is a path below node_modules, and the list's order is the load order, so a
    // library that needs another must stand after it.
    for (const std::string& lib : golden.libs)
        page += "<script src=\"/node_modules/" + lib + "\"></script>\n";
    page += "<script src=\"/golden/" + golden.script() + "\"></script>\n";
    page += "<script>\n" + harnessScript(golden, index, styledAfterAppend, next) + "</script>\n</body>\n</html>\n";
    return page;
}

// Pages served over loopback, with what they post back kept by path.
class PlayerPage : public ::testing::Test {
protected:
    // Makes the temporary folder and sets up the routes before a test starts a player. A failed
    // ASSERT here returns from SetUp, and googletest then skips the test body but still calls
    // TearDown.
    void SetUp() override
    {
        // mkdtemp needs a writable buffer ending in six X's and puts the real name into it in
        // place, so this string cannot be const and holds the folder's path only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-golden-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. TearDown takes an empty m_dir to mean that there is
        // nothing to remove.
        m_dir = pattern;
        // The mount answers false when the folder is not there, which stops the test here instead
        // of letting every page fail on its scripts.
        ASSERT_TRUE(m_server.server().set_mount_point("/golden", ostrel::test::goldenDirectory()));
        // The engines as npm installs them (scripts/deps.sh); the cases that need none run without.
        m_server.server().set_mount_point("/node_modules", sourceDirectory() + "/node_modules");
        // Answers /page.html?i=N with page N of the list. No `i` means page 0, and an index past
        // the end gives an empty page instead of reading outside the vector.
        m_server.server().Get("/page.html", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::size_t index = request.has_param("i") ? std::stoul(request.get_param_value("i")) : 0;
            response.set_content(index < m_pages.size() ? m_pages[index] : std::string(), "text/html");
        });
        // One route takes whatever the pages post. The pattern captures the path without its
        // leading slash, so a post to /pixels/3 is kept as "pixels/3" and one to /done as "done".
        m_server.server().Post(R"(/([\w/]+))", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A later post to the same path replaces the earlier one, so a page that has several
            // things to tell must use different paths or send them in one body.
            m_posted[request.matches[1]] = request.body;
            response.set_content("ok", "text/plain");
        });
    }
    // Runs after failed tests too. The error_code form of remove_all does not throw on a file that
    // cannot be removed, so a leftover cannot turn a passed test into a failed one.
    void TearDown() override
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }

    // Replaces the whole list and must be called before a player is started on page 0. What was
    // posted earlier in the same test stays in m_posted.
    void setPages(std::vector<std::string> pages)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pages = std::move(pages);
    }
    // The address depends on the server and the index alone, so a page can name its successor
    // before setPages has been given either of them.
    std::string pageUrl(std::size_t index) const { return m_server.url("/page.html?i=" + std::to_string(index)); }
    // Asks whether the path was posted at all. The body of "/done" is empty, so posted("done")
    // would answer the same before and after it arrives; runProgramUntil needs this test as its
    // stopping condition.
    bool wasPosted(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posted.count(name) != 0;
    }
    // Answers a copy made under the lock, or an empty string for a path nobody posted to. A caller
    // therefore cannot tell a missing post from an empty one, and the tests compare with a text or
    // a size that empty does not meet.
    std::string posted(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_posted.find(name);
        return found == m_posted.end() ? std::string() : found->second;
    }
    // Runs the player on page 0 for a set number of frames, for pages that finish by themselves.
    // Its home lies inside m_dir, so what it leaves there goes with the folder. The address is
    // quoted because it holds a question mark, which a shell would take as a pattern.
    ProgramRun play(const std::string& options, int frames = kFrames)
    {
        return ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_dir + "/home",
                                        "--frames " + std::to_string(frames) + " " + options + " "
                                            + shellQuoted(pageUrl(0)));
    }

    ostrel::test::HttpTestServer m_server;
    std::string m_dir;
    // Held for every access to m_pages and m_posted: the server's handlers use them while the
    // test's own thread waits for the player and, in the long runs, keeps asking wasPosted.
    std::mutex m_mutex;
    // The position in this list is the `i` of the page's address.
    std::vector<std::string> m_pages;
    // What the pages posted, by path without the leading slash; binary bodies such as pixels are
    // held as raw bytes in the string.
    std::map<std::string, std::string> m_posted;
};

// One player goes through a part of the cases, page after page, in one set-up; the parts and
// set-ups run side by side, each well within a test's time even on a busy machine.
constexpr std::size_t kParts = 4;

// The parameters of one player run: how its canvases are made, whether GL calls are batched, and
// which share of the cases it takes. `part` counts from 0 up to kParts - 1, although the test's
// name shows it from 1.
struct SuiteRun {
    bool styledAfterAppend = false;
    bool batched = false;
    std::size_t part = 0;
};

// The list is built anew in each run and then cut by position, so every run must get the same
// cases in the same order; otherwise the parts could overlap or leave a case out.
std::vector<GoldenCase> everyCase()
{
    std::vector<GoldenCase> cases = ostrel::test::goldenCases("cases");
    // The reference is not const so that each case can be moved out of the returned list, which
    // lives until the loop ends.
    for (GoldenCase& engine : ostrel::test::goldenCases("engines/cases"))
        cases.push_back(std::move(engine));
    return cases;
}

// The set-up, as the pictures of failing cases are named.
std::string setupName(const SuiteRun& run)
{
    // The part is left out, so a case's pictures keep their name whichever part it falls into: a
    // run that sizes first and batches gives "SizedThenAppendedBatched".
    return std::string(run.styledAfterAppend ? "AppendedThenStyled" : "SizedThenAppended")
        + (run.batched ? "Batched" : "Direct");
}

// Names the test. googletest wants such names unique and made of letters, digits and underscores,
// which is why the part is in it: {true, false, 2} gives "AppendedThenStyledDirectPart3of4".
std::string suiteRunName(const SuiteRun& run)
{
    return setupName(run) + "Part" + std::to_string(run.part + 1) + "of" + std::to_string(kParts);
}

// Two ways to make the canvas, times two ways to issue GL calls, times kParts parts make 16 runs,
// with the part changing fastest.
std::vector<SuiteRun> suiteRuns()
{
    std::vector<SuiteRun> runs;
    for (bool styled : {false, true}) {
        for (bool batched : {false, true}) {
            for (std::size_t part = 0; part < kParts; ++part)
                runs.push_back({styled, batched, part});
        }
    }
    return runs;
}

// PlayerPage brings the server and the folder, and WithParamInterface adds GetParam, so the same
// fixture also serves the tests without parameters.
class GoldenPageTest : public PlayerPage, public ::testing::WithParamInterface<SuiteRun> { };

// Works in two steps: the player first goes through all pages of its part and fills m_posted, and
// only after it has ended are the pictures judged, one by one.
TEST_P(GoldenPageTest, EveryCaseOnTheScreenCanvasMatchesTheBrowser)
{
    const SuiteRun& run = GetParam();
    std::vector<GoldenCase> cases = everyCase();
    // With no cases found, the loops below would have nothing to check and the test would pass.
    // The lower bound also gives each of the four parts at least ten cases, so page 0 exists.
    ASSERT_GE(cases.size(), 40u) << "the golden cases are missing from " << ostrel::test::goldenDirectory();
    // Multiplying before dividing makes each part begin where the one before it ends, with no case
    // lost to rounding: 42 cases give 0 to 10, 10 to 21, 21 to 31 and 31 to 42.
    std::size_t begin = cases.size() * run.part / kParts, end = cases.size() * (run.part + 1) / kParts;
    // The tail goes first, because removing the head would shift the remaining cases and `end`
    // would then point too far.
    cases.erase(cases.begin() + static_cast<std::ptrdiff_t>(end), cases.end());
    cases.erase(cases.begin(), cases.begin() + static_cast<std::ptrdiff_t>(begin));
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A library that is not there is reported here by name, before the player starts; in the
        // page it would show only as an error from whichever script needed it.
        for (const std::string& lib : cases[i].libs) {
            ASSERT_TRUE(std::filesystem::exists(sourceDirectory() + "/node_modules/" + lib))
                << lib << " is not installed: run scripts/deps.sh";
        }
        // The index counts within this part, not over all cases, and is the number the page posts
        // under. The last page gets an empty `next`, which the script takes as false and answers
        // by posting "/done".
        pages.push_back(casePage(cases[i], i, run.styledAfterAppend, i + 1 < cases.size() ? pageUrl(i + 1) : ""));
    }
    setPages(std::move(pages));
    // The number of pages done in a given time is not known, so the run ends on the "done" post
    // rather than after a count of frames. Four cases that hang for their full 60 seconds still
    // fit into the 270, a fifth does not.
    ProgramRun result = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home",
        std::string(run.batched ? "--option nativeGLBatch=true " : "") + shellQuoted(pageUrl(0)),
        [this] { return wasPosted("done"); }, std::chrono::seconds(270));
    // These are EXPECTs so that a run which stopped halfway still has the pictures it did post
    // compared below.
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_FALSE(result.timedOut) << "the pages did not get through every case\n" << result.output;

    // Sets the pictures of the different set-ups apart, as in ".AppendedThenStyledDirect", since
    // the same case is drawn in four of them.
    std::string variant = "." + setupName(run);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const GoldenCase& golden = cases[i];
        SCOPED_TRACE(golden.name + variant);
        std::string index = std::to_string(i);
        // No post reads as an empty string, so this passes only when the page reported no error,
        // and otherwise prints the error's own text.
        EXPECT_EQ(posted("error/" + index), "");
        std::string pixels = posted("pixels/" + index);
        // Four bytes for each pixel; a 100 x 50 canvas must give 20000. A page that posted nothing
        // has size 0 and ends up here too. The sides are widened first so the product is not
        // computed in int.
        if (pixels.size() != static_cast<std::size_t>(golden.width) * static_cast<std::size_t>(golden.height) * 4u) {
            ADD_FAILURE() << "the page posted no picture of its canvas";
            // Goes on to the next case, as one missing picture says nothing about the others.
            continue;
        }
        // The bytes are RGBA with the top row first in both kinds of case: getImageData gives them
        // so, and the page has already turned the rows of readPixels.
        ScreenImage actual(golden.width, golden.height, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
        ostrel::test::expectGoldenMatches(actual, golden, variant);
    }
}

// The lambda is needed because googletest hands the namer a TestParamInfo, while suiteRunName
// takes the parameter inside it.
INSTANTIATE_TEST_SUITE_P(Player, GoldenPageTest, ::testing::ValuesIn(suiteRuns()),
                         [](const ::testing::TestParamInfo<SuiteRun>& info) { return suiteRunName(info.param); });

// What a page reads of its screen canvas, each fact a line "name value" posted at the end.
constexpr char kFactsPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var facts = [];
function fact(name, value) { facts.push(name + ' ' + value); }
function ints(list) { return Array.prototype.join.call(list, ','); }
var canvas = document.createElement('canvas');
if (STYLED) {
  document.body.appendChild(canvas);
  canvas.width = 300; canvas.height = 200;
  canvas.style.width = '150px'; canvas.style.height = '100px';
} else {
  canvas.width = 300; canvas.height = 200;
  document.body.appendChild(canvas);
}
fact('batched', typeof ostrel_native === 'object' && ostrel_native.nativeGLBatch === true);
fact('clientWidth', canvas.clientWidth);
fact('clientHeight', canvas.clientHeight);
// An off-screen canvas answers its CSS box too: its CSS size, else its own size.
var styledOff = document.createElement('canvas');
styledOff.width = 1500; styledOff.height = 600;
styledOff.style.width = '375px'; styledOff.style.height = '150px';
var plainOff = document.createElement('canvas');
plainOff.width = 64; plainOff.height = 32;
fact('offScreen.client', styledOff.clientWidth + ',' + styledOff.clientHeight + ' ' + plainOff.clientWidth + ',' + plainOff.clientHeight);
var gl = canvas.getContext('webgl', { preserveDrawingBuffer: PRESERVE });
fact('preserveDrawingBuffer', gl.getContextAttributes().preserveDrawingBuffer);
fact('viewport.start', ints(gl.getParameter(gl.VIEWPORT)));
fact('scissor.start', ints(gl.getParameter(gl.SCISSOR_BOX)));
// Engines size their batch shaders by the units reported; GL still takes every unit it has.
fact('textureUnits', gl.getParameter(gl.MAX_TEXTURE_IMAGE_UNITS));
gl.activeTexture(gl.TEXTURE0 + 9);
fact('activeTexture', gl.getParameter(gl.ACTIVE_TEXTURE) - gl.TEXTURE0);
gl.activeTexture(gl.TEXTURE0);
// A scissored clear: green in the box (10, 20, 30, 40) of canvas pixels, blue elsewhere.
gl.clearColor(0, 0, 1, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.enable(gl.SCISSOR_TEST);
gl.scissor(10, 20, 30, 40);
gl.viewport(5, 6, 70, 80);
gl.clearColor(0, 1, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.disable(gl.SCISSOR_TEST);
fact('viewport.set', ints(gl.getParameter(gl.VIEWPORT)));
fact('scissor.set', ints(gl.getParameter(gl.SCISSOR_BOX)));
function pixel(x, y) { var p = new Uint8Array(4); gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p); return ints(p); }
fact('pixel.inside.now', pixel(25, 40));
fact('pixel.outside.now', pixel(50, 40));
var url = canvas.toDataURL();
fact('toDataURL.png', url.indexOf('data:image/png;base64,') === 0 && url.length > 100);
var empty = document.createElement('canvas');
empty.width = 0; empty.height = 0;
empty.getContext('2d');
fact('toDataURL.empty', empty.toDataURL());
var frames = 0;
function later() {
  if (++frames < 5) { requestAnimationFrame(later); return; }
  fact('viewport.later', ints(gl.getParameter(gl.VIEWPORT)));
  fact('scissor.later', ints(gl.getParameter(gl.SCISSOR_BOX)));
  fact('pixel.inside.later', pixel(25, 40));
  var request = new XMLHttpRequest();
  request.open('POST', '/facts');
  request.setRequestHeader('Content-Type', 'text/plain');
  request.send(facts.join('\n'));
}
requestAnimationFrame(later);
</script></body></html>
)";

// Puts the two flags at the head of the page's script, as STYLED and PRESERVE are read while that
// same script runs from top to bottom.
std::string factsPage(bool styled, bool preserve)
{
    std::string page = kFactsPage;
    std::string head = std::string("<script>\nvar STYLED = ") + (styled ? "true" : "false")
        + ", PRESERVE = " + (preserve ? "true" : "false") + ";\n";
    // The 9 characters replaced are the opening tag and its line break, which `head` begins with
    // again. Only the first match is changed. The template must keep that break right after the
    // tag, or find answers npos and replace throws.
    page.replace(page.find("<script>\n"), 9, head);
    return page;
}

// `styled` appends the canvas first and gives it a CSS size of half its own, `preserve` is the
// preserveDrawingBuffer asked of the context, and `batched` turns on the player's nativeGLBatch
// option.
struct FactsRun {
    bool styled;
    bool preserve;
    bool batched;
};

class ScreenCanvasFactsTest : public PlayerPage, public ::testing::WithParamInterface<FactsRun> { };

// The viewport and scissor box must be in canvas pixels, 300 x 200, even where the CSS box is 150
// x 100. The scissored clear covers x from 10 to 39 and y from 20 to 59, so pixel (25, 40) is
// green and (50, 40) stays blue. The viewport set beside it does not limit a clear.
TEST_P(ScreenCanvasFactsTest, APageReadsCanvasPixelsAndItsOwnRectangles)
{
    const FactsRun& run = GetParam();
    setPages({factsPage(run.styled, run.preserve)});
    // The page posts on its fifth animation frame, so 40 frames leave time for the post to arrive
    // before the player stops.
    ProgramRun result = play(run.batched ? "--option nativeGLBatch=true" : "", 40);
    ASSERT_EQ(result.status, 0) << result.output;
    // The CSS box, as a browser answers it: the styled canvas is 150 x 100 CSS pixels.
    std::string expected = std::string("batched ") + (run.batched ? "true" : "false") + "\n"
        + (run.styled ? "clientWidth 150\nclientHeight 100\n" : "clientWidth 300\nclientHeight 200\n")
        + "offScreen.client 375,150 64,32\n"
          "preserveDrawingBuffer "
        + std::string(run.preserve ? "true" : "false")
        + "\n"
          "viewport.start 0,0,300,200\n"
          "scissor.start 0,0,300,200\n"
          "textureUnits 8\n"
          "activeTexture 9\n"
          "viewport.set 5,6,70,80\n"
          "scissor.set 10,20,30,40\n"
          "pixel.inside.now 0,255,0,255\n"
          "pixel.outside.now 0,0,255,255\n"
          "toDataURL.png true\n"
          "toDataURL.empty data:,\n"
          "viewport.later 5,6,70,80\n"
          "scissor.later 10,20,30,40\n"
          "pixel.inside.later "
        + std::string(run.preserve ? "0,255,0,255" : "0,0,0,0");
    // The facts are compared as one text, so their order counts as well as their values. A script
    // error before the end leaves nothing posted, and the comparison then shows an empty string.
    // After the presents, the inner pixel stays green only if the buffer was preserved; otherwise
    // it reads 0,0,0,0.
    EXPECT_EQ(posted("facts"), expected) << result.output;
}

// Five of the eight combinations, chosen so that for any two of the flags all four pairs of values
// occur in some run.
INSTANTIATE_TEST_SUITE_P(Player, ScreenCanvasFactsTest,
                         ::testing::Values(FactsRun {false, true, false}, FactsRun {true, true, false},
                                           FactsRun {false, false, false}, FactsRun {true, false, true},
                                           FactsRun {false, true, true}),
                         [](const ::testing::TestParamInfo<FactsRun>& info) {
                             // The three words keep the five names distinct: {true, false, true}
                             // becomes "appendedThenStyled_cleared_batched".
                             return std::string(info.param.styled ? "appendedThenStyled" : "sizedThenAppended")
                                 + (info.param.preserve ? "_preserved" : "_cleared")
                                 + (info.param.batched ? "_batched" : "_direct");
                         });

// A frame of fills, one-to-one images and text on whole pixels, drawn on the screen canvas
// as it is (painted in memory) and again with a quarter-pixel square in its corner (which
// makes the painter rasterise the frame): both give the same pixels outside that corner.
constexpr char kPlainFramePage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var canvas = document.createElement('canvas');
canvas.width = 300; canvas.height = 200;
document.body.appendChild(canvas);
var ctx = canvas.getContext('2d');
var colours = ['#e0503c', 'rgba(60, 170, 230, 0.8)', '#5ac85a', 'rgb(240, 200, 50)'];
function draw(img, rasterised) {
  ctx.fillStyle = '#204060';
  ctx.fillRect(0, 0, 300, 200);
  for (var i = 0; i < 60; i++) ctx.drawImage(img, (i * 37) % 268, (i * 53) % 168);
  ctx.drawImage(img, 8, 8, 16, 16, 250, 150, 16, 16);
  ctx.globalAlpha = 0.6;
  ctx.drawImage(img, 100, 100);
  ctx.globalAlpha = 1;
  for (var j = 0; j < 20; j++) {
    ctx.fillStyle = colours[j & 3];
    ctx.fillRect((j * 71) % 260, (j * 97) % 180, 40, 24);
  }
  ctx.clearRect(150, 20, 10, 10);
  ctx.font = '16px sans-serif';
  ctx.fillStyle = '#ffffff';
  ctx.fillText('Score 1234', 20, 40);
  if (rasterised) ctx.fillRect(0.5, 0.5, 1, 1);
  return ctx.getImageData(0, 0, 300, 200).data;
}
var img = new Image();
img.onload = function () {
  requestAnimationFrame(function () {
    var painted = draw(img, false), rasterised = draw(img, true);
    var differing = 0, first = '', background = 0;
    for (var y = 0; y < 200; y++) {
      for (var x = 0; x < 300; x++) {
        if (x < 3 && y < 3) continue;
        var at = (y * 300 + x) * 4;
        if (painted[at] === 32 && painted[at + 1] === 64 && painted[at + 2] === 96 && painted[at + 3] === 255)
          background++;
        for (var c = 0; c < 4; c++) {
          var k = (y * 300 + x) * 4 + c;
          if (painted[k] !== rasterised[k]) {
            if (!differing) first = ' first at ' + x + ',' + y + ': ' + painted[k] + ' / ' + rasterised[k];
            differing++;
            break;
          }
        }
      }
    }
    var request = new XMLHttpRequest();
    request.open('POST', '/plain');
    request.setRequestHeader('Content-Type', 'text/plain');
    request.send('differing ' + differing + first + '\nbackground ' + (background > 10000));
  });
};
img.src = '/golden/assets/checker-alpha.png';
</script></body></html>
)";

// Both frames are drawn on one canvas; each starts with an opaque fill of the whole of it, so
// nothing of the first shows in the second. Pixels with x and y both below 3 are skipped, which
// leaves room around the square from 0.5 to 1.5.
TEST_F(PlayerPage, PlainFramesPaintedInMemoryMatchRasterisedOnes)
{
    setPages({kPlainFramePage});
    ProgramRun result = play("", 40);
    ASSERT_EQ(result.status, 0) << result.output;
    // The second line guards against two frames that agree because nothing was drawn: more than
    // 10000 pixels must have the background colour 32, 64, 96. A mismatch counts once per pixel,
    // and the text names the first with both values. If the image does not load, nothing is posted
    // and this fails.
    EXPECT_EQ(posted("plain"), "differing 0\nbackground true") << result.output;
}

// A tall canvas that never calls viewport: its full-canvas quad covers the whole screen.
constexpr char kTallCanvasPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var canvas = document.createElement('canvas');
canvas.width = 1500; canvas.height = 2668;
document.body.appendChild(canvas);
var gl = canvas.getContext('webgl');
function shader(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; }
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }'));
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
function frame() { gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4); requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script></body></html>
)";

// The page redraws its quad on every frame, as it does not ask for the drawing buffer to be
// preserved. The check is made on a screenshot, because what matters is the area of the screen
// covered, not what the canvas holds.
TEST_F(PlayerPage, ATallCanvasThatNeverSetsAViewportFillsTheScreen)
{
    setPages({kTallCanvasPage});
    std::string shot = m_dir + "/tall.png";
    ProgramRun result = play("--screenshot " + shellQuoted(shot), 30);
    ASSERT_EQ(result.status, 0) << result.output;
    auto image = ScreenImage::readPng(shot);
    ASSERT_TRUE(image) << result.output;
    // Bad pixels are counted rather than stopping at the first, so the message tells a thin
    // uncovered edge from a screen that is mostly empty.
    int off = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            std::uint32_t p = image->pixel(x, y);
            // A pixel is packed with red in the highest byte, then green, blue and alpha, which is
            // not looked at here.
            int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
            // The shader's 0.5 green is 127.5 of 255 and may be stored as 127 or 128, so each
            // channel may be off by 2. A black, uncovered pixel fails on red at once.
            if (std::abs(r - 255) > 2 || std::abs(g - 128) > 2 || b > 2)
                ++off;
        }
    }
    EXPECT_EQ(off, 0) << "pixels of the " << image->width() << "x" << image->height()
                      << " screen not covered by the canvas's quad\n"
                      << result.output;
}

// A 2D screen canvas of a one-pixel checkerboard in red, with green and blue that tell every
// column and row apart, drawn once, styled to cover the screen. FRACTION is the canvas's side
// as a fraction of the screen's.
constexpr char kCheckerboardPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var canvas = document.createElement('canvas');
canvas.width = Math.round(innerWidth * devicePixelRatio * FRACTION);
canvas.height = Math.round(innerHeight * devicePixelRatio * FRACTION);
// Shown over the whole screen, as a browser shows it only with a CSS size.
canvas.style.width = innerWidth + 'px';
canvas.style.height = innerHeight + 'px';
document.body.appendChild(canvas);
var context = canvas.getContext('2d');
var picture = context.createImageData(canvas.width, canvas.height);
for (var y = 0; y < canvas.height; ++y) {
  for (var x = 0; x < canvas.width; ++x) {
    var i = (y * canvas.width + x) * 4;
    picture.data[i] = (x + y) % 2 ? 255 : 0;
    picture.data[i + 1] = (x * 7 + y * 13) % 256;
    picture.data[i + 2] = (x * 11 + y * 3) % 256;
    picture.data[i + 3] = 255;
  }
}
context.putImageData(picture, 0, 0);
</script></body></html>
)";

// Takes the fraction as script text, "1" or "0.5", and puts it in for both the width and the
// height.
std::string checkerboardPage(const char* fraction)
{
    std::string page = kCheckerboardPage;
    // Each search starts again from the beginning, so the loop ends only because the text put in
    // does not itself contain FRACTION. The 8 is that word's length.
    for (std::size_t at = page.find("FRACTION"); at != std::string::npos; at = page.find("FRACTION"))
        page.replace(at, 8, fraction);
    return page;
}

// A canvas the screen shows at its own size is shown exactly, each pixel its texel, as a browser
// shows it; one it scales up is filtered, every pixel away from the edges a blend of both colours.
TEST_F(PlayerPage, AScreenCanvasAtItsOwnSizeShowsItsTexelsAndAScaledOneIsFiltered)
{
    // Each pass starts a new player with its own page; a failed ASSERT in the first ends the test
    // without the second.
    for (bool ownSize : {true, false}) {
        SCOPED_TRACE(ownSize ? "at its own size" : "at half the screen's size");
        setPages({checkerboardPage(ownSize ? "1" : "0.5")});
        // A file name for each pass, so the second cannot read the first one's picture if the
        // player wrote none.
        std::string shot = m_dir + (ownSize ? "/own.png" : "/half.png");
        ProgramRun result = play("--screenshot " + shellQuoted(shot), 20);
        ASSERT_EQ(result.status, 0) << result.output;
        auto image = ScreenImage::readPng(shot);
        ASSERT_TRUE(image) << result.output;
        // Border pixels are accepted unseen when the canvas is scaled, so a picture of only a few
        // pixels would check next to nothing.
        ASSERT_GT(image->width(), 8);
        ASSERT_GT(image->height(), 8);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                std::uint32_t p = image->pixel(x, y);
                bool right;
                if (ownSize) {
                    // The page's formula packed as the screenshot is, red highest and alpha 255.
                    // At (3, 2) the sum is odd, so red is 255, green is 21 + 26 = 47 and blue 33 +
                    // 6 = 39: 0xFF2F27FF.
                    std::uint32_t texel = ((x + y) % 2 ? 0xFF000000u : 0) | std::uint32_t((x * 7 + y * 13) % 256) << 16
                        | std::uint32_t((x * 11 + y * 3) % 256) << 8 | 0xFF;
                    // No tolerance: since green and blue change with the column and row, a picture
                    // shifted by one pixel fails even where its red would fit.
                    right = p == texel;
                } else {
                    // Red is 0 or 255 in every texel, so a value in between proves blending. At
                    // exactly double size a pixel inside lies a quarter of the way between texels
                    // on both axes, which mixes the colours 0.625 to 0.375 and gives a red near
                    // 159 or 96; picking the nearest texel would give 0 or 255.
                    std::uint32_t red = p >> 24;
                    // The centre of a border pixel lies outside the outermost texel centres, so
                    // there may be no neighbour to blend with, and a corner may rightly show one
                    // pure colour.
                    bool edge = x == 0 || y == 0 || x == image->width() - 1 || y == image->height() - 1;
                    right = edge || (red > 0 && red < 0xFF);
                }
                // The count goes up only for a wrong pixel, because && stops at a right one, and
                // the position is stored only while the count is still 0.
                if (!right && wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        }
        // An EXPECT, so that a wrong picture at the canvas's own size does not keep the scaled one
        // from being checked.
        EXPECT_EQ(wrong, 0) << "screen pixels of " << image->width() << "x" << image->height()
                            << " not as the canvas is shown, the first at " << first << "\n"
                            << result.output;
    }
}

} // namespace
