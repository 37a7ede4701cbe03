// A page on the native renderer in ostrel-player that nests 100,000 containers in one chain, as a
// runaway engine loop or a hostile page does: built apart from the stage, put on it, drawn, drawn
// with its bounds measured (what an engine's render-to-texture asks for), and taken off again.
// Nothing that deep is drawn or measured, and the player carries on and ends normally.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

constexpr char kDeepPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var native = ostrel_native;
var W = window.innerWidth, H = window.innerHeight;
window.ostrel = { getTimer: function () { return Date.now(); }, startTick: function () { } };
native.initNativeRender();
native.nrResize(W, H);
var D = native.NativeDisplayObject;
var stage = new D(13);
// The page keeps every node's object, as an engine keeps its containers.
var chain = [new D(0)];
for (var i = 1; i < 100000; ++i) {
  var node = new D(0);
  chain[i - 1].addChildAt(node.id, -1);
  chain.push(node);
}
var leaf = new D(8);
leaf.setBeginFill(0xff0000, 1);
leaf.setDrawRect(0, 0, 10, 10);
chain[chain.length - 1].addChildAt(leaf.id, -1);
native.updateNativeRender();
stage.addChildAt(chain[0].id, -1);
var frames = 0;
function frame() {
  native.updateNativeRender();
  native.nrRender();
  native.nrRenderDisplayObject(chain[0].id, 1, false, 0, 0, 0, 0);
  if (++frames < 3) { requestAnimationFrame(frame); return; }
  stage.removeChild(chain[0].id);
  native.updateNativeRender();
  native.nrRender();
  var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send('drawn ' + frames);
}
requestAnimationFrame(frame);
</script></body></html>
)";

class DeepDisplayListPageTest : public PlayerFixture { };

TEST_F(DeepDisplayListPageTest, AChainOfAHundredThousandContainersIsDrawnAndMeasuredWithoutACrash)
{
    servePage("/index.html", kDeepPage);
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option nativeRender=true " + shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""), "drawn 3") << run.output;
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("deeper than 1024 levels: the rest is not measured"), std::string::npos) << run.output;
}

} // namespace
