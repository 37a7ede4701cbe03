// Pages that hand the graphics calls pixel rectangles at the integer limits, played by
// ostrel-player as a game is: each used to end the process inside the GL driver. Every
// page must run to its last line and the player end cleanly.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Turns each row of a table into one test, which writes the row's script into an HTML page, serves
// it from a temporary site folder and runs the player on it as a separate process. The page judges
// its own pixels or GL error and logs the verdict. The test sees only the exit status and the
// output, so a crash in the player fails one case and leaves the others to run.
struct HostilePage {
    const char* name;
    // Pasted after `zeros`, `canvas` and `result` are set up, so it may use them and must set
    // `result`. Arrays prefilled with 7 prove that the call wrote zeros: 4 x 4 RGBA pixels are the
    // 64 bytes checked.
    const char* script;
};

// Each logs "hostile: done" and what it read once its calls returned.
const HostilePage kPages[] = {
    {"readpixels-screen", R"(
        var gl = canvas.getContext('webgl');
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        var a = new Uint8Array(64).fill(7), b = new Uint8Array(64).fill(7);
        gl.readPixels(2147483647, 0, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, a);
        gl.readPixels(0, 2147483647, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, b);
        result = zeros(a) && zeros(b);
    )"},
    {"readpixels-texture", R"(
        var gl = canvas.getContext('webgl');
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        var framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        var a = new Uint8Array(64).fill(7);
        gl.readPixels(2147483647, 2147483647, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, a);
        result = zeros(a);
    )"},
    {"texsubimage", R"(
        var gl = canvas.getContext('webgl');
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(64));
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 2147483647, 2147483647, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE,
                         new Uint8Array(16));
        result = gl.getError() === gl.INVALID_VALUE;
    )"},
    {"getimagedata", R"(
        var ctx = canvas.getContext('2d');
        ctx.fillStyle = '#00ff00';
        ctx.fillRect(0, 0, 64, 64);
        result = zeros(ctx.getImageData(2147483647, 0, 4, 4).data);
    )"},
};

// The parameter interface is mixed in because PlayerFixture already brings the test base class.
class HostilePageTest : public PlayerFixture, public ::testing::WithParamInterface<HostilePage> {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        std::filesystem::create_directories(m_dir + "/site");
        // The folder must exist before this call, as mounting a missing one fails. A failure here
        // skips the test body.
        ASSERT_TRUE(m_server.server().set_mount_point("/", m_dir + "/site"));
    }
};

TEST_P(HostilePageTest, ThePageRunsToItsEndAndThePlayerEndsCleanly)
{
    const HostilePage& page = GetParam();
    // The temporary stream closes at the end of this statement, so the page is whole on disk
    // before the player starts.
    std::ofstream(m_dir + "/site/index.html")
        << "<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n"
           "function zeros(a) { for (var i = 0; i < a.length; ++i) if (a[i] !== 0) return false; return true; }\n"
           "var canvas = document.getElementById('stage'); canvas.width = 64; canvas.height = 64;\n"
           "var result = false;\n"
        << page.script << "\nconsole.log('hostile: done, ' + (result ? 'as a browser answers' : 'wrong answer'));\n"
        << "</script></body></html>\n";
    ProgramRun run = ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_dir + "/home",
                                              "--frames 10 " + shellQuoted(m_server.url("/index.html")));
    EXPECT_EQ(run.status, 0) << run.output;
    // A wrong answer also logs "hostile: done", so the whole phrase is sought. A script that
    // throws logs neither.
    EXPECT_NE(run.output.find("hostile: done, as a browser answers"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(CrashPages, HostilePageTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<HostilePage>& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows no dashes in test names: "readpixels-screen"
                             // becomes "readpixelsscreen". Names must stay unique without them.
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
