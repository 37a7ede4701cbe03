// Elements a game makes with document.createElement and lets go, played in ostrel-player: a
// box of 300 children made every frame and swapped into the page for the last frame's box. What
// the page dropped is freed as a browser frees it, without the page asking for a collection, so
// the player's memory levels off; the box on the page, its children and their ids stay.

#include "tests/host/ostrel-player/PlayerFixture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

using ostrel::test::ProgramRun;

class DomElementsPageTest : public PlayerFixture { };

// Each frame: a new div with 300 child divs (ids n0 to n299), put in the container in place of
// the last frame's. Resident memory is sampled at frame 1,000 and every 2,000 frames, up to
// FRAMES; the report also says whether the page still finds what it shows, and only that.
constexpr char kSwappedBoxes[] = R"(
var container = document.createElement('div');
document.body.appendChild(container);
var shown = null, frame = 0, samples = {};
function swap() {
  ++frame;
  var box = document.createElement('div');
  box.setAttribute('data-frame', String(frame));
  for (var k = 0; k < 300; ++k) {
    var node = document.createElement('div');
    node.setAttribute('id', 'n' + k);
    node.setAttribute('class', 'cell');
    box.appendChild(node);
  }
  if (shown) container.removeChild(shown);
  container.appendChild(box);
  shown = box;
  if (frame % 2000 === 0 || frame === 1000)
    samples[frame] = residentMiB();
  if (frame === FRAMES) {
    var found = document.getElementById('n299');
    var kids = box.childNodes;
    samples.found = found !== undefined && found.parentNode === box && kids.length === 300
        && kids[7].getAttribute('id') === 'n7' && box.getAttribute('data-frame') === String(FRAMES)
        && document.getElementsByClassName('cell').length === 300;
    report(JSON.stringify(samples));
    return;
  }
  requestAnimationFrame(swap);
}
requestAnimationFrame(swap);
)";

TEST_F(DomElementsPageTest, BoxesOfElementsSwappedEachFrameLevelOffWithoutACollectionCall)
{
    // Elements kept to the end pile up some 90 MB a thousand frames: 8,000 frames (6,000 for a
    // sanitized player, several times slower) show it many times over the bound, at a cost the
    // suite can carry; longer play levels off the same way.
    const int frames = kSanitized ? 6000 : 8000;
    const std::string last = std::to_string(frames);
    servePage("/boxes.html",
              playingPage(std::string(kResidentScript) + "var FRAMES = " + last + ";\n" + kSwappedBoxes));
    // Frames stepped as fast as the player draws them; the wait is only a safety net, under the
    // hour CTest gives this test (tests/CMakeLists.txt), for a machine loaded many times over.
    ProgramRun run = playPage("/boxes.html", "--frames " + std::to_string(frames + 100), std::chrono::seconds(3300));
    ASSERT_FALSE(run.timedOut) << run.output;
    std::string text = report().value_or("");
    ASSERT_FALSE(text.empty()) << run.output;
    // {"1000":M,"2000":M,...,"found":true}
    auto sample = [&text](const std::string& frame) {
        std::size_t at = text.find("\"" + frame + "\":");
        return at == std::string::npos ? -1.0 : std::stod(text.substr(at + frame.size() + 3));
    };
    const double mib2000 = sample("2000"), mibLast = sample(last);
    ASSERT_GT(mib2000, 0) << text;
    ASSERT_GT(mibLast, 0) << text;
    RecordProperty("residentMiBAt2000", std::to_string(mib2000));
    RecordProperty("residentMiBAt" + last, std::to_string(mibLast));
    std::cout << "resident MiB at frames 1,000 to " << last << ":";
    for (int frame = 1000; frame <= frames; frame += frame == 1000 ? 1000 : 2000)
        std::cout << " " << sample(std::to_string(frame));
    std::cout << "\n";
    // The box on the page is whole: its children, their ids and its attribute.
    EXPECT_NE(text.find("\"found\":true"), std::string::npos) << text;
    // Kept to the end, the elements would grow some 87 MB a thousand frames.
    EXPECT_LT(mibLast - mib2000, 64) << text;
}

} // namespace
