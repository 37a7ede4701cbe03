/*
 * Collects real encoder output as starting streams. The script wraps nativeFlushCmd on the GLBatch
 * prototype, so each non-empty flush is copied into seeds before it is passed on, and then issues
 * its WebGL and 2D calls. A test runs it in a batched runtime, lets the queue flush (a harness
 * step does that), and only then calls the two readers, which fetch the script's globals by
 * evaluating expressions. Words still queued are in no seed, and encoderBatch is null until the
 * first flush.
 */
#pragma once

#include "runtime/graphics/batch/GLBatch.h"
#include "tests/support/RuntimeHarness.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <vector>

// A page script for a batched runtime that draws with most kinds of WebGL and 2D
// command and keeps every flush the encoder sends (seeds) and the encoder's own
// GLBatch (encoderBatch): the starting streams of the mutation test and the fuzzer.

inline constexpr const char* kBatchSeedScript = R"(
var seeds = [], encoderBatch = null;
var batchProto = ostrel_native.GLBatch.prototype, sendFlush = batchProto.nativeFlushCmd;
batchProto.nativeFlushCmd = function (buffer, count) {
    encoderBatch = this;
    if (count > 0)
        seeds.push(Array.prototype.slice.call(new Uint32Array(buffer, 0, count)));
    return sendFlush.call(this, buffer, count);
};
var canvas = ostrel_native.createCanvas(false); canvas.width = 32; canvas.height = 32;
var gl = canvas.getContext('webgl');
var canvas2d = ostrel_native.createCanvas(false); canvas2d.width = 32; canvas2d.height = 32;
var ctx = canvas2d.getContext('2d');
function shader(type, source) {
    var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; uniform mat4 m; uniform vec4 c; void main() { gl_Position = m * vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }'));
gl.bindAttribLocation(program, 0, 'p');
gl.linkProgram(program);
gl.useProgram(program);
var buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, 0, 1]), gl.STATIC_DRAW);
var texture = gl.createTexture(), framebuffer = gl.createFramebuffer();
var renderbuffer = gl.createRenderbuffer();
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
gl.bindRenderbuffer(gl.RENDERBUFFER, renderbuffer);
gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_COMPONENT16, 8, 8);
gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, renderbuffer);
gl.bindFramebuffer(gl.FRAMEBUFFER, null);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
gl.uniformMatrix4fv(gl.getUniformLocation(program, 'm'), false,
    [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
gl.uniform4f(gl.getUniformLocation(program, 'c'), 1, 0, 0, 1);
gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT);
gl.enable(gl.BLEND); gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
gl.drawArrays(gl.TRIANGLES, 0, 3);
gl.vertexAttrib4f(1, 1, 2, 3, 4); gl.stencilFuncSeparate(gl.FRONT, gl.ALWAYS, 1, 255);
ctx.save(); ctx.translate(3, 4); ctx.rotate(0.5); ctx.fillStyle = '#f80';
ctx.beginPath(); ctx.moveTo(1, 1); ctx.lineTo(20, 5); ctx.quadraticCurveTo(5, 5, 9, 20);
ctx.bezierCurveTo(1, 2, 3, 4, 5, 6); ctx.arc(10, 10, 5, 0, 3, true); ctx.closePath(); ctx.fill();
ctx.stroke(); ctx.restore(); ctx.lineWidth = 2.5; ctx.font = 'bold 12px sans-serif';
ctx.textAlign = 'center'; ctx.textBaseline = 'middle'; ctx.fillText('Hé😀', 10, 10);
ctx.strokeText('ab', 3, 3); ctx.clearRect(0, 0, 4, 4); ctx.rect(1, 1, 5, 5); ctx.clip();
ctx.nativeDrawImage({nativeId: 7}, 1, 2, 3, 4); ctx.fillRect(0, 0, 8, 8);
gl.deleteTexture(texture); gl.clear(gl.COLOR_BUFFER_BIT);
)";

// The flushes the seed script kept, as words.
inline std::vector<std::vector<std::uint32_t>> readBatchSeeds(ostrel::test::RuntimeHarness& harness)
{
    std::vector<std::vector<std::uint32_t>> seeds;
    int count = static_cast<int>(harness.number("seeds.length"));
    for (int s = 0; s < count; ++s) {
        std::string seed = "seeds[" + std::to_string(s) + "]";
        int length = static_cast<int>(harness.number(seed + ".length"));
        std::vector<std::uint32_t> words;
        // Every word is an evaluation of its own, "seeds[0][3]" for example, so a seed of 100
        // words costs 101 with its length. A script number is a double and holds any 32-bit value
        // exactly, up to 4294967295, so the cast loses nothing.
        for (int w = 0; w < length; ++w)
            words.push_back(static_cast<std::uint32_t>(harness.number(seed + "[" + std::to_string(w) + "]")));
        // The order of sending is kept, which matters to a replay: a later flush may name objects
        // that an earlier one created.
        seeds.push_back(std::move(words));
    }
    return seeds;
}

// The GLBatch the encoder flushes to.
inline ostrel::GLBatch* encoderBatch(ostrel::test::RuntimeHarness& harness)
{
    JSGlobalContextRef ctx = harness.globalContext();
    JSStringRef name = JSStringCreateWithUTF8CString("encoderBatch");
    // The variable's name is itself the script that is evaluated. No exception slot is passed, so
    // if the seed script was not run, the ReferenceError shows only as a null result and the
    // caller gets nullptr.
    JSValueRef value = JSEvaluateScript(ctx, name, nullptr, nullptr, 0, nullptr);
    JSStringRelease(name);
    // A script null, as before the first flush, is still a non-null JSValueRef and goes on to
    // glBatchOf. The value is not protected here; the script's global variable keeps the object
    // reachable.
    return value ? ostrel::glBatchOf(ctx, value) : nullptr;
}
