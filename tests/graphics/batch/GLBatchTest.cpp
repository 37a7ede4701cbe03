// The batch decoder fed hand-built words from script, and the script classes
// GLBatch and BatchObject: word counts, the checks that keep a command within
// the flushed words, the lost-context and placeholder messages, and the calls
// that answer at once.

#include "runtime/graphics/batch/GLBatch.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/batch/GLBatchCommands.h"
#include "tests/graphics/batch/BatchFixture.h"
#include "tests/graphics/gl/GlCallLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::uint32_t word(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The words of a text as the stream carries it: UTF-8, a NUL, padded to whole words.
std::vector<std::uint32_t> textWords(const std::string& text)
{
    std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(words.data()));
    return words;
}

std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::size_t count(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

} // namespace

class GLBatchTest : public BatchFixture {
protected:
    void SetUp() override
    {
        BatchFixture::SetUp();
        startRuntime(false);
        harness->run(R"(
            var canvas = ostrel_native.createCanvas(false); canvas.width = 16; canvas.height = 16;
            var gl = canvas.getContext('webgl');
            var canvas2d = ostrel_native.createCanvas(false); canvas2d.width = 16; canvas2d.height = 16;
            var ctx = canvas2d.getContext('2d');
            var batch = new ostrel_native.GLBatch();
            var glId = batch.getContextBatchId(gl);
            var ctxId = batch.getContextBatchId(ctx);
            var pool = batch.nativeCreateBatchObj(50);
            function flush(words, count) {
                batch.nativeFlushCmd(new Uint32Array(words), count === undefined ? words.length : count);
            }
            function placeholder(i) { return pool[2 * i]; }
            function id(i) { return pool[2 * i + 1]; }
        )");
        glId = static_cast<std::uint32_t>(harness->number("glId"));
        ctxId = static_cast<std::uint32_t>(harness->number("ctxId"));
    }

    static constexpr long kAllWords = -1000;
    void flush(const std::vector<std::uint32_t>& words, long count = kAllWords)
    {
        std::string list;
        for (std::uint32_t w : words)
            list += (list.empty() ? "" : ",") + std::to_string(w);
        harness->run("flush([" + list + "]" + (count != kAllWords ? ", " + std::to_string(count) : std::string())
                     + ");");
    }
    std::uint32_t placeholderId(int i)
    {
        return static_cast<std::uint32_t>(harness->number("id(" + std::to_string(i) + ")"));
    }

    std::uint32_t glId = 0;
    std::uint32_t ctxId = 0;
};

TEST_F(GLBatchTest, ClassesRegisterWithTheirFunctionsAndIds)
{
    EXPECT_NE(glId, 0u);
    EXPECT_NE(ctxId, 0u);
    EXPECT_NE(glId, ctxId);
    EXPECT_EQ(harness->number("batch.getContextBatchId(gl)"), glId) << "one registration per context";
    EXPECT_EQ(harness->json("Object.getOwnPropertyNames(Object.getPrototypeOf(batch)).sort()"),
              R"(["bindBuffer","fits","getActiveAttrib","getActiveUniform","getAttachedShaders","getAttribLocation",)"
              R"("getContextBatchId","getProgramInfoLog","getProgramParameter","getShaderInfoLog",)"
              R"("getShaderParameter","getShaderSource","getUniform","getUniformLocation","isBuffer","isFramebuffer",)"
              R"("isProgram","isRenderbuffer","isShader","isTexture","makeRoomToDraw","nativeCreateBatchObj",)"
              R"("nativeFlushCmd","placeholderOf","shaderSource"])");
    EXPECT_EQ(harness->json("[pool.length, typeof id(0), placeholder(0) instanceof ostrel_native.BatchObject]"),
              "[100,\"number\",true]");
    EXPECT_TRUE(harness->boolean("(function () { try { new ostrel_native.BatchObject(); } catch (e) {"
                                 " return String(e).indexOf('TypeError') >= 0; } return false; })()"));
    EXPECT_EQ(harness->string("String(ostrel_native.GLBatch.prototype.getContextBatchId.call({}, gl))"), "undefined");
    EXPECT_EQ(harness->number("batch.nativeCreateBatchObj(-4).length"), 0);
    EXPECT_EQ(harness->number("batch.nativeCreateBatchObj(1e9).length"), 2000) << "capped at 1000 a call";
    harness->clearLog();
    EXPECT_EQ(harness->string("String(batch.getContextBatchId({}))"), "undefined");
    EXPECT_EQ(harness->countLogLines("glbatch: getContextBatchId takes a 2D or WebGL context"), 1u);
}

// Each defined id with all-zero arguments, followed by a clear: the clear runs only when the
// decoder stepped over exactly the command's words.
TEST_F(GLBatchTest, EveryCommandTakesItsWordCount)
{
    // Zero arguments would make deletes and binds name batch id 0; the words are what matter.
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 1; id <= 98; ++id)
        ids.push_back(id);
    for (std::uint32_t id = 3001; id <= 3042; ++id)
        ids.push_back(id);
    for (std::uint32_t id = 4002; id <= 4005; ++id)
        ids.push_back(id);
    const std::vector<std::uint32_t> undefinedIds = {37, 38, 3008, 3016, 3021, 3023, 3026, 3040};
    // nativeDrawImage with argc 0 skips 2 words; a string of no bytes is one word.
    for (std::uint32_t id : ids) {
        bool undefinedId = std::find(undefinedIds.begin(), undefinedIds.end(), id) != undefinedIds.end();
        std::uint32_t words = glbatch::fixedWords(id);
        ASSERT_EQ(words == 0, undefinedId) << id;
        if (undefinedId)
            continue;
        SCOPED_TRACE(id);
        bool is2D = id >= 3001 && id <= 3042;
        std::vector<std::uint32_t> command = {4001, is2D ? ctxId : glId, id};
        command.resize(command.size() + words - 1, 0);
        if (glbatch::hasString(id))
            command.push_back(0);
        // Keep the canvas size: 4004 and 4005 set the WebGL canvas, 3041 and 3042 the 2D one.
        if (id == 4004 || id == 4005 || id == 3041 || id == 3042)
            command.back() = 16;
        command = command + std::vector<std::uint32_t> {4001, glId, 12, GL_COLOR_BUFFER_BIT};
        GlCallLog log;
        harness->clearLog();
        flush(command);
        EXPECT_EQ(count(log.calls(), "glClear 16384"), 1u);
        // Zero batch ids make some commands skip with a placeholder message; nothing else.
        EXPECT_EQ(harness->countLogLines("glbatch"), harness->countLogLines("glbatch: batch object is lost"));
    }
}

TEST_F(GLBatchTest, AnUndefinedIdDropsOnlyTheRestOfItsFlush)
{
    // The message is a debug line.
    setLogLevel(0);
    struct Restore {
        ~Restore() { setLogLevel(static_cast<std::int32_t>(LogLevel::Warning)); }
    } restore;
    GlCallLog log;
    harness->clearLog();
    flush({4001, glId, 12, GL_COLOR_BUFFER_BIT, 37, 12, GL_DEPTH_BUFFER_BIT});
    EXPECT_EQ(count(log.calls(), "glClear 16384"), 1u);
    EXPECT_EQ(count(log.calls(), "glClear 256"), 0u);
    EXPECT_EQ(harness->countLogLines("glbatch unknown command: 37"), 1u);
    // The next flush runs, on the context selected before.
    flush({12, GL_DEPTH_BUFFER_BIT});
    EXPECT_EQ(count(log.calls(), "glClear 256"), 1u);
}

TEST_F(GLBatchTest, CommandsMustLieWithinTheCount)
{
    const std::uint32_t program = placeholderId(0);
    flush({4001, glId, 92, program});
    ASSERT_TRUE(harness->boolean("batch.isProgram(placeholder(0))"));

    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        long count;
        const char* log;
    };
    const Case cases[] = {
        {"fixed words past the count", {4001, glId, 71, 0, word(1), word(2), word(3)}, kAllWords, "runs past"},
        {"the count cuts a command", {4001, glId, 13, 0, 0, 0, 0, 12, GL_COLOR_BUFFER_BIT}, 8, "runs past"},
        {"drawImage argc past the count", {4001, ctxId, 3027, 0xFFFFFFFF, 1, 0, 0}, kAllWords, "runs past"},
        {"a string without its NUL", {4001, glId, 98, program, 0, 0x64636261}, kAllWords, "runs past"},
        {"a NUL only after the count", {4001, glId, 98, program, 0, 0x64636261, 0}, 6, "runs past"},
        {"a negative count", {4001, glId, 12, GL_COLOR_BUFFER_BIT}, -3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlCallLog log;
        harness->clearLog();
        flush(c.words, c.count);
        EXPECT_EQ(count(log.calls(), "glClear 16384"), 0u);
        if (c.log) {
            EXPECT_EQ(harness->countLogLines(c.log), 1u);
        }
    }
    // A count above the buffer's words is clamped to them: the command before the end runs.
    GlCallLog log;
    flush({4001, glId, 12, GL_COLOR_BUFFER_BIT}, 1000000);
    EXPECT_EQ(count(log.calls(), "glClear 16384"), 1u);
}

TEST_F(GLBatchTest, StringsTakeTheirWordsAndReachTheProgram)
{
    harness->run(R"(
        flush([4001, glId, 92, id(0), 94, id(1), gl.VERTEX_SHADER, 94, id(2), gl.FRAGMENT_SHADER]);
        batch.shaderSource(placeholder(1), 'attribute vec4 abcd; attribute vec4 abc;'
            + ' void main() { gl_Position = abcd + abc; }');
        batch.shaderSource(placeholder(2), 'void main() { gl_FragColor = vec4(1.0); }');
        flush([17, id(1), 17, id(2), 2, id(0), id(1), 2, id(0), id(2)]);
    )");
    const std::uint32_t program = placeholderId(0);
    GlCallLog log;
    // "abcd" takes two words (the NUL gets a word of its own); "abc" takes one.
    flush(std::vector<std::uint32_t> {4001, glId, 98, program, 3} + textWords("abcd")
          + std::vector<std::uint32_t> {98, program, 5} + textWords("abc")
          + std::vector<std::uint32_t> {45, program, 12, GL_COLOR_BUFFER_BIT});
    EXPECT_EQ(count(log.calls(), "glClear 16384"), 1u);
    EXPECT_EQ(harness->number("batch.getAttribLocation(placeholder(0), 'abcd')"), 3);
    EXPECT_EQ(harness->number("batch.getAttribLocation(placeholder(0), 'abc')"), 5);
}

TEST_F(GLBatchTest, LostContextsAndPlaceholdersAreLogged)
{
    const std::uint32_t program = placeholderId(0);
    const std::uint32_t unbound = placeholderId(1);
    const std::uint32_t buffer = placeholderId(2);
    flush({4001, glId, 92, program, 90, buffer});
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        const char* log;
        bool clears;
    };
    // A batch that never selected a context drops a flush that does not start with a select;
    // an empty flush is no failure.
    GlCallLog freshLog;
    harness->clearLog();
    // A context belongs to one batch at a time, so the fresh one gets a canvas of its own.
    harness->run("var fresh = new ostrel_native.GLBatch();"
                 "fresh.getContextBatchId(ostrel_native.createCanvas(false).getContext('webgl'));"
                 "fresh.nativeFlushCmd(new Uint32Array(0), 0);"
                 "fresh.nativeFlushCmd(new Uint32Array([12, gl.COLOR_BUFFER_BIT]), 2);");
    EXPECT_EQ(count(freshLog.calls(), "glClear 16384"), 0u);
    EXPECT_EQ(harness->countLogLines("glbatch"), 1u);
    EXPECT_EQ(harness->countLogLines("glbatch: gl context is lost"), 1u);

    const Case cases[] = {
        {"an unregistered context", {4001, 999, 12, GL_COLOR_BUFFER_BIT}, "glbatch: gl context is lost", false},
        {"a WebGL command on a 2D context",
         {4001, ctxId, 12, GL_COLOR_BUFFER_BIT},
         "glbatch: gl context is lost",
         false},
        {"a 2D command on a WebGL context",
         {4001, glId, 3006, 12, GL_COLOR_BUFFER_BIT},
         "glbatch: gl context is lost",
         false},
        {"an unregistered placeholder",
         {4001, glId, 98, 4000000, 0, 0, 12, GL_COLOR_BUFFER_BIT},
         "glbatch: batch object is lost",
         true},
        {"an unbound placeholder",
         {4001, glId, 98, unbound, 0, 0, 12, GL_COLOR_BUFFER_BIT},
         "glbatch: webgl object is lost",
         true},
        {"a placeholder of another kind",
         {4001, glId, 45, buffer, 12, GL_COLOR_BUFFER_BIT},
         "glbatch: webgl object is lost",
         true},
        {"a create on a lost placeholder",
         {4001, glId, 95, 4000000, 12, GL_COLOR_BUFFER_BIT},
         "glbatch: batch object is lost",
         true},
        {"useProgram of batch id 0", {4001, glId, 78, 0, 12, GL_COLOR_BUFFER_BIT}, nullptr, true},
        {"useProgram of another kind", {4001, glId, 78, buffer, 12, GL_COLOR_BUFFER_BIT}, nullptr, true},
        {"a delete of anything",
         {4001, glId, 21, unbound, 21, 4000000, 23, buffer, 12, GL_COLOR_BUFFER_BIT},
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlCallLog log;
        harness->clearLog();
        flush(c.words);
        EXPECT_EQ(count(log.calls(), "glClear 16384"), c.clears ? 1u : 0u);
        if (c.log) {
            EXPECT_EQ(harness->countLogLines(c.log), 1u);
        } else {
            EXPECT_EQ(harness->countLogLines("glbatch"), 0u);
        }
    }
    // useProgram with batch id 0 left no program in use.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(GLBatchTest, SynchronousCallsAnswerOnTheCurrentContext)
{
    harness->run(R"(
        var program = placeholder(0), buffer = placeholder(1), vs = placeholder(2), fs = placeholder(3);
        flush([4001, glId, 92, id(0), 90, id(1), 94, id(2), gl.VERTEX_SHADER, 94, id(3), gl.FRAGMENT_SHADER]);
        batch.shaderSource(vs, 'attribute vec4 p; uniform vec4 tint; void main() { gl_Position = p * tint; }');
        batch.shaderSource(fs, 'void main() { gl_FragColor = vec4(1.0); }');
        flush([17, id(2), 17, id(3), 2, id(0), id(2), 2, id(0), id(3), 45, id(0)]);
    )");
    EXPECT_TRUE(harness->boolean("batch.isProgram(program)"));
    EXPECT_FALSE(harness->boolean("batch.isProgram(buffer)")) << "a buffer placeholder is no program";
    EXPECT_FALSE(harness->boolean("batch.isShader(program)"));
    EXPECT_FALSE(harness->boolean("batch.isProgram({batchObject: program})")) << "only the BatchObject counts";
    EXPECT_EQ(harness->number("batch.getShaderParameter(vs, gl.COMPILE_STATUS)"), 1);
    EXPECT_EQ(harness->number("batch.getProgramParameter(program, gl.LINK_STATUS)"), 1);
    EXPECT_EQ(harness->number("batch.getProgramParameter(buffer, gl.LINK_STATUS)"), -1);
    EXPECT_EQ(harness->number("batch.getUniformLocation(program, 'tint')"), 0);
    EXPECT_EQ(harness->number("batch.getUniformLocation(program, 'missing')"), -1);
    EXPECT_EQ(harness->number("batch.getAttribLocation(program, 'p')"), 0);
    EXPECT_EQ(harness->json("batch.getActiveUniform(program, 0)"), R"({"name":"tint","size":1,"type":35666})");
    EXPECT_EQ(harness->string("String(batch.getActiveAttrib(buffer, 0))"), "undefined");
    EXPECT_EQ(harness->string("batch.getShaderSource(vs)"), "");
    EXPECT_EQ(harness->string("String(batch.getUniform(program, 0))"), "undefined");

    // bindBuffer goes to the named context; an unknown id says the context is lost.
    harness->clearLog();
    harness->run("batch.bindBuffer(glId, gl.ARRAY_BUFFER, buffer);");
    EXPECT_TRUE(harness->boolean("batch.isBuffer(buffer)")) << "bound once, GL knows it";
    harness->run("batch.bindBuffer(12345, gl.ARRAY_BUFFER, buffer);");
    EXPECT_EQ(harness->countLogLines("get context failed: context lost"), 1u);

    // With a 2D context selected last, the synchronous calls answer nothing.
    harness->run("flush([4001, ctxId, 3006, 3007]);");
    EXPECT_EQ(harness->string("String(batch.isProgram(program))"), "undefined");
    EXPECT_EQ(harness->string("String(batch.getUniformLocation(program, 'tint'))"), "undefined");
}
