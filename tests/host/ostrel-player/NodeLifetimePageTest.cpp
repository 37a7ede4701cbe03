// What script can still reach of the document's nodes is never gone, played in ostrel-player
// on the engine's own collections (no page asks for one), stepped and in real time: children of
// a detached container script keeps come back as the objects script left there, with what it
// put on them; a deep child script keeps keeps every ancestor of a subtree it removed; an
// element the parse let go of and script reached again is freed once; and a page that ends
// holding a container whose canvas script let go of ends clean.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using ostrel::test::ProgramRun;

// Shared by every page: a stage drawn each frame (so the game counts as running), a frame's
// worth of garbage, as a game makes, so that the engine collects on its own every few frames,
// and a listener that counts what it hears.
constexpr char kNodeLifetimeHelpers[] = R"(
var stageContext = document.getElementById('stage').getContext('2d');
(function drawStage() { stageContext.fillRect(0, 0, 8, 8); requestAnimationFrame(drawStage); })();
var frame = 0, pings = 0;
function onPing() { ++pings; }
function heard(node) {
  var before = pings;
  node.dispatchEvent(new Event('ping'));
  return pings - before;
}
function makeGarbage() {
  var made = [];
  for (var k = 0; k < 4000; ++k) made.push({ k: k, text: 'garbage ' + k });
  return made.length;
}
// A WeakRef to an object nothing else holds: empty once the engine has collected.
function collectionSentinel() { return new WeakRef({ made: frame }); }
)";

// 150 rounds, one begun a frame: a detached container the page keeps, with 20 children the
// page lets go of at once, each with a property, a style and a listener. A round's children are
// read back through the container in the first frame after the engine collected (once the few
// frames' hold on new objects ran out), and again 60 frames after they were let go.
constexpr char kDetachedChildren[] = R"(
var ROUNDS = 150, CHILDREN = 20, WAIT = 60;
var rounds = [], begun = 0, finished = 0, early = 0;
var bad = { broken: 0, fresh: 0, dead: 0, unheard: 0, missing: 0 };
function begin(r) {
  var box = document.createElement('div'), weak = [];
  for (var i = 0; i < CHILDREN; ++i) {
    var child = document.createElement('span');
    child.mark = r * 100 + i;
    child.style.left = String(i);
    child.addEventListener('ping', onPing);
    box.appendChild(child);
    weak.push(new WeakRef(child));
  }
  return { box: box, weak: weak, born: frame, sentinel: null, readEarly: false };
}
function readBack(round, r) {
  var children = round.box.childNodes;
  if (!children || children.length !== CHILDREN) { bad.missing += CHILDREN; return; }
  for (var i = 0; i < CHILDREN; ++i) {
    var child = children[i];
    if (typeof child.dispatchEvent !== 'function') ++bad.broken;
    else if (child.mark !== r * 100 + i || !child.style || child.style.left !== String(i)) ++bad.fresh;
    else if (round.weak[i].deref() !== child) ++bad.dead;
    else if (heard(child) !== 1) ++bad.unheard;
  }
}
function tick() {
  ++frame;
  makeGarbage();
  if (begun < ROUNDS) { rounds.push(begin(begun)); ++begun; }
  for (var r = 0; r < rounds.length; ++r) {
    var round = rounds[r];
    if (!round) continue;
    var age = frame - round.born;
    if (age === 6) round.sentinel = collectionSentinel();
    if (round.sentinel && !round.readEarly && round.sentinel.deref() === undefined) {
      round.readEarly = true; ++early; readBack(round, r);
    }
    if (age >= WAIT) { readBack(round, r); rounds[r] = null; ++finished; }
  }
  if (finished < ROUNDS) return requestAnimationFrame(tick);
  console.log('detached children read right after a collection: ' + early + ' rounds');
  report(JSON.stringify(bad));
}
requestAnimationFrame(tick);
)";

// 30 rounds, one begun every other frame: a tree five deep (ids d0 to d4, each node a
// property with its depth and a listener), built detached, or put on the page and removed, or
// put in a detached container the page keeps; the page keeps only the deepest node. The page's
// own tree, which a script in it removes while the parse waits for a download, is one more.
// 60 frames later each deepest node walks up to its root.
constexpr char kHeldDeepChild[] = R"(
var ROUNDS = 30, WAIT = 60, WHOLE = 'd4:4:1 d3:3:1 d2:2:1 d1:1:1 d0:0:1';
var rounds = [], begun = 0, finished = 0, walksBad = 0, firstBad = '';
var keeper = document.createElement('div');
function build(r) {
  var nodes = [];
  for (var d = 0; d < 5; ++d) {
    var node = document.createElement(d === 4 ? 'span' : 'div');
    node.setAttribute('id', 'd' + d);
    node.depth = d;
    node.addEventListener('ping', onPing);
    if (d > 0) nodes[d - 1].appendChild(node);
    nodes.push(node);
  }
  if (r % 3 === 1) { document.body.appendChild(nodes[0]); document.body.removeChild(nodes[0]); }
  if (r % 3 === 2) { keeper.appendChild(nodes[0]); keeper.removeChild(nodes[0]); }
  return { leaf: nodes[4], born: frame };
}
function walk(leaf) {
  var parts = [];
  for (var node = leaf; node; node = node.parentNode)
    parts.push(node.getAttribute('id') + ':' + node.depth + ':' + heard(node));
  return parts.join(' ');
}
function judge(leaf) {
  var path = walk(leaf);
  if (path !== WHOLE) { ++walksBad; if (!firstBad) firstBad = path; }
}
function tick() {
  ++frame;
  makeGarbage();
  if (begun < ROUNDS && frame % 2 === 0) { rounds.push(build(begun)); ++begun; }
  for (var r = 0; r < rounds.length; ++r) {
    var round = rounds[r];
    if (round && frame - round.born >= WAIT) { judge(round.leaf); rounds[r] = null; ++finished; }
  }
  if (finished < ROUNDS) return requestAnimationFrame(tick);
  judge(parsedLeaf);
  report('bad walks ' + walksBad + (firstBad ? ' first ' + firstBad : ''));
}
requestAnimationFrame(tick);
)";

// The page's own subtree (ids d0 to d4), removed by a script while the parse waits for a
// download the server gives after a while; the page keeps only its deepest node.
constexpr char kParsedSubtree[] =
    R"(<div id="d0"><div id="d1"><div id="d2"><div id="d3"><span id="d4"></span></div></div></div></div>
<script>
var parsedLeaf = document.getElementById('d4');
(function () {
  for (var node = parsedLeaf, d = 4; node; node = node.parentNode, --d) {
    node.depth = d;
    node.addEventListener('ping', onPing);
  }
  var root = document.getElementById('d0');
  root.parentNode.removeChild(root);
})();
</script>
<script src="/later.js"></script>
<p>after the download</p>
)";

// While the parse waits for a download, a script removes an element of the page, keeping
// only a node below it; frames go by (the engine collects the removed element's script
// object). Right after the parse, the load handler reaches the element again through that
// node and lets both go, then asks for a canvas over the graphics budget, which collects.
// Later frames make pairs of elements, each with its own id.
constexpr char kParseQueued[] = R"(<div id="outer"><div id="mid"><span id="inner"></span></div></div>
<script>
var inner = document.getElementById('inner');
(function () {
  var mid = document.getElementById('mid');
  mid.parentNode.removeChild(mid);
})();
function waitFrame() { ++frame; makeGarbage(); if (!loaded) requestAnimationFrame(waitFrame); }
var loaded = false;
requestAnimationFrame(waitFrame);
window.onload = function () {
  loaded = true;
  var mid = inner.parentNode;
  mid.mark = 'reached';
  mid = null;
  inner = null;
  var big = document.createElement('canvas');
  big.width = 4096; big.height = 4096;
  big.getContext('2d');
  big = null;
  requestAnimationFrame(pairs);
};
var PAIRS = 200, made = 0, shared = 0, kept = [];
function pairs() {
  ++frame;
  makeGarbage();
  for (var k = 0; k < 4 && made < PAIRS; ++k, ++made) {
    var a = document.createElement('div'), b = document.createElement('div');
    a.setAttribute('id', 'a' + made); b.setAttribute('id', 'b' + made);
    if (a.getAttribute('id') !== 'a' + made) ++shared;
    kept.push(a, b);
  }
  if (made < PAIRS) return requestAnimationFrame(pairs);
  report('shared ' + shared);
}
</script>
<script src="/later.js"></script>
<p>after the download</p>
)";

// A detached container the page keeps, holding a canvas with a drawn context; the page lets
// go of the canvas and its context, plays on while the engine collects, and ends.
constexpr char kHeldCanvasContainer[] = R"(
var box = document.createElement('div');
(function () {
  var canvas = document.createElement('canvas');
  canvas.width = 64; canvas.height = 64;
  box.appendChild(canvas);
  var context = canvas.getContext('2d');
  context.fillStyle = '#ff0000'; context.fillRect(0, 0, 64, 64);
})();
var sentinel = null, after = -1;
function tick() {
  ++frame;
  makeGarbage();
  if (frame === 8) sentinel = collectionSentinel();
  if (after < 0 && sentinel && sentinel.deref() === undefined) after = frame;
  if (after < 0 || frame - after < 60) return requestAnimationFrame(tick);
  report('kept ' + box.childNodes.length);
}
requestAnimationFrame(tick);
)";

struct NodeLifetimeRow {
    const char* name;
    // Parsed before the page's script: elements and scripts of the page itself.
    const char* body;
    const char* script;
    const char* expected;
    const char* options;
    // Draws into a canvas of its own: played with the GL calls batched too.
    bool batchedToo;
};

const NodeLifetimeRow kNodeLifetimeRows[] = {
    {"detached children", "", kDetachedChildren, R"({"broken":0,"fresh":0,"dead":0,"unheard":0,"missing":0})", "",
     false},
    {"held deep child", kParsedSubtree, kHeldDeepChild, "bad walks 0", "", false},
    {"parse-queued element", kParseQueued, "", "shared 0", "--option graphics.memoryBudgetMB=32", true},
    {"held canvas container", "", kHeldCanvasContainer, "kept 1", "", true},
};

class NodeLifetimePageTest : public PlayerFixture, public ::testing::WithParamInterface<NodeLifetimeRow> { };

TEST_P(NodeLifetimePageTest, ReachableNodesStayAndEndClean)
{
    const NodeLifetimeRow& row = GetParam();
    // Answered after a while, so that frames go by while the parse waits for it.
    m_server.server().Get("/later.js", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("var laterLoaded = true;", "application/javascript");
    });
    servePage("/nodes.html",
              std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n") + kReportScript
                  + kNodeLifetimeHelpers + "</script>\n" + row.body + "<script>\n" + row.script
                  + "\n</script></body></html>\n");
    // Stepped as fast as the player draws, then in real time; the frame budget is a safety net.
    for (const bool batched : {false, true}) {
        if (batched && !row.batchedToo)
            break;
        for (const char* mode : {"--frames 20000", ""}) {
            SCOPED_TRACE(std::string(row.name) + (*mode ? ", stepped" : ", real time") + (batched ? ", batched" : ""));
            ProgramRun run = playPage("/nodes.html",
                                      std::string(mode) + " " + row.options
                                          + (batched ? " --option nativeGLBatch=true" : ""));
            ASSERT_FALSE(run.timedOut) << run.output;
            EXPECT_EQ(report().value_or(""), row.expected) << run.output;
            EXPECT_EQ(run.signal, 0) << run.output;
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find("AddressSanitizer"), std::string::npos) << run.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NodeLifetimePageTest, ::testing::ValuesIn(kNodeLifetimeRows),
                         [](const ::testing::TestParamInfo<NodeLifetimeRow>& info) {
                             std::string name;
                             for (const char* at = info.param.name; *at; ++at)
                                 name += (*at == ' ' || *at == '-') ? '_' : *at;
                             return name;
                         });

} // namespace
