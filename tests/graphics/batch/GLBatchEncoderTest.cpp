// The batch encoder of the start-up scripts in a running runtime: what the
// stream carries for script calls, when it is flushed, the placeholders and
// uniform locations script gets, and uploads bound without a flush.

#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/ScriptEngine.h"
#include "tests/graphics/batch/BatchFixture.h"

#include <gtest/gtest.h>

class GLBatchEncoderTest : public BatchFixture {
protected:
    void SetUp() override
    {
        BatchFixture::SetUp();
        startRuntime(true);
        // Every flush the encoder sends is kept as the words it held.
        harness->run(R"(
            var flushes = [], poolRequests = 0;
            var batchProto = ostrel_native.GLBatch.prototype;
            var sendFlush = batchProto.nativeFlushCmd, askPool = batchProto.nativeCreateBatchObj;
            batchProto.nativeFlushCmd = function (buffer, count) {
                if (count > 0)
                    flushes.push(Array.prototype.slice.call(new Uint32Array(buffer, 0, count)));
                return sendFlush.call(this, buffer, count);
            };
            batchProto.nativeCreateBatchObj = function (n) { poolRequests++; return askPool.call(this, n); };
            function bits(x) { return new Uint32Array(new Float32Array([x]).buffer)[0]; }
            var canvas = ostrel_native.createCanvas(false); canvas.width = 16; canvas.height = 16;
            var gl = canvas.getContext('webgl');
            var canvas2d = ostrel_native.createCanvas(false); canvas2d.width = 16; canvas2d.height = 16;
            var ctx = canvas2d.getContext('2d');
        )");
        harness->step();
        harness->run("flushes = [];");
    }
};

TEST_F(GLBatchEncoderTest, AClearOnlyFrameSendsOneSelectAndTheClear)
{
    EXPECT_GT(harness->number("gl.nid"), 0);
    EXPECT_GT(harness->number("ctx.nid"), 0);
    EXPECT_NE(harness->number("gl.nid"), harness->number("ctx.nid"));
    harness->run("requestAnimationFrame(function () { gl.clear(gl.COLOR_BUFFER_BIT); });");
    harness->step();
    EXPECT_EQ(harness->json("flushes"), "[[4001," + std::to_string(int(harness->number("gl.nid"))) + ",12,16384]]");
    // A frame with nothing queued sends nothing.
    harness->run("flushes = [];");
    harness->step();
    EXPECT_EQ(harness->json("flushes"), "[]");
}

// 79995 words queued leave 5 free: a 6-word command flushes first and starts the next flush
// with no select, running on the context selected last.
TEST_F(GLBatchEncoderTest, ACommandThatDoesNotFitFlushesFirst)
{
    struct Case {
        const char* call;
        int id;
    };
    const Case cases[] = {
        {"gl.uniform4f(null, 1, 2, 3, 4)", 71},
        {"gl.vertexAttrib4f(1, 1, 2, 3, 4)", 86},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        harness->clearLog();
        harness->run(std::string("flushes = []; gl.blendFunc(1, 0);"
                                 "for (var i = 0; i < 39995; i++) gl.clear(0);")
                     + c.call + "; gl.clear(gl.COLOR_BUFFER_BIT);");
        ASSERT_EQ(harness->number("flushes.length"), 1);
        EXPECT_EQ(harness->number("flushes[0].length"), 79995);
        harness->step();
        ASSERT_EQ(harness->number("flushes.length"), 2);
        EXPECT_EQ(harness->json("flushes[1].slice(0, 2)"),
                  "[" + std::to_string(c.id) + "," + (c.id == 71 ? "4294967295" : "1") + "]");
        EXPECT_EQ(harness->json("flushes[1].slice(6)"),
                  "[4001," + std::to_string(int(harness->number("gl.nid"))) + ",12,16384]");
        EXPECT_EQ(harness->countLogLines("glbatch"), 0u);
    }
}

TEST_F(GLBatchEncoderTest, PlaceholdersComeFromPoolsOfFifty)
{
    harness->run("var made = []; for (var i = 0; i < 50; i++) made.push(gl.createTexture());");
    EXPECT_EQ(harness->number("poolRequests"), 1);
    harness->run("made.push(gl.createTexture());");
    EXPECT_EQ(harness->number("poolRequests"), 2) << "the 51st create asks for a second pool";
    EXPECT_TRUE(harness->boolean("made[0].batchObject instanceof ostrel_native.BatchObject"));
    EXPECT_TRUE(harness->boolean("made[0].batchId !== made[1].batchId"));
    harness->step();
    EXPECT_FALSE(harness->boolean("gl.isProgram(made[0])")) << "a texture placeholder is no program";
    harness->run("gl.bindTexture(gl.TEXTURE_2D, made[50]);");
    EXPECT_TRUE(harness->boolean("gl.isTexture(made[50])"));
    EXPECT_FALSE(harness->boolean("gl.isTexture(null)"));
}

TEST_F(GLBatchEncoderTest, ProgramsLocationsAndUniformsTravelAsTheStreamSays)
{
    harness->run(R"(
        var program = gl.createProgram();
        var vs = gl.createShader(gl.VERTEX_SHADER), fs = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(vs, 'attribute vec4 p; uniform vec4 tint; void main() { gl_Position = p * tint; }');
        gl.shaderSource(fs, 'void main() { gl_FragColor = vec4(1.0); }');
        gl.compileShader(vs); gl.compileShader(fs);
        gl.attachShader(program, vs); gl.attachShader(program, fs); gl.linkProgram(program);
        var linked = gl.getProgramParameter(program, gl.LINK_STATUS);
        var tint = gl.getUniformLocation(program, 'tint');
        var missing = gl.getUniformLocation(program, 'missing');
        flushes = [];
        gl.useProgram(program);
        gl.uniform4f(tint, 1, 0.5, 0.25, 1);
        gl.uniform4fv(tint, [1, 2]);
        gl.useProgram(null);
    )");
    EXPECT_EQ(harness->number("linked"), 1);
    EXPECT_EQ(harness->json("tint"), R"({"id":0})");
    EXPECT_EQ(harness->string("String(missing)"), "null");
    EXPECT_EQ(harness->string("String(gl.getProgramParameter(null, gl.LINK_STATUS))"), "null");
    harness->step();
    EXPECT_EQ(harness->json("flushes"),
              "[[4001," + std::to_string(int(harness->number("gl.nid"))) + ",78,"
                  + std::to_string(int(harness->number("program.batchId")))
                  + ",71,0,1065353216,1056964608,1048576000,1065353216,78,0]]")
        << "a short uniform vector sends nothing; useProgram(null) sends batch id 0";
}

// Engines that batch several textures give a whole sampler array in one call; every element
// must reach GL, not only the first vector the stream has room for.
TEST_F(GLBatchEncoderTest, AUniformArrayOfMoreThanOneVectorSetsEveryElement)
{
    harness->run(R"(
        var program = gl.createProgram();
        var vs = gl.createShader(gl.VERTEX_SHADER), fs = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(vs, 'attribute vec4 p; void main() { gl_Position = p; }');
        gl.shaderSource(fs, 'precision mediump float; uniform sampler2D s[3];'
            + 'void main() { gl_FragColor = texture2D(s[0], vec2(0.0)) + texture2D(s[1], vec2(0.0))'
            + ' + texture2D(s[2], vec2(0.0)); }');
        gl.compileShader(vs); gl.compileShader(fs);
        gl.attachShader(program, vs); gl.attachShader(program, fs);
        gl.bindAttribLocation(program, 0, 'p'); gl.linkProgram(program);
        gl.useProgram(program);
        gl.uniform1iv(gl.getUniformLocation(program, 's'), new Int32Array([4, 5, 6]));
        // Red, green and blue on units 4, 5 and 6: all three sampled add up to white.
        [[255, 0, 0], [0, 255, 0], [0, 0, 255]].forEach(function (rgb, i) {
            gl.activeTexture(gl.TEXTURE4 + i);
            gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                new Uint8Array([rgb[0], rgb[1], rgb[2], 255]));
        });
        var quad = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, quad);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        var pixel = new Uint8Array(4);
        gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        var units = Array.prototype.slice.call(pixel);
    )");
    EXPECT_EQ(harness->json("units"), "[255,255,255,255]");
}

TEST_F(GLBatchEncoderTest, UploadsFlushOnlyWhenTheQueueCouldSeeThem)
{
    harness->run(R"(
        var b = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(4), gl.STATIC_DRAW);
        var afterFirst = flushes.length;
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(6), gl.STATIC_DRAW);
        var afterSecond = flushes.length;
        gl.drawArrays(gl.POINTS, 0, 0);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, new Float32Array(1));
        var afterDraw = flushes.length;
    )");
    EXPECT_EQ(harness->number("afterFirst"), 1) << "createBuffer then bufferData flushes";
    EXPECT_EQ(harness->number("afterSecond"), 1) << "a second bufferData binds without flushing";
    EXPECT_EQ(harness->number("afterDraw"), 2) << "a queued draw could still read the old contents";
    EXPECT_EQ(harness->number("gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE)"), 24);
}

// Each context's buffer binding is its own: an upload for one context never binds the buffer
// another context's stream bound last.
TEST_F(GLBatchEncoderTest, TwoWebGLContextsEachFillTheirOwnBuffer)
{
    harness->run(R"(
        var other = ostrel_native.createCanvas(false); other.width = 8; other.height = 8;
        var gl2 = other.getContext('webgl');
        var b1 = gl.createBuffer(), b2 = gl2.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, b1); gl.bufferData(gl.ARRAY_BUFFER, 4, gl.STATIC_DRAW);
        gl2.bindBuffer(gl.ARRAY_BUFFER, b2); gl2.bufferData(gl.ARRAY_BUFFER, 4, gl.STATIC_DRAW);
    )");
    harness->step();
    harness->run(R"(
        gl.bindBuffer(gl.ARRAY_BUFFER, b1);
        gl2.bindBuffer(gl.ARRAY_BUFFER, b2);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(4), gl.STATIC_DRAW);
        gl2.bufferData(gl.ARRAY_BUFFER, new Float32Array(8), gl.STATIC_DRAW);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, new Float32Array(1));
    )");
    EXPECT_EQ(harness->number("gl.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE)"), 16);
    EXPECT_EQ(harness->number("gl2.getBufferParameter(gl.ARRAY_BUFFER, gl.BUFFER_SIZE)"), 32);
    EXPECT_EQ(harness->countLogLines("glbatch"), 0u);
}

TEST_F(GLBatchEncoderTest, TextsAreUtf8UpToTheirFirstNul)
{
    const std::string nid = std::to_string(int(harness->number("ctx.nid")));
    struct Case {
        const char* text;
        const char* words;
    };
    // Little-endian words, padded with NULs: "ab"; "abcd" then a word of NUL; U+0000 first: one
    // word; a lone surrogate as U+FFFD.
    const Case cases[] = {
        {"'\\u0000abc'", "0"},          {"'ab'", "25185"},
        {"'abcd'", "1684234849,0"},     {"'\\u00e9\\ud83d\\ude00'", "2683349443,32920"},
        {"'\\ud800x'", "2025701359,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        harness->run(std::string("flushes = []; ctx.fillText(") + c.text + ", 1, 2); ostrel_native.onTick(0);");
        EXPECT_EQ(harness->json("flushes"), "[[4001," + nid + ",3039,1065353216,1073741824," + c.words + "]]");
    }
}

// An object queued words name stays until the flush that runs them, however soon script
// dropped it and the collector ran: the calls a page's timer or load event queued wait for the
// next frame, and an object collected in between would lose them, or leave a context's id to
// a later context.
TEST_F(GLBatchEncoderTest, ObjectsNamedByQueuedWordsOutliveScriptsLastReference)
{
    struct Case {
        const char* name;
        const char* make;
        const char* queueAndDrop;
    };
    const Case cases[] = {
        {"a 2D context",
         "var c = ostrel_native.createCanvas(false); c.width = 8; c.height = 8; var x = c.getContext('2d');",
         "x.fillStyle = '#ff0000'; x.fillRect(0, 0, 8, 8); x = null; c = null;"},
        {"a texture's placeholder", "var t = gl.createTexture();",
         "gl.bindTexture(gl.TEXTURE_2D, t); gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);"
         "gl.bindTexture(gl.TEXTURE_2D, null); t = null;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness->clearLog();
        harness->run(c.make);
        // Past the frames a value handed to script is kept for.
        for (int frame = 0; frame < 6; ++frame) {
            harness->step();
            ostrel::advanceScriptTick();
        }
        harness->run(std::string("flushes = [];") + c.queueAndDrop);
        harness->engine().garbageCollect();
        ostrel::drainFinalizedObjects();
        harness->step();
        EXPECT_EQ(harness->countLogLines("glbatch"), 0u);
        EXPECT_EQ(harness->json("flushes.length"), "1");
    }
}

// A binding getParameter answers is the very object script made and bound, as without batching:
// engines compare it with their own objects to skip a bind (three.js, pixi.js), also once the
// object was made some frames before and its create ran in an earlier flush.
TEST_F(GLBatchEncoderTest, ABindingAskedIsTheObjectScriptBound)
{
    struct Case {
        const char* name;
        const char* make;
        const char* bind;
        const char* parameter;
    };
    const Case cases[] = {
        {"texture", "gl.createTexture()", "gl.bindTexture(gl.TEXTURE_2D, o)", "gl.TEXTURE_BINDING_2D"},
        {"cube map", "gl.createTexture()", "gl.bindTexture(gl.TEXTURE_CUBE_MAP, o)", "gl.TEXTURE_BINDING_CUBE_MAP"},
        {"array buffer", "gl.createBuffer()", "gl.bindBuffer(gl.ARRAY_BUFFER, o)", "gl.ARRAY_BUFFER_BINDING"},
        {"element buffer", "gl.createBuffer()", "gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, o)",
         "gl.ELEMENT_ARRAY_BUFFER_BINDING"},
        {"framebuffer", "gl.createFramebuffer()", "gl.bindFramebuffer(gl.FRAMEBUFFER, o)", "gl.FRAMEBUFFER_BINDING"},
        {"renderbuffer", "gl.createRenderbuffer()", "gl.bindRenderbuffer(gl.RENDERBUFFER, o)",
         "gl.RENDERBUFFER_BINDING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked in the frame the object is made, and again frames after its create ran.
        harness->run(std::string("var o = ") + c.make + "; " + c.bind + "; var asked = gl.getParameter(" + c.parameter
                     + ") === o;");
        EXPECT_EQ(harness->json("asked"), "true");
        for (int frame = 0; frame < 3; ++frame)
            harness->step();
        harness->run(std::string("var others = [];"
                                 "for (var k = 0; k < 20; ++k) others.push(")
                     + c.make + "); " + c.bind + "; var later = gl.getParameter(" + c.parameter + ") === o;");
        EXPECT_EQ(harness->json("later"), "true");
        harness->run(std::string(c.bind).replace(std::string(c.bind).find(", o)"), 4, ", null)") + ";");
        harness->step();
    }
}
