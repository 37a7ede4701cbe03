/*
 * Walks a flush of 32-bit words and replays each command on the WebGL or Canvas 2D context
 * selected at that point. The loop in run turns an id into a table row, measures the command,
 * finds its target context and calls the row's handler, in that order, because the handlers read
 * their words without bounds checks. The command table and the handler table are expanded from the
 * same list, so one row number serves both. A lost object costs just the command that names it,
 * while an unknown id, a command cut short or a missing context ends the pass with the earlier
 * commands already run. The selected context is kept in the batch, not in the decoder.
 */
#include "runtime/graphics/batch/GLBatchDecoder.h"

#include "runtime/core/ImageSystem.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/batch/BatchContextEntry.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <array>
#include <iterator>
#include <type_traits>

namespace ostrel {

namespace {

using K = BatchObject::Kind;
using D = GLBatchDecoder;

// The handlers, one per row of the list (rows that do the same share one); each reads its
// arguments from the command's words and runs it on the target the row names.
namespace handlers {

// WebGL commands: words after the id as the stream's table gives them.
void activeTexture(D& d)
{
    d.gl().activeTexture(d.u(1));
}
// Attach and detach need both objects bound; either lost skips the command.
template<void (WebGLRenderingContext::*Operation)(WebGLProgram*, WebGLShader*)>
void programShader(D& d)
{
    // The program is looked up first, so when it is lost the shader is not looked up and a single
    // error is logged.
    if (auto* program = d.bound<WebGLProgram>(d.u(1), K::Program)) {
        if (auto* shader = d.bound<WebGLShader>(d.u(2), K::Shader))
            (d.gl().*Operation)(program, shader);
    }
}
void attachShader(D& d)
{
    programShader<&WebGLRenderingContext::attachShader>(d);
}
void detachShader(D& d)
{
    programShader<&WebGLRenderingContext::detachShader>(d);
}
// Binds: batch id 0 binds null; a lost or wrong placeholder skips the command.
template<typename T, K Kind, void (WebGLRenderingContext::*Operation)(GLenum, T*)>
void bindObject(D& d)
{
    // boundOrNull answers null both for id 0 and for a lost object, so `ok` is what tells an
    // unbind from a failure. Without the test, a lost object would unbind whatever is bound now.
    bool ok = true;
    T* object = d.boundOrNull<T>(d.u(2), Kind, ok);
    if (ok)
        (d.gl().*Operation)(d.u(1), object);
}
void bindBuffer(D& d)
{
    // The type and the kind must name the same sort of object: the lookup filters by kind and then
    // casts to the type without a check.
    bindObject<WebGLBuffer, K::Buffer, &WebGLRenderingContext::bindBuffer>(d);
}
void bindFramebuffer(D& d)
{
    bindObject<WebGLFramebuffer, K::Framebuffer, &WebGLRenderingContext::bindFramebuffer>(d);
}
void bindRenderbuffer(D& d)
{
    bindObject<WebGLRenderbuffer, K::Renderbuffer, &WebGLRenderingContext::bindRenderbuffer>(d);
}
void bindTexture(D& d)
{
    bindObject<WebGLTexture, K::Texture, &WebGLRenderingContext::bindTexture>(d);
}
void blendColor(D& d)
{
    d.gl().blendColor(d.f(1), d.f(2), d.f(3), d.f(4));
}
void blendEquation(D& d)
{
    d.gl().blendEquation(d.u(1));
}
void blendEquationSeparate(D& d)
{
    d.gl().blendEquationSeparate(d.u(1), d.u(2));
}
void blendFunc(D& d)
{
    d.gl().blendFunc(d.u(1), d.u(2));
}
void blendFuncSeparate(D& d)
{
    d.gl().blendFuncSeparate(d.u(1), d.u(2), d.u(3), d.u(4));
}
void clear(D& d)
{
    d.gl().clear(d.u(1));
}
void clearColor(D& d)
{
    d.gl().clearColor(d.f(1), d.f(2), d.f(3), d.f(4));
}
void clearDepth(D& d)
{
    d.gl().clearDepth(d.f(1));
}
void clearStencil(D& d)
{
    d.gl().clearStencil(d.i(1));
}
void colorMask(D& d)
{
    // The whole word is tested here, so 256 counts as true; the flags read through lowByte see
    // just the low eight bits and take 256 as false.
    d.gl().colorMask(d.u(1) != 0, d.u(2) != 0, d.u(3) != 0, d.u(4) != 0);
}
void compileShader(D& d)
{
    if (auto* shader = d.bound<WebGLShader>(d.u(1), K::Shader))
        d.gl().compileShader(shader);
}
void copyTexImage2D(D& d)
{
    d.gl().copyTexImage2D(d.u(1), d.i(2), d.u(3), d.i(4), d.i(5), d.i(6), d.i(7), d.i(8));
}
void copyTexSubImage2D(D& d)
{
    d.gl().copyTexSubImage2D(d.u(1), d.i(2), d.i(3), d.i(4), d.i(5), d.i(6), d.i(7), d.i(8));
}
void cullFace(D& d)
{
    d.gl().cullFace(d.u(1));
}
// Deletes take what the placeholder holds, silently.
template<typename T, K Kind, void (WebGLRenderingContext::*Operation)(T*)>
void deleteObject(D& d)
{
    (d.gl().*Operation)(d.existing<T>(d.u(1), Kind));
}
void deleteBuffer(D& d)
{
    deleteObject<WebGLBuffer, K::Buffer, &WebGLRenderingContext::deleteBuffer>(d);
}
void deleteFramebuffer(D& d)
{
    deleteObject<WebGLFramebuffer, K::Framebuffer, &WebGLRenderingContext::deleteFramebuffer>(d);
}
void deleteProgram(D& d)
{
    deleteObject<WebGLProgram, K::Program, &WebGLRenderingContext::deleteProgram>(d);
}
void deleteRenderbuffer(D& d)
{
    deleteObject<WebGLRenderbuffer, K::Renderbuffer, &WebGLRenderingContext::deleteRenderbuffer>(d);
}
void deleteShader(D& d)
{
    deleteObject<WebGLShader, K::Shader, &WebGLRenderingContext::deleteShader>(d);
}
void deleteTexture(D& d)
{
    deleteObject<WebGLTexture, K::Texture, &WebGLRenderingContext::deleteTexture>(d);
}
void depthFunc(D& d)
{
    d.gl().depthFunc(d.u(1));
}
void depthMask(D& d)
{
    d.gl().depthMask(d.lowByte(1));
}
void depthRange(D& d)
{
    d.gl().depthRange(d.f(1), d.f(2));
}
void disable(D& d)
{
    d.gl().disable(d.u(1));
}
void disableVertexAttribArray(D& d)
{
    d.gl().disableVertexAttribArray(d.u(1));
}
// As from script: a draw is checked against the buffers it reads.
void drawArrays(D& d)
{
    // A refused draw is dropped without ending the pass, so the commands after it still run.
    if (d.gl().drawArraysAllowed(d.i(2), d.i(3)))
        d.gl().drawArrays(d.u(1), d.i(2), d.i(3));
}
void drawElements(D& d)
{
    // Word 4 is a byte offset into the bound index buffer, not a pointer. It is widened from
    // unsigned, so with a 64-bit GLintptr an offset of 0x80000000 stays positive.
    if (d.gl().drawElementsAllowed(d.i(2), d.u(3), static_cast<GLintptr>(d.u(4))))
        d.gl().drawElements(d.u(1), d.i(2), d.u(3), static_cast<GLintptr>(d.u(4)));
}
void enable(D& d)
{
    d.gl().enable(d.u(1));
}
void enableVertexAttribArray(D& d)
{
    d.gl().enableVertexAttribArray(d.u(1));
}
void framebufferRenderbuffer(D& d)
{
    if (auto* renderbuffer = d.bound<WebGLRenderbuffer>(d.u(4), K::Renderbuffer))
        d.gl().framebufferRenderbuffer(d.u(1), d.u(2), d.u(3), renderbuffer);
}
void framebufferTexture2D(D& d)
{
    if (auto* texture = d.bound<WebGLTexture>(d.u(4), K::Texture))
        d.gl().framebufferTexture2D(d.u(1), d.u(2), d.u(3), texture, d.i(5));
}
void frontFace(D& d)
{
    d.gl().frontFace(d.u(1));
}
void generateMipmap(D& d)
{
    d.gl().generateMipmap(d.u(1));
}
void hint(D& d)
{
    d.gl().hint(d.u(1), d.u(2));
}
void lineWidth(D& d)
{
    d.gl().lineWidth(d.f(1));
}
void linkProgram(D& d)
{
    if (auto* program = d.bound<WebGLProgram>(d.u(1), K::Program))
        d.gl().linkProgram(program);
}
void pixelStorei(D& d)
{
    d.gl().pixelStorei(d.u(1), d.i(2));
}
void polygonOffset(D& d)
{
    d.gl().polygonOffset(d.f(1), d.f(2));
}
void renderbufferStorage(D& d)
{
    d.gl().renderbufferStorage(d.u(1), d.u(2), d.i(3), d.i(4));
}
void sampleCoverage(D& d)
{
    d.gl().sampleCoverage(d.f(1), d.lowByte(2));
}
void scissor(D& d)
{
    d.gl().scissor(d.i(1), d.i(2), d.i(3), d.i(4));
}
void stencilFunc(D& d)
{
    d.gl().stencilFunc(d.u(1), d.i(2), d.u(3));
}
void stencilFuncSeparate(D& d)
{
    d.gl().stencilFuncSeparate(d.u(1), d.u(2), d.i(3), d.u(4));
}
void stencilMask(D& d)
{
    d.gl().stencilMask(d.u(1));
}
void stencilMaskSeparate(D& d)
{
    d.gl().stencilMaskSeparate(d.u(1), d.u(2));
}
void stencilOp(D& d)
{
    d.gl().stencilOp(d.u(1), d.u(2), d.u(3));
}
void stencilOpSeparate(D& d)
{
    d.gl().stencilOpSeparate(d.u(1), d.u(2), d.u(3), d.u(4));
}
void texParameterf(D& d)
{
    d.gl().texParameterf(d.u(1), d.u(2), d.f(3));
}
void texParameteri(D& d)
{
    d.gl().texParameteri(d.u(1), d.u(2), d.i(3));
}
// Words first to first + N - 1 as floats or as signed integers.
template<typename T, int N>
void readWords(const D& d, std::size_t first, T (&out)[N])
{
    for (int k = 0; k < N; ++k) {
        const std::size_t word = first + static_cast<std::size_t>(k);
        // Chosen at compile time: floats go through f, which turns NaN into 0, and an element type
        // other than GLfloat takes the integer branch.
        if constexpr (std::is_same_v<T, GLfloat>)
            out[k] = d.f(word);
        else
            out[k] = d.i(word);
    }
}
// The f and fv forms of one size set the same values: the fv form's single vector.
template<int N>
void uniformf(D& d)
{
    // Word 1 is the location and the values start at word 2, so the row must have N + 2 words:
    // uniform3f has 5 and reads words 2 to 4. A handler whose N is too large for its row would
    // read past the length that was checked.
    GLfloat v[N];
    readWords(d, 2, v);
    d.gl().uniformf(d.i(1), N, v);
}
template<int N>
void uniformi(D& d)
{
    // Same layout as uniformf, but the bits are taken as signed integers. A float row sent here by
    // mistake would set 1.0f as 1065353216.
    GLint v[N];
    readWords(d, 2, v);
    d.gl().uniformi(d.i(1), N, v);
}
template<int Side>
void uniformMatrix(D& d)
{
    // Word 1 is the location, word 2 the transpose flag and the values start at word 3, so a row
    // needs Side * Side + 3 words: 7, 12 and 19 for sides 2, 3 and 4.
    GLfloat v[Side * Side];
    readWords(d, 3, v);
    d.gl().uniformMatrixfv(d.i(1), Side, d.lowByte(2), v, static_cast<std::size_t>(Side * Side));
}
// A placeholder of another kind uses no program; a lost one skips the command.
void useProgram(D& d)
{
    // This does not use bound, which answers null for a missing placeholder and for a wrong kind
    // alike; here the first must leave the current program in place and the second must clear it.
    // Null also stands for id 0.
    WebGLProgram* program = nullptr;
    if (d.u(1) != 0) {
        BatchObject* placeholder = d.batch().findObject(d.i(1));
        if (!placeholder) {
            nativeLog(LogLevel::Error, "glbatch: batch object is lost");
            return;
        }
        program = static_cast<WebGLProgram*>(placeholder->objectOfKind(K::Program));
    }
    d.gl().useProgram(program);
}
void validateProgram(D& d)
{
    if (auto* program = d.bound<WebGLProgram>(d.u(1), K::Program))
        d.gl().validateProgram(program);
}
template<int N>
void vertexAttrib(D& d)
{
    // The layout is that of uniformf, with an unsigned attribute index in word 1 in place of the
    // signed location. N is passed on so the context knows how many components were given.
    GLfloat v[N];
    readWords(d, 2, v);
    d.gl().vertexAttribf(d.u(1), N, v);
}
void vertexAttribPointer(D& d)
{
    d.gl().vertexAttribPointer(d.u(1), d.i(2), d.u(3), d.lowByte(4), d.i(5), static_cast<GLintptr>(d.u(6)));
}
void viewport(D& d)
{
    d.gl().viewport(d.i(1), d.i(2), d.i(3), d.i(4));
}
void createBuffer(D& d)
{
    // The script side has already chosen the batch id; this fills its placeholder with a real
    // object. The object is made before create looks for the placeholder, so if that is gone the
    // new reference is simply dropped when create returns.
    d.create(d.u(1), K::Buffer, d.gl().createBuffer());
}
void createFramebuffer(D& d)
{
    d.create(d.u(1), K::Framebuffer, d.gl().createFramebuffer());
}
void createProgram(D& d)
{
    d.create(d.u(1), K::Program, d.gl().createProgram());
}
void createRenderbuffer(D& d)
{
    d.create(d.u(1), K::Renderbuffer, d.gl().createRenderbuffer());
}
// No shader is made for a placeholder that is gone.
void createShader(D& d)
{
    // create would look up the placeholder and log the same error by itself; testing first keeps
    // createShader from being called for nothing.
    if (d.batch().findObject(d.i(1)))
        d.create(d.u(1), K::Shader, d.gl().createShader(d.u(2)));
    else
        nativeLog(LogLevel::Error, "glbatch: batch object is lost");
}
void createTexture(D& d)
{
    d.create(d.u(1), K::Texture, d.gl().createTexture());
}
void texImage2D(D& d)
{
    // The pixels are not in the stream: word 6 is an image id. When no image is found for it, the
    // null is handed on as it is.
    d.gl().texImage2DImage(d.u(1), d.i(2), d.i(3), d.u(4), d.u(5), d.image(d.u(6)));
}
void texSubImage2D(D& d)
{
    d.gl().texSubImage2DImage(d.u(1), d.i(2), d.i(3), d.i(4), d.u(5), d.u(6), d.image(d.u(7)));
}
void bindAttribLocation(D& d)
{
    // The name starts at word 3, which must equal the row's word count, since checkedLength looks
    // for the NUL from that word on.
    if (auto* program = d.bound<WebGLProgram>(d.u(1), K::Program))
        d.gl().bindAttribLocation(program, d.u(2), d.text(3));
}

// Canvas 2D commands.
void rotate(D& d)
{
    d.canvas().rotate(d.f(1));
}
void scale(D& d)
{
    d.canvas().scale(d.f(1), d.f(2));
}
void translate(D& d)
{
    d.canvas().translate(d.f(1), d.f(2));
}
void transform(D& d)
{
    d.canvas().transform(d.f(1), d.f(2), d.f(3), d.f(4), d.f(5), d.f(6));
}
void setTransform(D& d)
{
    d.canvas().setTransform(d.f(1), d.f(2), d.f(3), d.f(4), d.f(5), d.f(6));
}
void save(D& d)
{
    d.canvas().save();
}
void restore(D& d)
{
    d.canvas().restore();
}
// The texture copies are no operations and need no target.
void skip(D&)
{
}
void beginPath(D& d)
{
    d.canvas().beginPath();
}
void closePath(D& d)
{
    d.canvas().closePath();
}
void moveTo(D& d)
{
    d.canvas().moveTo(d.f(1), d.f(2));
}
void lineTo(D& d)
{
    d.canvas().lineTo(d.f(1), d.f(2));
}
void fill(D& d)
{
    d.canvas().fill();
}
void stroke(D& d)
{
    d.canvas().stroke();
}
void bezierCurveTo(D& d)
{
    d.canvas().bezierCurveTo(d.f(1), d.f(2), d.f(3), d.f(4), d.f(5), d.f(6));
}
void quadraticCurveTo(D& d)
{
    d.canvas().quadraticCurveTo(d.f(1), d.f(2), d.f(3), d.f(4));
}
void nativeArc(D& d)
{
    // Just the exact value 1 reads as true here, unlike colorMask, where any word other than zero
    // does.
    d.canvas().nativeArc(d.f(1), d.f(2), d.f(3), d.f(4), d.f(5), d.u(6) == 1);
}
void nativeSetFontPath(D& d)
{
    d.canvas().nativeSetFontPath(d.text(1));
}
void nativeSetTextBaseline(D& d)
{
    d.canvas().nativeSetTextBaseline(d.text(1));
}
void nativeSetTextAlign(D& d)
{
    d.canvas().nativeSetTextAlign(d.text(1));
}
// Another argc draws nothing; its words were still stepped over.
void nativeDrawImage(D& d)
{
    // argc counts the image id and the floats after it, but not the id word or argc itself. With
    // argc 5 the image id is word 2 and the four floats are words 3 to 6, 7 words in all.
    std::uint32_t argc = d.u(1);
    // This test also keeps the loop inside `values`: the largest argc let through is 9, which
    // fills all 8 slots.
    if (argc != 3 && argc != 5 && argc != 9)
        return;
    float values[8];
    for (std::uint32_t k = 0; k + 1 < argc; ++k)
        values[k] = d.f(3 + k);
    // The count of floats, 2, 4 or 8, is passed along to tell the three forms apart.
    d.canvas().nativeDrawImage(d.image(d.u(2)), values, argc - 1);
}
void nativeSetGlobalAlpha(D& d)
{
    d.canvas().nativeSetGlobalAlpha(d.f(1));
}
void nativeSetFillStyle(D& d)
{
    d.canvas().nativeSetFillStyle(d.u(1));
}
// A float, as the script binding takes it: a width of 1.5 stays 1.5.
void nativeSetLineWidth(D& d)
{
    d.canvas().nativeSetLineWidth(d.f(1));
}
void nativeSetLineCap(D& d)
{
    d.canvas().nativeSetLineCap(d.i(1));
}
void nativeSetStrokeStyle(D& d)
{
    d.canvas().nativeSetStrokeStyle(d.u(1));
}
void nativeSetFontInfo(D& d)
{
    d.canvas().nativeSetFontInfo(d.f(1), d.u(2) == 1, d.u(3) == 1);
}
void clearRect(D& d)
{
    // These words are read as integers, while fillRect and rect read theirs as floats, so the
    // encoder must write them differently. The bits of 10.0f would arrive here as 1092616192.
    d.canvas().clearRect(d.i(1), d.i(2), d.i(3), d.i(4));
}
void clip(D& d)
{
    d.canvas().clip();
}
void fillRect(D& d)
{
    d.canvas().fillRect(d.f(1), d.f(2), d.f(3), d.f(4));
}
void rect(D& d)
{
    d.canvas().rect(d.f(1), d.f(2), d.f(3), d.f(4));
}
void strokeText(D& d)
{
    // In the stream the coordinates come first, in words 1 and 2, because the string has no fixed
    // length and has to be last.
    d.canvas().strokeText(d.text(3), d.f(1), d.f(2));
}
void fillText(D& d)
{
    d.canvas().fillText(d.text(3), d.f(1), d.f(2));
}
void setCanvasWidth2D(D& d)
{
    // A negative width is ignored; zero is passed on.
    if (d.i(1) >= 0)
        d.canvas().setCanvasWidth(d.i(1));
}
void setCanvasHeight2D(D& d)
{
    if (d.i(1) >= 0)
        d.canvas().setCanvasHeight(d.i(1));
}

// Control commands.
void selectContext(D& d)
{
    // The row's target is None, so this can run while nothing is selected, as it must for the
    // first selection to work.
    BatchContextEntry* selected = d.batch().findContext(d.i(1));
    if (!selected) {
        nativeLog(LogLevel::Error, "glbatch: gl context is lost");
        // The commands that follow were meant for the context that is gone. Going on would run
        // them on the one selected before, which is still current because setCurrentContext is not
        // reached.
        d.stop();
        return;
    }
    // This changes the batch alone. The pointers behind gl and canvas still hold their old values
    // until selectTarget runs for the next command that needs a context.
    d.setCurrentContext(selected);
}
void drawToDrawingBuffer(D& d)
{
    d.gl().drawToDrawingBuffer();
}
// The canvas takes the new size when there is one, so its element agrees.
void setCanvasWidthWebGL(D& d)
{
    // Without a canvas the drawing buffer is resized directly: its height is read back and kept,
    // and a negative width is ignored.
    if (HTMLCanvasElement* canvas = d.gl().canvas())
        canvas->setWidth(d.i(1));
    else if (d.i(1) >= 0)
        d.gl().resize(d.i(1), d.gl().drawingBufferHeight());
}
void setCanvasHeightWebGL(D& d)
{
    if (HTMLCanvasElement* canvas = d.gl().canvas())
        canvas->setHeight(d.i(1));
    else if (d.i(1) >= 0)
        d.gl().resize(d.gl().drawingBufferWidth(), d.i(1));
}

} // namespace handlers

using glbatch::Command;
using glbatch::Length;
using glbatch::Target;
using Handler = void (*)(GLBatchDecoder&);

// The handler column is left out here and goes into its own table below. The word count is
// narrowed to eight bits inside braces, so a row with more than 255 words would not compile.
#define OSTREL_GLBATCH_ROW(id, name, words, length, target, handler)                                                   \
    Command {id, #name, words, Length::length, Target::target},
constexpr Command kCommands[] = {OSTREL_GLBATCH_COMMANDS(OSTREL_GLBATCH_ROW)};
#undef OSTREL_GLBATCH_ROW

// The handler is pasted after the namespace, which works for a name like uniformf<1>. One with a
// comma in its template arguments would be split into two macro arguments, so it needs a plain
// wrapper function, as bindBuffer is for bindObject.
#define OSTREL_GLBATCH_HANDLER(id, name, words, length, target, handler) &handlers::handler,
// Must expand the same list in the same order as kCommands, since run uses one row number for
// both.
constexpr Handler kHandlers[] = {OSTREL_GLBATCH_COMMANDS(OSTREL_GLBATCH_HANDLER)};
#undef OSTREL_GLBATCH_HANDLER

// The stream's ids fall in three dense ranges; each maps an id to its row + 1, 0 for none.
template<std::uint32_t First, std::uint32_t Last>
constexpr std::array<std::uint8_t, Last - First + 1> rowsOfRange()
{
    // Row + 1 has to fit in a byte, with 0 kept to mean that there is no command.
    static_assert(std::size(kCommands) < 255);
    std::array<std::uint8_t, Last - First + 1> rows {};
    for (std::size_t row = 0; row < std::size(kCommands); ++row) {
        // Ids 37 and 38 are not in the list, so their slots stay 0, and id 39, the 37th row, puts
        // 37 in slot 38. If two rows shared an id, the later one would win.
        if (kCommands[row].id >= First && kCommands[row].id <= Last)
            rows[kCommands[row].id - First] = static_cast<std::uint8_t>(row + 1);
    }
    return rows;
}
// The bounds are written by hand and must cover the ids in the list. A row added outside them
// would still compile, but rowOf would not find it and run would treat it as unknown.
constexpr auto kWebGLRows = rowsOfRange<1, 98>();
constexpr auto k2DRows = rowsOfRange<3001, 3042>();
constexpr auto kControlRows = rowsOfRange<4001, 4005>();

// The row of `id` + 1, or 0.
std::size_t rowOf(std::uint32_t id)
{
    // The subtraction is unsigned, so one comparison checks both ends: id 0 wraps to 4294967295
    // and fails. In the same way id 99 falls through all three tests and gives 0.
    if (id - 1 < kWebGLRows.size())
        return kWebGLRows[id - 1];
    if (id - 3001 < k2DRows.size())
        return k2DRows[id - 3001];
    if (id - 4001 < kControlRows.size())
        return kControlRows[id - 4001];
    return 0;
}

} // namespace

namespace glbatch {

std::span<const Command> commands()
{
    return kCommands;
}

const Command* findCommand(std::uint32_t id)
{
    std::size_t row = rowOf(id);
    // Takes the 1 back off to get the real row. The pointer is into a constant table, so callers
    // may keep it and must not free it.
    return row ? &kCommands[row - 1] : nullptr;
}

std::uint32_t fixedWords(std::uint32_t id)
{
    const Command* command = findCommand(id);
    // For nativeDrawImage this gives 2, the id and argc alone, not the full length. A listed
    // command has at least 1 word, so 0 can stand for an unknown id.
    return command ? command->words : 0;
}

bool hasString(std::uint32_t id)
{
    const Command* command = findCommand(id);
    return command && command->length == Length::String;
}

} // namespace glbatch

void GLBatchDecoder::run()
{
    while (m_at < m_words && !m_stopped) {
        // Word 0 can be read before any length check because the loop has just shown that at least
        // one word is left.
        std::uint32_t id = u(0);
        std::size_t row = rowOf(id);
        if (!row) {
            nativeLog(LogLevel::Debug, "glbatch unknown command: %u", id);
            // The pass cannot skip an unknown command: its length is not known either, so there is
            // no telling where the next one starts.
            return;
        }
        const Command& command = kCommands[row - 1];
        // This has to come before the handler, whose accessors trust that the words they ask for
        // exist.
        std::size_t length = checkedLength(command);
        if (!length) {
            nativeLog(LogLevel::Error, "glbatch: command %u runs past the end of the batch", id);
            return;
        }
        // Done again for each command, because a selectContext earlier in the same flush may have
        // changed the selection.
        if (!selectTarget(command.target)) {
            nativeLog(LogLevel::Error, "glbatch: gl context is lost");
            return;
        }
        kHandlers[row - 1](*this);
        // Moved on only after the handler returns, since the accessors count from m_at. After a
        // stop() this still happens, and the loop condition then ends the pass.
        m_at += length;
    }
}

std::size_t GLBatchDecoder::checkedLength(const Command& command) const
{
    std::size_t left = m_words - m_at;
    // Besides rejecting a short command, this makes the code below valid: word 1 is there to be
    // read as argc, and left - command.words cannot go below zero.
    if (command.words > left)
        return 0;
    if (command.length == Length::ArgCount) {
        // Added in 64 bits because argc comes straight from the stream: 0xFFFFFFFF + 2 would wrap
        // to 1 in 32 bits and pass for a one-word command.
        std::uint64_t length = std::uint64_t(u(1)) + 2;
        return length <= left ? static_cast<std::size_t>(length) : 0;
    }
    if (command.length == Length::Fixed)
        return command.words;
    // The NUL must lie in the words that are left; nothing after the flush's end is read.
    const unsigned char* start = m_bytes + 4 * (m_at + command.words);
    // With no words left for the string the search covers zero bytes and finds nothing, so the
    // command is reported as cut short.
    const void* nul = std::memchr(start, 0, 4 * (left - command.words));
    if (!nul)
        return 0;
    std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - start);
    // The division and the + 1 count the NUL and its padding. For fillText, with 3 fixed words,
    // "abc" and its NUL fill one word, 4 in all; "abcd" pushes the NUL into a second, 5 in all. An
    // empty string still takes one word.
    return command.words + length / 4 + 1;
}

bool GLBatchDecoder::selectTarget(Target target)
{
    BatchContextEntry* entry = m_batch.m_currentContext;
    switch (target) {
    case Target::WebGL:
        // An entry that has a 2D context does not count as WebGL, so a WebGL command sent to it
        // ends the pass. Just the pointer for the wanted target is refreshed; the other may be
        // left from an earlier command, so a handler must use the accessor that fits its row's
        // target.
        m_gl = entry && !entry->context2d() ? entry->webglContext() : nullptr;
        return m_gl != nullptr;
    case Target::Canvas2D:
        m_2d = entry ? entry->context2d() : nullptr;
        return m_2d != nullptr;
    case Target::None:
        break;
    }
    return true;
}

Image* GLBatchDecoder::image(std::uint32_t id) const
{
    // A batch without an image system gives the same null as an id that is not found.
    return m_batch.m_images ? m_batch.m_images->findImage(id) : nullptr;
}

BoundObject* GLBatchDecoder::boundObject(std::uint32_t batchId, BatchObject::Kind kind) const
{
    BatchObject* placeholder = m_batch.findObject(static_cast<std::int32_t>(batchId));
    // The two messages tell the failures apart: here the batch id has no placeholder, while below
    // the placeholder is there but holds no object of the wanted kind.
    if (!placeholder) {
        nativeLog(LogLevel::Error, "glbatch: batch object is lost");
        return nullptr;
    }
    BoundObject* object = placeholder->objectOfKind(kind);
    if (!object)
        nativeLog(LogLevel::Error, "glbatch: webgl object is lost");
    return object;
}

void GLBatchDecoder::create(std::uint32_t batchId, BatchObject::Kind kind, ObjectRef<BoundObject> object) const
{
    BatchObject* placeholder = m_batch.findObject(static_cast<std::int32_t>(batchId));
    if (!placeholder) {
        nativeLog(LogLevel::Error, "glbatch: batch object is lost");
        return;
    }
    // The placeholder takes over the reference, and later commands in the stream reach the object
    // through the same batch id.
    placeholder->bind(kind, std::move(object));
}

} // namespace ostrel
