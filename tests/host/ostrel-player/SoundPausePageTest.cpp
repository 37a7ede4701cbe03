// A page in ostrel-player that does what many games do at the first touch: play() and
// pause() every sound at once, before it has loaded, so that later plays start without
// delay. The pause cancels the play waiting for the sound, as in a browser: the sound stays
// silent once it has loaded, and a later play() still plays it.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// "before": the events and the position a second after the sound could play; "after": the
// events and whether the sound has moved on, less than a second after the page's own play().
constexpr char kPlayPauseScript[] = R"(
var log = [];
var a = new Audio();
['play', 'pause', 'waiting', 'canplaythrough', 'ended'].forEach(function (type) {
  a.addEventListener(type, function () { log.push(type); });
});
a.src = 'long.wav';
a.play();
a.pause();
a.addEventListener('canplaythrough', function () {
  setTimeout(function () {
    var before = [log.join(','), a.currentTime.toFixed(2)];
    a.play();
    setTimeout(function () {
      report(JSON.stringify({ before: before, after: [log.join(','), a.currentTime > 0.2] }));
    }, 800);
  }, 1000);
});
)";

class SoundPausePageTest : public PlayerFixture { };

TEST_F(SoundPausePageTest, APauseBeforeTheSoundLoadedCancelsThePlay)
{
    // Four seconds of tone, answered only after a while, as a sound streams in over a network.
    const std::string tone = m_dir + "/long.wav";
    ASSERT_TRUE(ostrel::test::writeSineWav(tone, 22050, 1, 4 * 22050));
    std::ifstream in(tone, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    m_server.server().Get("/long.wav", [wav = bytes.str()](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        response.set_content(wav, "audio/wav");
    });
    servePage("/index.html", playingPage(kPlayPauseScript));
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""),
              R"({"before":["waiting,pause,canplaythrough","0.00"],)"
              R"("after":["waiting,pause,canplaythrough,play",true]})")
        << run.output;
}

} // namespace
