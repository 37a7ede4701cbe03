// A mini-game in ostrel-player that plays a remote 10 MiB track through a new audio context
// again and again, as games play a voice line or a level's music: every play loads, in this
// start and in the next, whether the game destroys its contexts or drops them, and one URL is
// fetched once while its file is kept. Each download lands in the game's files, which count
// toward its quota; a download kept for every play would fill it after a score of plays.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::writeStoredZip;

// Plays PLAYS contexts one after another, each made once the one before has loaded (or failed),
// and reports how many loaded and how many failed.
constexpr char kRemoteSoundGame[] = R"(
var loaded = 0, failed = 0, started = 0, kept = [];
function report() {
  wx.request({ url: ORIGIN + '/report', method: 'POST', data: 'loaded ' + loaded + ' failed ' + failed });
}
function next() {
  if (started === PLAYS) { report(); return; }
  var n = started++, ctx = wx.createInnerAudioContext(), done = false;
  function finish() {
    if (KEEP) kept.push(ctx); else if (DESTROY) ctx.destroy();
    setTimeout(next, 0);
  }
  ctx.onCanplay(function () { if (done) return; done = true; loaded++; ctx.play(); finish(); });
  ctx.onError(function (e) {
    if (done) return; done = true; failed++;
    if (failed === 1) console.error('play ' + n + ' failed: ' + JSON.stringify(e));
    finish();
  });
  ctx.src = ORIGIN + TRACK(n);
}
next();
)";

struct RemoteSoundCase {
    const char* name;
    // Past the plays whose downloads fill the quota when each is kept: 18 of 10 MiB.
    int plays;
    // Each context plays the same URL, or a URL of its own.
    bool sameUrl;
    bool destroy;
    // Contexts neither destroyed nor dropped: the game holds every one.
    bool keep;
};

class RemoteSoundPageTest : public PlayerFixture, public ::testing::WithParamInterface<RemoteSoundCase> {
protected:
    std::size_t trackFetches() const
    {
        std::size_t count = 0;
        for (const ostrel::test::HttpTestServer::Request& request : m_server.requests())
            count += request.path.rfind("/track/", 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_P(RemoteSoundPageTest, EveryPlayOfARemoteTrackLoadsInTwoStartsInARow)
{
    const RemoteSoundCase& row = GetParam();
    const int plays = row.plays;
    // 10 MiB of PCM: 22050 Hz stereo, 16 bits.
    const std::string track = m_dir + "/track.wav";
    ASSERT_TRUE(ostrel::test::writeSineWav(track, 22050, 2, (10 << 20) / 4));
    std::ifstream in(track, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    m_server.server().Get(R"(/track/(\d+)\.wav)",
                          [wav = bytes.str()](const httplib::Request&, httplib::Response& response) {
                              response.set_content(wav, "audio/wav");
                          });

    std::string game = std::string("var ORIGIN = '") + m_server.url("") + "', PLAYS = " + std::to_string(plays)
        + ", DESTROY = " + (row.destroy ? "true" : "false") + ", KEEP = " + (row.keep ? "true" : "false")
        + ";\nfunction TRACK(n) { return '/track/' + " + (row.sameUrl ? "0" : "n") + " + '.wav'; }\n"
        + kRemoteSoundGame;
    std::string package = m_dir + "/game.zip";
    writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        forgetReport();
        const std::size_t fetchesBefore = trackFetches();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", "--option runtime.mode=1 " + shellQuoted(package),
            [this] { return report().has_value(); }, kPageRunLimit);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "loaded " + std::to_string(plays) + " failed 0") << run.output;
        // Once while its file is kept.
        const std::size_t fetches = trackFetches() - fetchesBefore;
        if (row.sameUrl)
            EXPECT_EQ(fetches, 1u);
        else
            EXPECT_EQ(fetches, static_cast<std::size_t>(plays));
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, RemoteSoundPageTest,
                         ::testing::Values(RemoteSoundCase {"SameUrlDestroyed", 50, true, true, false},
                                           RemoteSoundCase {"SameUrlHeld", 50, true, false, true},
                                           RemoteSoundCase {"OwnUrlDestroyed", 25, false, true, false}),
                         [](const ::testing::TestParamInfo<RemoteSoundCase>& info) { return info.param.name; });

} // namespace
