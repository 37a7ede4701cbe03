// WebGL calls given arguments a browser refuses, played by ostrel-player as a game is: each
// answers INVALID_VALUE through getError and changes nothing, where it used to take a bad
// offset as 0 or skip a short array without a word.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Each case runs one call and notes "name=error"; the good calls beside them answer 0.
constexpr const char* kArgumentsPage = R"(<!DOCTYPE html><html><body><canvas id="stage"></canvas><script>
function report(text) {
    var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(text);
}
var stage = document.getElementById('stage'), frames = 0;
var gl = stage.getContext('webgl');
function frame() { gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT); ++frames; requestAnimationFrame(frame); }
requestAnimationFrame(frame);

function shader(type, text) {
    var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec4 p; uniform mat4 m; void main() { gl_Position = m * p; }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; void main() { gl_FragColor = vec4(1.0); }'));
gl.linkProgram(program);
gl.useProgram(program);
var matrix = gl.getUniformLocation(program, 'm');
var vertices = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, vertices);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(12), gl.STATIC_DRAW);
var indices = gl.createBuffer();
gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 0]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);

var cases = [
    ['bufferSubData:-4', function () { gl.bufferSubData(gl.ARRAY_BUFFER, -4, new Float32Array(1)); }],
    ['bufferSubData:NaN', function () { gl.bufferSubData(gl.ARRAY_BUFFER, NaN, new Float32Array(1)); }],
    ['bufferSubData:Infinity', function () { gl.bufferSubData(gl.ARRAY_BUFFER, Infinity, new Float32Array(1)); }],
    ['bufferSubData:4', function () { gl.bufferSubData(gl.ARRAY_BUFFER, 4, new Float32Array(1)); }],
    ['drawElements:-2', function () { gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, -2); }],
    ['drawElements:-Infinity', function () { gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, -Infinity); }],
    ['drawElements:0', function () { gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0); }],
    ['vertexAttribPointer:8', function () { gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 8); }],
    ['vertexAttribPointer:-4', function () { gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, -4); }],
    ['vertexAttribPointer:NaN', function () { gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, NaN); }],
    ['uniformMatrix4fv:15', function () { gl.uniformMatrix4fv(matrix, false, new Float32Array(15)); }],
    ['uniformMatrix4fv:17', function () { gl.uniformMatrix4fv(matrix, false, new Float32Array(17)); }],
    ['uniformMatrix4fv:[]', function () { gl.uniformMatrix4fv(matrix, false, []); }],
    ['uniformMatrix4fv:16', function () { gl.uniformMatrix4fv(matrix, false, new Float32Array(16)); }],
    ['uniformMatrix4fv:none', function () { gl.uniformMatrix4fv(null, false, new Float32Array(3)); }],
    ['vertexAttrib4fv:3', function () { gl.vertexAttrib4fv(1, new Float32Array(3)); }],
    ['vertexAttrib4fv:[]', function () { gl.vertexAttrib4fv(1, []); }],
    ['vertexAttrib4fv:4', function () { gl.vertexAttrib4fv(1, [1, 2, 3, 4]); }],
];
gl.getError();
var results = cases.map(function (c) { c[1](); return c[0] + '=' + gl.getError(); });
// The refused pointer kept the last good offset.
results.push('attribOffset=' + gl.getVertexAttribOffset(0, gl.VERTEX_ATTRIB_ARRAY_POINTER));
requestAnimationFrame(function () { report(results.join(' ')); });
</script></body></html>
)";

// Adds nothing to PlayerFixture and exists to give these cases their own suite name. The page
// server, the scratch directory in m_dir, servePage and report are all inherited.
class WebGLArgumentsTest : public PlayerFixture { };

// The cases run in one pass over one context, and getError both returns and clears a recorded
// error, so each number belongs to the call just made; the getError before the loop drops anything
// the setup left. The report is compared as one string, so a case added to the page needs its
// entry at the same place in the expectation. The good calls stay within their storage: the vertex
// buffer holds 12 floats, 48 bytes, so one float at offset 4 fits, and three 16-bit indices from
// offset 0 take 6 of the index buffer's 8 bytes.
TEST_F(WebGLArgumentsTest, BadOffsetsAndShortArraysAnswerInvalidValue)
{
    // The route has to exist before the player starts, because the page is the first thing it
    // fetches. The page brings its own report function, which posts the results from an animation
    // frame after the cases have run. Its final entry reads 8 because the pointer calls run in the
    // order 8, -4, NaN: the first is accepted, and the two refused ones must leave its offset in
    // place.
    servePage("/arguments.html", kArgumentsPage);
    // The page asks for another frame in every frame and no frame count is passed, so nothing in
    // it ends the play; the posted report is what marks the run as done, and kPageRunLimit bounds
    // a page that never posts one. The URL is quoted because the arguments travel as one command
    // line.
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", shellQuoted(m_server.url("/arguments.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    // Stops here on a timeout, since comparing a report that never came would only bury the
    // player's own output.
    ASSERT_FALSE(run.timedOut) << run.output;
    // A matching report is not enough: the player must also end with status 0, so one that fails
    // after posting still fails the test. As an expectation rather than an assertion, it lets the
    // comparison below run too and show which calls differed.
    EXPECT_EQ(run.status, 0) << run.output;
    // INVALID_VALUE is 1281.
    EXPECT_EQ(report().value_or(""),
              "bufferSubData:-4=1281 bufferSubData:NaN=1281 bufferSubData:Infinity=1281 bufferSubData:4=0 "
              "drawElements:-2=1281 drawElements:-Infinity=1281 drawElements:0=0 "
              "vertexAttribPointer:8=0 vertexAttribPointer:-4=1281 vertexAttribPointer:NaN=1281 "
              "uniformMatrix4fv:15=1281 uniformMatrix4fv:17=1281 uniformMatrix4fv:[]=1281 uniformMatrix4fv:16=0 "
              "uniformMatrix4fv:none=0 vertexAttrib4fv:3=1281 vertexAttrib4fv:[]=1281 vertexAttrib4fv:4=0 "
              "attribOffset=8")
        << run.output;
}

} // namespace
