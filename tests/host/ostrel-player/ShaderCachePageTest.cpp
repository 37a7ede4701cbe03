// The GL driver's shader cache as a game meets it through ostrel-player: the programs a WebGL
// page compiled on its first start are kept under the runtime's own folder (the "cachePath"
// option, else the Library directory of the player's home), where the second start finds them,
// and nowhere else; and a shader folder that cannot be used leaves the page running without it.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using ostrel::test::ProgramRun;
using ostrel::test::ScopedEnvironment;
using ostrel::test::shellQuoted;

// Compiles and links one program, draws with it and reads a pixel back on the next frame.
constexpr const char* kShaderPage = R"(<!DOCTYPE html><html><body><canvas id="stage"></canvas><script>
function report(text) {
    var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(text);
}
var stage = document.getElementById('stage');
stage.width = 32; stage.height = 32;
var gl = stage.getContext('webgl', {preserveDrawingBuffer: true});
function shader(type, text) {
    var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; varying vec2 v; void main() { v = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec2 v; uniform float k;' +
    'void main() { gl_FragColor = vec4(k, sin(v.x) * 0.0 + 0.5, cos(v.y) * 0.0 + 0.25, 1.0); }'));
gl.linkProgram(program);
gl.useProgram(program);
gl.uniform1f(gl.getUniformLocation(program, 'k'), 1.0);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
var frames = 0;
function frame() {
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    if (++frames === 3) {
        var pixel = new Uint8Array(4);
        gl.readPixels(16, 16, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        report((gl.getProgramParameter(program, gl.LINK_STATUS) ? 'linked' : 'not linked') + ' ' +
               Array.prototype.join.call(pixel, ','));
    }
    requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>
)";

constexpr const char* kDrawn = "linked 255,128,64,255";

// The regular files under `folder`, by path relative to it.
std::set<std::string> filesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return files;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec))
            files.insert(fs::relative(it->path(), folder, ec).string());
    }
    return files;
}

class ShaderCachePageTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        servePage("/webgl.html", kShaderPage);
        fs::create_directories(m_dir + "/user");
        fs::create_directories(m_dir + "/xdg");
    }

    // The player on the page for 600 frames, to its own end. Not stopped once the page reported:
    // the driver compiles some of what a frame needs when the frame first draws or presents, and
    // how many frames ran before a stop came would depend on how busy the machine was.
    ProgramRun play(const std::string& options)
    {
        forgetReport();
        return ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home",
            "--frames 600 " + options + " " + shellQuoted(m_server.url("/webgl.html")), [] { return false; },
            kPageRunLimit);
    }

    // Where the driver would keep its cache without the player's choice: the user's own cache
    // folders, moved into the test's folder so that nothing outside it is written.
    bool wroteOutside() { return !filesUnder(m_dir + "/xdg").empty() || fs::exists(m_dir + "/user/.cache"); }

    // The user names no shader cache of their own; the driver's fallbacks point into the test.
    ScopedEnvironment m_noCacheDir {"MESA_SHADER_CACHE_DIR", std::nullopt};
    ScopedEnvironment m_noOldCacheDir {"MESA_GLSL_CACHE_DIR", std::nullopt};
    ScopedEnvironment m_noDisable {"MESA_SHADER_CACHE_DISABLE", std::nullopt};
    ScopedEnvironment m_xdg {"XDG_CACHE_HOME", m_dir + "/xdg"};
    ScopedEnvironment m_home {"HOME", m_dir + "/user"};
};

// The first start fills the cache under the runtime's folder; the second start finds there
// every program it links, so it adds nothing; and nothing goes to the user's cache folders.
TEST_F(ShaderCachePageTest, TheSecondStartFindsTheCacheTheFirstFilledUnderTheRuntimesFolder)
{
    struct Case {
        const char* name;
        std::string options;
        std::string folder;
    };
    const Case cases[] = {
        {"the Library directory of the player's home", "", m_dir + "/home/Library/shaders"},
        {"the \"cachePath\" option", "--option " + shellQuoted("cachePath=" + m_dir + "/runtime"),
         m_dir + "/runtime/shaders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir + "/home");
        ProgramRun first = play(c.options);
        ASSERT_FALSE(first.timedOut) << first.output;
        EXPECT_EQ(first.status, 0) << first.output;
        EXPECT_EQ(report().value_or(""), kDrawn) << first.output;
        std::set<std::string> filled = filesUnder(c.folder);
        EXPECT_FALSE(filled.empty()) << "no shader cache under " << c.folder;

        ProgramRun second = play(c.options);
        ASSERT_FALSE(second.timedOut) << second.output;
        EXPECT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(report().value_or(""), kDrawn) << second.output;
        EXPECT_EQ(filesUnder(c.folder), filled) << "the second start compiled what the first had kept";

        EXPECT_FALSE(wroteOutside()) << "the shader cache went to the user's cache folder";
    }
    // With "cachePath" the cache is there alone, not also in the Library directory.
    EXPECT_TRUE(filesUnder(m_dir + "/home/Library/shaders").empty());
}

// A folder the user named for the driver's cache is the user's choice: the player keeps to it.
TEST_F(ShaderCachePageTest, TheUsersOwnShaderCacheFolderWins)
{
    ScopedEnvironment mine {"MESA_SHADER_CACHE_DIR", m_dir + "/mine"};
    ProgramRun run = play("");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(report().value_or(""), kDrawn) << run.output;
    EXPECT_FALSE(filesUnder(m_dir + "/mine").empty());
    EXPECT_FALSE(fs::exists(m_dir + "/home/Library/shaders"));
}

// A shader folder that cannot be used (a file stands where it, or the driver's folder in it,
// belongs) leaves the driver without a cache: the page draws all the same, and the driver does
// not fall back to the user's cache folder.
TEST_F(ShaderCachePageTest, AShaderFolderThatCannotBeUsedLeavesThePageDrawing)
{
    fs::create_directories(m_dir + "/home/Library");
    std::ofstream(m_dir + "/home/Library/shaders") << "not a folder";
    fs::create_directories(m_dir + "/runtime/shaders");
    std::ofstream(m_dir + "/runtime/shaders/mesa_shader_cache") << "not a folder";
    const std::string cases[] = {"", "--option " + shellQuoted("cachePath=" + m_dir + "/runtime")};
    for (const std::string& options : cases) {
        SCOPED_TRACE(options);
        ProgramRun run = play(options);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(report().value_or(""), kDrawn) << run.output;
        EXPECT_FALSE(wroteOutside()) << "the shader cache went to the user's cache folder";
    }
}

} // namespace
