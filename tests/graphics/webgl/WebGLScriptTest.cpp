// WebGL from page script: getContext("webgl") on a canvas, the class's conventions
// (uniform locations + 1, NaN as 0, a foreign this answers undefined), the page
// layer's constants, attributes object and argument forms, and hostile calls
// that must log and leave the process standing.

#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/WebLibrary.h"
#include "tests/graphics/ScreenFixture.h"
#include "tests/graphics/gl/GlCallLog.h"
#include "tests/support/GoldenCases.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ostrel;

class WebGLScriptTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(64, 64);
        cache = std::make_unique<ImageCache>(root.get());
        test::RuntimeHarness::Options options;
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            web = std::make_unique<WebLibrary>(context);
            web->registerScript(registry);
            library->registerScript(registry);
            web->setCanvasContextFactory([this](HTMLCanvasElement& canvas, std::int32_t kind,
                                                std::int32_t attributes) -> ObjectRef<CanvasContext> {
                if (kind != ICanvasContext::KindWebGL)
                    return {};
                lastAttributes = attributes;
                WebGLEnvironment environment {root.get(), cache.get(), false};
                return WebGLRenderingContext::create(&canvas, attributes, environment);
            });
        };
        harness = std::make_unique<test::RuntimeHarness>(options);
        harness->start();
        harness->run("var canvas = ostrel_native.createCanvas(false); canvas.width = 16; canvas.height = 16;"
                     "var gl = canvas.getContext('webgl');");
        ASSERT_TRUE(harness->boolean("gl instanceof WebGLRenderingContext"));
        // This first context is shown on the screen, as the main canvas's is; every canvas draws
        // into a buffer of its own size.
        harness->run("gl.drawToDrawingBuffer();");
    }
    void TearDown() override
    {
        harness.reset();
        web.reset();
        cache.reset();
        ScreenFixture::TearDown();
    }

    std::unique_ptr<ImageCache> cache;
    std::unique_ptr<WebLibrary> web;
    std::unique_ptr<test::RuntimeHarness> harness;
    std::int32_t lastAttributes = -1;
};

TEST_F(WebGLScriptTest, ThePageLayerGivesConstantsAttributesAndOneContextPerCanvas)
{
    EXPECT_EQ(lastAttributes, 7);
    EXPECT_EQ(harness->number("gl.TEXTURE5"), 33989);
    EXPECT_EQ(harness->number("WebGLRenderingContext.prototype.TEXTURE5"), 33989);
    EXPECT_EQ(harness->number("gl.UNPACK_COLORSPACE_CONVERSION_WEBGL"), 37443);
    EXPECT_EQ(harness->number("gl.ZERO + gl.ACTIVE_ATTRIBUTES"), 35721);
    EXPECT_EQ(harness->number("gl.drawingBufferWidth"), 16);
    // The functions are the prototype's own, in table order.
    EXPECT_EQ(harness->string("Object.keys(WebGLRenderingContext.prototype).filter(function (k) {"
                              " return typeof WebGLRenderingContext.prototype[k] === 'function'; }).length"),
              "142");
    EXPECT_EQ(harness->string("Object.keys(WebGLRenderingContext.prototype).slice(0, 3).join()"),
              "drawToDrawingBuffer,activeTexture,attachShader");
    EXPECT_EQ(harness->string("String(canvas.getContext('webgl') === gl)"), "true");
    EXPECT_EQ(harness->string("String(canvas.getContext('2d'))"), "null");
    EXPECT_EQ(harness->string("(function () { try { new ostrel_native.WebGLRenderingContext(); } catch (e) {"
                              " return e.indexOf('TypeError') === 0; } return false; })()"),
              "true");

    harness->run("var other = ostrel_native.createCanvas(false);"
                 "var gl2 = other.getContext('experimental-webgl', {stencil: true, depth: false});"
                 "var attrs = gl2.getContextAttributes();");
    EXPECT_EQ(lastAttributes, 1 + 2 + 8);
    EXPECT_EQ(harness->json("[attrs.alpha, attrs.antialias, attrs.depth, attrs.stencil]"), "[true,true,false,true]");
}

TEST_F(WebGLScriptTest, LocationsTravelPlusOneAndNumbersNeverThrow)
{
    harness->run(R"(
        function shader(type, source) {
            var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
        }
        var program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER,
            'attribute vec4 p; uniform float first; void main() { gl_Position = p * first; }'));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }'));
        gl.linkProgram(program);
        gl.useProgram(program);
        var location = gl.getUniformLocation(program, 'first');
        var missing = gl.getUniformLocation(program, 'nothing');
        gl.uniform1f(location, 5);
        gl.uniform1f(null, 7);
        var afterNull = gl.getError();
        gl.uniform1f(location, NaN);
        var s = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(s, 'void main() {}');
    )");
    EXPECT_EQ(harness->number("location"), 1) << "GL's location 0, plus one";
    EXPECT_EQ(harness->string("String(missing)"), "null");
    EXPECT_EQ(harness->number("afterNull"), 0);
    EXPECT_EQ(harness->string("gl.getShaderSource(s)"), "");
    EXPECT_EQ(harness->number("gl.getProgramParameter(program, gl.LINK_STATUS)"), 1);
    EXPECT_EQ(harness->json("gl.getActiveUniform(program, 0)"), R"({"name":"first","size":1,"type":5126})");

    GLfloat value = -1;
    // The calls above left the context's own GL context current.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    glGetUniformfv(static_cast<GLuint>(program), 0, &value);
    EXPECT_FLOAT_EQ(value, 0) << "NaN arrives as 0";
}

// A page that binds its texture before every draw, as many engines do: only the binds that
// change the unit reach GL, and the unit ends up holding what the page bound last.
TEST_F(WebGLScriptTest, TextureBindsThatChangeNothingStayOutOfGL)
{
    harness->run("var a = gl.createTexture(); var b = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, a);");
    GlCallLog log;
    harness->run("for (var i = 0; i < 16; i++) gl.bindTexture(gl.TEXTURE_2D, i < 8 ? a : b);");
    int binds = 0;
    for (const std::string& call : log.calls())
        binds += call.rfind("glBindTexture ", 0) == 0;
    EXPECT_EQ(binds, 1);
    EXPECT_TRUE(harness->boolean("gl.getParameter(gl.TEXTURE_BINDING_2D) === b"));
}

TEST_F(WebGLScriptTest, AForeignThisAnswersUndefinedAndWrongArgumentCountsSaySo)
{
    // getError answers a number whenever it reaches GL. The prototype is an engine object with
    // private data of the engine's own, null stands for the global object, which carries the
    // engine; a canvas and a buffer are bound objects of other classes.
    harness->run("var buffer = gl.createBuffer();");
    for (const char* self : {"{}", "canvas", "WebGLRenderingContext.prototype", "buffer", "null", "5"}) {
        EXPECT_EQ(harness->string(std::string("String(WebGLRenderingContext.prototype.getError.call(") + self + "))"),
                  "undefined")
            << self;
    }
    EXPECT_EQ(harness->string("typeof gl.getError()"), "number");
    harness->clearLog();
    harness->run("gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE);"
                 "gl.texSubImage2D(1, 2, 3, 4, 5, 6, 7, 8);");
    EXPECT_EQ(harness->countLogLines("texImage2D numargs = 5"), 1u);
    EXPECT_EQ(harness->countLogLines("texSubImage2D numargs = 8"), 1u);
}

TEST_F(WebGLScriptTest, HostileCallsAreLoggedAndSurvived)
{
    harness->clearLog();
    harness->run(R"(
        gl.vertexAttribPointer(1e6, 4, gl.FLOAT, false, 0, 0);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_SHORT, 0);
        var four = new Uint8Array(4);
        gl.readPixels(0, 0, 1e5, 1e5, gl.RGBA, gl.UNSIGNED_BYTE, four);
        var texture = gl.createTexture();
        gl.bindBuffer(gl.ARRAY_BUFFER, texture);
        var bound = gl.getParameter(gl.ARRAY_BUFFER_BINDING);
        gl.bufferData(gl.ARRAY_BUFFER, -5, gl.STATIC_DRAW);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(15));
    )");
    EXPECT_EQ(harness->countLogLines("WebGL.drawArrays: Error(GL_INVALID_OPERATION)"), 1u);
    EXPECT_EQ(harness->countLogLines("WebGL.drawElements: Error(GL_INVALID_OPERATION)"), 1u);
    EXPECT_EQ(harness->countLogLines("WebGL.readPixels: Error(GL_INVALID_OPERATION): buffer size not enough"), 1u);
    EXPECT_EQ(harness->countLogLines("buffer size not big enough"), 1u);
    EXPECT_EQ(harness->string("String(bound)"), "null") << "a texture is no buffer";
    EXPECT_EQ(harness->json("Array.prototype.slice.call(four)"), "[0,0,0,0]");

    // With a buffer behind the attribute the same draw goes through.
    harness->clearLog();
    harness->run("var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b);"
                 "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(12), gl.STATIC_DRAW);"
                 "gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0); gl.drawArrays(gl.TRIANGLES, 0, 3);");
    EXPECT_EQ(harness->countLogLines("WebGL.drawArrays"), 0u);
}

// The browser-made WebGL pictures: each case's script draws into a canvas of its size in one
// frame (images come as data URLs and load a frame later), and the canvas is read back
// through its own context, rows turned top-first, and judged by the reference rule.
TEST_F(WebGLScriptTest, GoldenWebGLCasesMatchTheBrowser)
{
    harness->run(test::goldenAssetsScript());
    harness->run(test::readGoldenFile("cases/golden.js"));
    // The harness page has no DOM behind document.createElement; off-screen canvases are what
    // the cases make with it.
    harness->run("document.createElement = function (name) {"
                 " return String(name).toLowerCase() === 'canvas' ? ostrel_native.createCanvas(false) : null; };");

    int ran = 0;
    int withTwoD = 0;
    for (const test::GoldenCase& golden : test::goldenCases()) {
        if (!golden.webgl)
            continue;
        SCOPED_TRACE(golden.name);
        std::string source = test::readGoldenFile("cases/" + golden.name + ".js");
        // This runtime makes WebGL contexts only: a case that draws 2D canvases as sources runs
        // in the batch golden test and as a page in the player.
        if (source.find("getContext('2d')") != std::string::npos) {
            ++withTwoD;
            continue;
        }
        ++ran;
        harness->run(source);
        harness->run(
            "var finished = false, failure = '';"
            "var target = ostrel_native.createCanvas(false);"
            "target.width = "
            + std::to_string(golden.width) + "; target.height = " + std::to_string(golden.height)
            + ";"
              "Promise.resolve().then(function () { return draw(target, assets); })"
              ".then(function () { finished = true; }, function (e) { failure = String(e); finished = true; });");
        // Images decode on workers: on a loaded machine that takes time as well as frames.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!harness->boolean("finished") && std::chrono::steady_clock::now() < deadline) {
            harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(harness->boolean("finished"));
        EXPECT_EQ(harness->string("failure"), "");
        harness->run(
            "var pixels = new Uint8Array(" + std::to_string(golden.width * golden.height * 4)
            + ");"
              "var context = target.getContext('webgl');"
              "context.readPixels(0, 0, target.width, target.height, context.RGBA, context.UNSIGNED_BYTE, pixels);"
              "var pixelText = Array.prototype.join.call(pixels, ',');");
        std::string text = harness->string("pixelText");
        std::vector<std::uint8_t> bottomUp;
        bottomUp.reserve(std::size_t(golden.width) * golden.height * 4);
        std::istringstream in(text);
        for (std::string value; std::getline(in, value, ',');)
            bottomUp.push_back(static_cast<std::uint8_t>(std::stoi(value)));
        ASSERT_EQ(bottomUp.size(), std::size_t(golden.width) * golden.height * 4);
        platform::ScreenImage actual(golden.width, golden.height);
        std::size_t row = std::size_t(golden.width) * 4;
        for (int y = 0; y < golden.height; ++y)
            std::copy_n(bottomUp.data() + std::size_t(golden.height - 1 - y) * row, row,
                        actual.pixels().data() + std::size_t(y) * row);
        test::expectGoldenMatches(actual, golden);
    }
    EXPECT_EQ(ran, 8);
    EXPECT_EQ(withTwoD, 1);
}
