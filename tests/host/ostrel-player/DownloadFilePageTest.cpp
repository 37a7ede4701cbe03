// A mini-game in ostrel-player downloading a file the server answers with 404: the game
// gets success with the status code (a game that reads statusCode runs on), its file stays
// as it was, and an image load that fails names no place on the host's disk.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::writeStoredZip;

// The report goes out only from the image's two handlers, and the image is made only in the
// download's complete callback, so a single POST carries the lines of both requests. The kept file
// is read back just before sending, once the download is over. ORIGIN is not declared here: the
// test adds it.
constexpr char kGame[] = R"(
var files = wx.getFileSystemManager(), lines = [];
files.writeFileSync('user://user/kept.txt', 'OLD');
function report() {
  lines.push('kept ' + files.readFileSync('user://user/kept.txt', 'utf8'));
  wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('\n') });
}
var task = wx.downloadFile({ url: ORIGIN + '/missing.txt', filePath: 'user://user/kept.txt',
  success: function (r) { lines.push('download ok ' + r.statusCode + ' ' + r.filePath + ' ' + r.errMsg); },
  fail: function (r) { lines.push('download fail ' + r.errMsg); },
  complete: function () {
    // An image's download is a load: it fails, and the console says with what.
    var image = wx.createImage();
    image.onload = function () { lines.push('load ok'); report(); };
    image.onerror = function () { lines.push('load fail'); report(); };
    image.src = ORIGIN + '/missing.png';
  } });
task.onHeadersReceived(function () { lines.push('header'); });
)";

class DownloadFilePageTest : public PlayerFixture { };

TEST_F(DownloadFilePageTest, AMissingFileAnswersSuccessWithItsStatusAndKeepsTheUsersFile)
{
    std::string game = kGame;
    // The raw string opens with a line break, so find gives 0 and the declaration lands ahead of
    // the script's first statement, before anything reads ORIGIN.
    game.replace(game.find('\n'), 1, "\nvar ORIGIN = '" + m_server.url("") + "';\n");
    std::string package = m_dir + "/game.zip";
    writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option runtime.mode=1 " + shellQuoted(package),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    std::string lines = report().value_or("");
    // The comparison is exact, so it also fixes the order: headers before success, the image after
    // the download. The last line shows that the 404 answer's body did not replace OLD.
    EXPECT_EQ(lines, "header\ndownload ok 404 user://user/kept.txt downloadFile:ok\nload fail\nkept OLD") << run.output;
    std::size_t said = run.output.find("/missing.png FAILED. error: ");
    ASSERT_NE(said, std::string::npos) << run.output;
    // Cut to the one console line, so the checks below cannot match other output. With no line
    // break after it, the count is huge and substr stops at the end of the text.
    std::string load = run.output.substr(said, run.output.find('\n', said) - said);
    EXPECT_NE(load.find("\"code\":404"), std::string::npos) << load;
    EXPECT_NE(load.find("\"path\":\"user://tmp/"), std::string::npos) << load;
    // The player's home and the package both lie under m_dir, so a host path to either would
    // contain it.
    EXPECT_EQ(load.find(m_dir), std::string::npos) << "a host path in what the game's console was told: " << load;
}

} // namespace
