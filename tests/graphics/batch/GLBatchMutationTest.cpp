// Seeded random mutations of the streams the encoder writes, run through the
// decoder on live contexts and placeholders for a few seconds: whatever the
// words say, the decoder logs and goes on (the sanitizers watch every read).

#include "runtime/core/Log.h"
#include "runtime/graphics/batch/GLBatch.h"
#include "tests/graphics/batch/BatchFixture.h"
#include "tests/graphics/gl/GlCallLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

using namespace ostrel;

namespace {

// Words a mutation plants: ids of every table and their edges, and values at the limits.
const std::uint32_t kInteresting[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 37, 98, 99, 3000, 3001, 3020, 3022, 3027, 3039,
                                      3042, 3043, 4000, 4001, 4003, 4005, 4006, 0x7FFFFFFF, 0x80000000,
                                      0xFFFFFFFF, 80000, 0x3F800000};

} // namespace

class GLBatchMutationTest : public BatchFixture {
protected:
    void SetUp() override
    {
        BatchFixture::SetUp();
        startRuntime(true);
        // The encoder's own batch and every flush it sends become the seeds.
        harness->run(R"(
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
        )");
        harness->step();
        ASSERT_GT(harness->number("seeds.length"), 0);
    }
};

TEST_F(GLBatchMutationTest, MutatedStreamsAreRefusedOrRunWithoutHarm)
{
    std::vector<std::vector<std::uint32_t>> seeds;
    int seedCount = static_cast<int>(harness->number("seeds.length"));
    for (int s = 0; s < seedCount; ++s) {
        int length = static_cast<int>(harness->number("seeds[" + std::to_string(s) + "].length"));
        std::vector<std::uint32_t> words;
        for (int w = 0; w < length; ++w)
            words.push_back(static_cast<std::uint32_t>(
                harness->number("seeds[" + std::to_string(s) + "][" + std::to_string(w) + "]")));
        seeds.push_back(std::move(words));
    }
    JSGlobalContextRef ctx = harness->globalContext();
    JSStringRef name = JSStringCreateWithUTF8CString("encoderBatch");
    JSValueRef value = JSEvaluateScript(ctx, name, nullptr, nullptr, 0, nullptr);
    JSStringRelease(name);
    GLBatch* batch = glBatchOf(ctx, value);
    ASSERT_NE(batch, nullptr);

    // Quiet while mutating: thousands of refused commands would each log a line.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Always));
    std::mt19937 random(20261214);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        std::vector<std::uint32_t> words = seeds[pick(seeds.size())];
        for (std::size_t m = 1 + pick(4); m > 0 && !words.empty(); --m) {
            std::size_t at = pick(words.size());
            switch (pick(5)) {
            case 0:
                words[at] ^= 1u << pick(32);
                break;
            case 1:
                words[at] = kInteresting[pick(std::size(kInteresting))];
                break;
            case 2:
                words.resize(at + 1);
                break;
            case 3:
                words.insert(words.begin() + static_cast<std::ptrdiff_t>(at),
                             kInteresting[pick(std::size(kInteresting))]);
                break;
            default:
                words[at] = static_cast<std::uint32_t>(random());
                break;
            }
        }
        // Counts past the words, cut short, and negative.
        std::int64_t count = static_cast<std::int64_t>(words.size());
        switch (pick(8)) {
        case 0:
            count += 1000;
            break;
        case 1:
            count = static_cast<std::int64_t>(pick(words.size() + 1));
            break;
        case 2:
            count = -1;
            break;
        default:
            break;
        }
        batch->execute(words.data(), words.size() * 4, count);
        ++runs;
    }
    setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
    EXPECT_GT(runs, 100);
    // A sound stream still runs after all that.
    GlCallLog log;
    std::vector<std::uint32_t> clear = {4001, static_cast<std::uint32_t>(harness->number("gl.nid")), 12,
                                        GL_COLOR_BUFFER_BIT};
    batch->execute(clear.data(), clear.size() * 4, 4);
    EXPECT_EQ(std::count(log.calls().begin(), log.calls().end(), "glClear 16384"), 1);
}
