// A mini-game in ostrel-player whose user folder holds symbolic links another program put
// there: one to a file outside, one to a directory outside, one to a file inside. No file
// operation of the game follows any of them, so nothing outside is read, made, changed or
// removed; the game's own files work as before.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::writeStoredZip;

// Every synchronous call the file manager has that takes a path, on the links; each reports
// "name ok" or "name fail".
constexpr char kLinksGame[] = R"(
var files = wx.getFileSystemManager(), lines = [];
function attempt(name, body) {
  try { var result = body(); lines.push(name + ' ok' + (typeof result === 'string' ? ' ' + result : '')); }
  catch (e) { lines.push(name + ' fail'); }
}
attempt('read real', function () { return files.readFileSync('user://user/real.txt', 'utf8'); });
attempt('read file link', function () { return files.readFileSync('user://user/file-link', 'utf8'); });
attempt('read through dir link', function () { return files.readFileSync('user://user/dir-link/secret.txt', 'utf8'); });
attempt('read inner link', function () { return files.readFileSync('user://user/inner-link', 'utf8'); });
attempt('write through dir link', function () { files.writeFileSync('user://user/dir-link/made.txt', 'MADE'); });
attempt('write file link', function () { files.writeFileSync('user://user/file-link', 'CHANGED'); });
attempt('append file link', function () { files.appendFileSync('user://user/file-link', 'MORE'); });
attempt('access file link', function () { return String(files.accessSync('user://user/file-link')); });
attempt('stat through dir link', function () { return String(files.statSync('user://user/dir-link/secret.txt').size); });
attempt('readdir dir link', function () { return files.readdirSync('user://user/dir-link').join(','); });
attempt('mkdir through dir link', function () { files.mkdirSync('user://user/dir-link/sub', true); });
attempt('copy into dir link', function () { files.copyFileSync('user://user/real.txt', 'user://user/dir-link/copy.txt'); });
attempt('copy from file link', function () { files.copyFileSync('user://user/file-link', 'user://user/copy.txt'); });
attempt('rename into dir link', function () { files.renameSync('user://user/spare.txt', 'user://user/dir-link/moved.txt'); });
attempt('unlink through dir link', function () { files.unlinkSync('user://user/dir-link/secret.txt'); });
attempt('rmdir dir link', function () { files.rmdirSync('user://user/dir-link', true); });
attempt('write real', function () { files.writeFileSync('user://user/new/../made.txt', 'OWN'); });
attempt('read made', function () { return files.readFileSync('user://user/made.txt', 'utf8'); });
wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('\n') });
)";

class SandboxLinksPageTest : public PlayerFixture { };

// The folder and its links are laid out on disk before the player starts, the game then makes its
// attempts in one run, and the disk is read again from the host side. That second look matters
// because a call could take effect and still throw, which the game would report as a plain "fail".
TEST_F(SandboxLinksPageTest, NoFileOperationFollowsALinkInTheUserFolder)
{
    namespace fs = std::filesystem;
    std::string outside = m_dir + "/outside";
    std::string user = m_dir + "/home/Library/user";
    fs::create_directories(outside);
    fs::create_directories(user);
    // Each of these streams is a temporary, closed at the end of its statement, so the text is on
    // disk before the player runs.
    std::ofstream(outside + "/secret.txt") << "SECRET";
    std::ofstream(user + "/real.txt") << "REAL";
    // Only the rename attempt names this file, so finding it at the end shows that the rename
    // moved nothing.
    std::ofstream(user + "/spare.txt") << "SPARE";
    fs::create_symlink(outside + "/secret.txt", user + "/file-link");
    fs::create_directory_symlink(outside, user + "/dir-link");
    // The target lies inside the user folder, so asking only whether the resolved path stays
    // inside would let this read through. The expected "fail" pins the stricter rule that links
    // are not followed at all.
    fs::create_symlink(user + "/real.txt", user + "/inner-link");

    std::string game = kLinksGame;
    // The raw string begins with a line break, so the first match is at index 0 and the
    // declaration lands ahead of the whole script, which needs ORIGIN for its closing request.
    game.replace(game.find('\n'), 1, "\nvar ORIGIN = '" + m_server.url("") + "';\n");
    std::string package = m_dir + "/game.zip";
    writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    // The game posts once, after its last attempt, so a report being there means that every
    // attempt has been made.
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option runtime.mode=1 " + shellQuoted(package),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    // The lines stand in the order of the attempts. Text follows "ok" only where the call returned
    // a string, so "write real" has none. That write goes to new/../made.txt and is read back as
    // made.txt, though the test makes no folder "new".
    EXPECT_EQ(report().value_or(""),
              "read real ok REAL\n"
              "read file link fail\n"
              "read through dir link fail\n"
              "read inner link fail\n"
              "write through dir link fail\n"
              "write file link fail\n"
              "append file link fail\n"
              "access file link fail\n"
              "stat through dir link fail\n"
              "readdir dir link fail\n"
              "mkdir through dir link fail\n"
              "copy into dir link fail\n"
              "copy from file link fail\n"
              "rename into dir link fail\n"
              "unlink through dir link fail\n"
              "rmdir dir link fail\n"
              "write real ok\n"
              "read made ok OWN")
        << run.output;

    // Outside is as it was: one file, unchanged.
    std::vector<std::string> names;
    // Anything made through the directory link (made.txt, sub, copy.txt or moved.txt) would show
    // up here as an extra name, and a followed unlink as a missing one.
    for (const auto& entry : fs::directory_iterator(outside))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"secret.txt"});
    std::ostringstream secret;
    // The temporary stream lives until the end of this statement, long enough for its buffer to be
    // copied. A followed append would give SECRETMORE, and a missing file leaves the string empty,
    // so both fail the comparison.
    secret << std::ifstream(outside + "/secret.txt").rdbuf();
    EXPECT_EQ(secret.str(), "SECRET");
    // The links are still there, and the game's own file was not moved.
    EXPECT_TRUE(fs::is_symlink(user + "/dir-link"));
    // This catches a write that replaced the link with a regular file, which would leave the
    // secret outside unchanged.
    EXPECT_TRUE(fs::is_symlink(user + "/file-link"));
    EXPECT_TRUE(fs::is_regular_file(user + "/spare.txt"));
}

} // namespace
