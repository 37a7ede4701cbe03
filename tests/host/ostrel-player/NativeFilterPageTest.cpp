// A page drawing through the native renderer in ostrel-player with a colour filter that
// gives no colorAdd, as engines make one for a tint: the missing uniform is said once in the
// log, not on every frame.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// A page builds a stage holding one red square under a tint filter, draws it eight times into its
// own 40 by 40 buffer, then reads the pixels back and posts a count of the red ones. The test
// serves that page, runs the player until the post arrives, and checks both the count and the
// player's output.
constexpr char kPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var D = ostrel_native.NativeDisplayObject;
var stage = new D(13), shape = new D(8);
shape.setBeginFill(0xff0000, 1);
shape.setDrawRect(0, 0, 10, 10);
stage.addChildAt(shape.id, 0);
var tint = { type: 'colorTransform', $uniforms: { matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] } };
D.createFilter(tint);
D.setDataToFilter(tint);
shape.setFilters([tint]);
ostrel_native.updateNativeRender();
var target = new ostrel_native.NativeRenderBuffer();
var frames = 0;
function frame() {
  ostrel_native.nrActiveBuffer(target.nativeId, 40, 40);
  ostrel_native.nrRender();
  ostrel_native.nrActiveBuffer(0, 0, 0);
  if (++frames < 8) { requestAnimationFrame(frame); return; }
  var px = new Uint8Array(40 * 40 * 4);
  ostrel_native.nrActiveBuffer(target.nativeId, 40, 40);
  ostrel_native.nrGetPixels(0, 0, 40, 40, px);
  var red = 0;
  for (var k = 0; k < px.length; k += 4) if (px[k] > 200 && px[k + 3] > 200) red++;
  var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send('frames ' + frames + ' red ' + red);
}
requestAnimationFrame(frame);
</script></body></html>
)";

class NativeFilterPageTest : public PlayerFixture { };

TEST_F(NativeFilterPageTest, AColourFilterWithoutColorAddIsReportedOnce)
{
    servePage("/index.html", kPage);
    // The page posts only after its eighth frame, so stopping at the report still leaves eight
    // draws in which the message could repeat.
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option nativeRender=true " + shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    // The matrix is the identity, so the 10 by 10 square stays red: 100 of the 1600 pixels pass. A
    // missing report becomes an empty string and fails here.
    EXPECT_EQ(report().value_or(""), "frames 8 red 100") << "the filtered square was drawn each frame\n" << run.output;
    std::size_t said = 0;
    for (std::size_t at = run.output.find("uniform not defined: colorAdd"); at != std::string::npos;
         at = run.output.find("uniform not defined: colorAdd", at + 1))
        ++said;
    // A message on every frame would count 8; none at all fails too.
    EXPECT_EQ(said, 1u) << run.output;
}

} // namespace
