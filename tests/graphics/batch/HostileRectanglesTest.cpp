// A page's pixel rectangles and draws at the integer limits, through the script calls and
// through the batched command stream alike: each is cut to what exists or refused with its
// WebGL error, and the page goes on.

#include "tests/graphics/batch/BatchFixture.h"

#include <gtest/gtest.h>

namespace {

// Feeds rectangles and draw ranges near the integer limits from page script to a WebGL and a 2D
// context, then checks the log, the error state and the pixels that come back. SetUp starts the
// runtime in the mode the bool parameter picks and makes two 16 x 16 canvases whose globals the
// tests use. Errors are counted as log lines, so SetUp ends by stepping once and clearing the log:
// what is counted later comes from the test body alone.
class HostileRectanglesTest : public BatchFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        BatchFixture::SetUp();
        startRuntime(GetParam());
        harness->run(R"(
            var canvas = ostrel_native.createCanvas(false); canvas.width = 16; canvas.height = 16;
            var gl = canvas.getContext('webgl');
            var canvas2d = ostrel_native.createCanvas(false); canvas2d.width = 16; canvas2d.height = 16;
            var ctx = canvas2d.getContext('2d');
            function zeros(a) { for (var i = 0; i < a.length; ++i) if (a[i] !== 0) return false; return true; }
        )");
        harness->step();
        harness->clearLog();
    }
};

TEST_P(HostileRectanglesTest, PixelRectanglesAtTheLimitsAreCutOrRefused)
{
    // The read targets start as 7s, so zeros in them show that the read wrote there rather than
    // skipped it. Only the first copyTexSubImage2D has a destination outside the 4 x 4 level; the
    // second has just its source outside, which is allowed, hence one error and not two.
    harness->run(R"(
        var texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(64));
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 2147483647, 2147483647, 2, 2, gl.RGBA, gl.UNSIGNED_BYTE,
                         new Uint8Array(16));
        gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 2147483647, 0, 0, 0, 2, 2);
        gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2147483647, 2147483647, 4, 4, 0);
        gl.copyTexSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 2147483647, 0, 4, 4);
        var screen = new Uint8Array(64).fill(7), level = new Uint8Array(64).fill(7);
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.readPixels(2147483647, 0, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, screen);
        var framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        gl.readPixels(0, 2147483647, 4, 4, gl.RGBA, gl.UNSIGNED_BYTE, level);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        ctx.fillStyle = "#00ff00";
        ctx.fillRect(0, 0, 16, 16);
        var image = ctx.getImageData(2147483647, 0, 4, 4);
        var corner = ctx.getImageData(-2, -2, 4, 4);
        ctx.putImageData(corner, 0, 0, 2147483647, 2147483647, 4, 4);
        ctx.putImageData(corner, 2147483647, 2147483647);
        var after = ctx.getImageData(0, 0, 1, 1);
    )");
    harness->step();
    EXPECT_EQ(harness->countLogLines("WebGL.texSubImage2D: Error(GL_INVALID_VALUE)"), 1u);
    EXPECT_EQ(harness->countLogLines("WebGL.copyTexSubImage2D: Error(GL_INVALID_VALUE)"), 1u);
    EXPECT_TRUE(harness->boolean("zeros(screen)"));
    EXPECT_TRUE(harness->boolean("zeros(level)"));
    EXPECT_TRUE(harness->boolean("zeros(image.data)"));
    // The canvas corner fills the last two rows and columns of the rectangle at (-2, -2).
    EXPECT_EQ(harness->json("Array.prototype.slice.call(corner.data, 40, 44)"), "[0,255,0,255]");
    // Row 0 lies above the canvas. The green pixel checked before it is at row 2, column 2 of a
    // 4-wide image, so its bytes start at (2 * 4 + 2) * 4 = 40.
    EXPECT_EQ(harness->json("Array.prototype.slice.call(corner.data, 0, 4)"), "[0,0,0,0]");
    // Pixel 0 of corner is transparent, so a put that landed at the origin would show here in
    // place of the green.
    EXPECT_EQ(harness->json("Array.prototype.slice.call(after.data)"), "[0,255,0,255]");
}

TEST_P(HostileRectanglesTest, DrawsPastTheirBuffersAreRefused)
{
    // The 16-byte buffer holds two vertices of two floats. Index 9 is past them, offset 64 is past
    // the 6 bytes of indices, and offset 1 is not a multiple of the 2-byte index size: three
    // drawElements refusals, while UNSIGNED_INT is refused for its type.
    harness->run(R"(
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(4), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 2000000);
        gl.drawArrays(gl.TRIANGLES, 1e9, 3);
        var indices = gl.createBuffer();
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
        gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 9]), gl.STATIC_DRAW);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 64);
        gl.drawElements(gl.TRIANGLES, 1, gl.UNSIGNED_SHORT, 1);
        gl.drawElements(gl.TRIANGLES, 1, gl.UNSIGNED_INT, 0);
        var error = gl.getError();
    )");
    harness->step();
    EXPECT_EQ(harness->countLogLines("WebGL.drawArrays: Error(GL_INVALID_OPERATION)"), 2u);
    EXPECT_EQ(harness->countLogLines("WebGL.drawElements: Error(GL_INVALID_OPERATION)"), 3u);
    EXPECT_EQ(harness->countLogLines("WebGL.drawElements: Error(GL_INVALID_ENUM)"), 1u);
    // GL keeps the first error until it is read, so the later GL_INVALID_ENUM does not replace it.
    EXPECT_EQ(harness->number("error"), GL_INVALID_OPERATION);
}

// Bool() yields false and true, which run as Direct and Batched.
INSTANTIATE_TEST_SUITE_P(ScriptAndBatch, HostileRectanglesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Batched" : "Direct"; });

} // namespace
