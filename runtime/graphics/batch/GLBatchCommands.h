#pragma once

// The GLBatch command stream's one list of commands. Each row is
//   X(id, name, words, length, target, handler)
// id: the command's first word; name: the encoder's name for it (glBatchEncoder.js keeps the
// same names, and a test holds the two lists together); words: its words, the id included,
// or for a string command the words before the string and for nativeDrawImage its id and
// argc; length: how the rest of its length is found; target: the kind of context the
// selected one must be; handler: the decoder's function that runs it. The decoder's length
// checks and its dispatch tables are made from this list alone.

#include <cstdint>
#include <span>

namespace ostrel::glbatch {

enum class Length : std::uint8_t {
    Fixed,
    // Then a UTF-8 string with its NUL, padded to a whole word.
    String,
    // argc + 2 words: the id, argc, then argc words.
    ArgCount,
};

enum class Target : std::uint8_t {
    // Runs whatever is selected, or nothing at all.
    None,
    WebGL,
    Canvas2D,
};

// clang-format off
#define OSTREL_GLBATCH_WEBGL_COMMANDS(X) \
    X(1, activeTexture, 2, Fixed, WebGL, activeTexture) \
    X(2, attachShader, 3, Fixed, WebGL, attachShader) \
    X(3, bindBuffer, 3, Fixed, WebGL, bindBuffer) \
    X(4, bindFramebuffer, 3, Fixed, WebGL, bindFramebuffer) \
    X(5, bindRenderbuffer, 3, Fixed, WebGL, bindRenderbuffer) \
    X(6, bindTexture, 3, Fixed, WebGL, bindTexture) \
    X(7, blendColor, 5, Fixed, WebGL, blendColor) \
    X(8, blendEquation, 2, Fixed, WebGL, blendEquation) \
    X(9, blendEquationSeparate, 3, Fixed, WebGL, blendEquationSeparate) \
    X(10, blendFunc, 3, Fixed, WebGL, blendFunc) \
    X(11, blendFuncSeparate, 5, Fixed, WebGL, blendFuncSeparate) \
    X(12, clear, 2, Fixed, WebGL, clear) \
    X(13, clearColor, 5, Fixed, WebGL, clearColor) \
    X(14, clearDepth, 2, Fixed, WebGL, clearDepth) \
    X(15, clearStencil, 2, Fixed, WebGL, clearStencil) \
    X(16, colorMask, 5, Fixed, WebGL, colorMask) \
    X(17, compileShader, 2, Fixed, WebGL, compileShader) \
    X(18, copyTexImage2D, 9, Fixed, WebGL, copyTexImage2D) \
    X(19, copyTexSubImage2D, 9, Fixed, WebGL, copyTexSubImage2D) \
    X(20, cullFace, 2, Fixed, WebGL, cullFace) \
    X(21, deleteBuffer, 2, Fixed, WebGL, deleteBuffer) \
    X(22, deleteFramebuffer, 2, Fixed, WebGL, deleteFramebuffer) \
    X(23, deleteProgram, 2, Fixed, WebGL, deleteProgram) \
    X(24, deleteRenderbuffer, 2, Fixed, WebGL, deleteRenderbuffer) \
    X(25, deleteShader, 2, Fixed, WebGL, deleteShader) \
    X(26, deleteTexture, 2, Fixed, WebGL, deleteTexture) \
    X(27, depthFunc, 2, Fixed, WebGL, depthFunc) \
    X(28, depthMask, 2, Fixed, WebGL, depthMask) \
    X(29, depthRange, 3, Fixed, WebGL, depthRange) \
    X(30, detachShader, 3, Fixed, WebGL, detachShader) \
    X(31, disable, 2, Fixed, WebGL, disable) \
    X(32, disableVertexAttribArray, 2, Fixed, WebGL, disableVertexAttribArray) \
    X(33, drawArrays, 4, Fixed, WebGL, drawArrays) \
    X(34, drawElements, 5, Fixed, WebGL, drawElements) \
    X(35, enable, 2, Fixed, WebGL, enable) \
    X(36, enableVertexAttribArray, 2, Fixed, WebGL, enableVertexAttribArray) \
    X(39, framebufferRenderbuffer, 5, Fixed, WebGL, framebufferRenderbuffer) \
    X(40, framebufferTexture2D, 6, Fixed, WebGL, framebufferTexture2D) \
    X(41, frontFace, 2, Fixed, WebGL, frontFace) \
    X(42, generateMipmap, 2, Fixed, WebGL, generateMipmap) \
    X(43, hint, 3, Fixed, WebGL, hint) \
    X(44, lineWidth, 2, Fixed, WebGL, lineWidth) \
    X(45, linkProgram, 2, Fixed, WebGL, linkProgram) \
    X(46, pixelStorei, 3, Fixed, WebGL, pixelStorei) \
    X(47, polygonOffset, 3, Fixed, WebGL, polygonOffset) \
    X(48, renderbufferStorage, 5, Fixed, WebGL, renderbufferStorage) \
    X(49, sampleCoverage, 3, Fixed, WebGL, sampleCoverage) \
    X(50, scissor, 5, Fixed, WebGL, scissor) \
    X(51, stencilFunc, 4, Fixed, WebGL, stencilFunc) \
    X(52, stencilFuncSeparate, 5, Fixed, WebGL, stencilFuncSeparate) \
    X(53, stencilMask, 2, Fixed, WebGL, stencilMask) \
    X(54, stencilMaskSeparate, 3, Fixed, WebGL, stencilMaskSeparate) \
    X(55, stencilOp, 4, Fixed, WebGL, stencilOp) \
    X(56, stencilOpSeparate, 5, Fixed, WebGL, stencilOpSeparate) \
    X(57, texParameterf, 4, Fixed, WebGL, texParameterf) \
    X(58, texParameteri, 4, Fixed, WebGL, texParameteri) \
    X(59, uniform1f, 3, Fixed, WebGL, uniformf<1>) \
    X(60, uniform1fv, 3, Fixed, WebGL, uniformf<1>) \
    X(61, uniform1i, 3, Fixed, WebGL, uniformi<1>) \
    X(62, uniform1iv, 3, Fixed, WebGL, uniformi<1>) \
    X(63, uniform2f, 4, Fixed, WebGL, uniformf<2>) \
    X(64, uniform2fv, 4, Fixed, WebGL, uniformf<2>) \
    X(65, uniform2i, 4, Fixed, WebGL, uniformi<2>) \
    X(66, uniform2iv, 4, Fixed, WebGL, uniformi<2>) \
    X(67, uniform3f, 5, Fixed, WebGL, uniformf<3>) \
    X(68, uniform3fv, 5, Fixed, WebGL, uniformf<3>) \
    X(69, uniform3i, 5, Fixed, WebGL, uniformi<3>) \
    X(70, uniform3iv, 5, Fixed, WebGL, uniformi<3>) \
    X(71, uniform4f, 6, Fixed, WebGL, uniformf<4>) \
    X(72, uniform4fv, 6, Fixed, WebGL, uniformf<4>) \
    X(73, uniform4i, 6, Fixed, WebGL, uniformi<4>) \
    X(74, uniform4iv, 6, Fixed, WebGL, uniformi<4>) \
    X(75, uniformMatrix2fv, 7, Fixed, WebGL, uniformMatrix<2>) \
    X(76, uniformMatrix3fv, 12, Fixed, WebGL, uniformMatrix<3>) \
    X(77, uniformMatrix4fv, 19, Fixed, WebGL, uniformMatrix<4>) \
    X(78, useProgram, 2, Fixed, WebGL, useProgram) \
    X(79, validateProgram, 2, Fixed, WebGL, validateProgram) \
    X(80, vertexAttrib1f, 3, Fixed, WebGL, vertexAttrib<1>) \
    X(81, vertexAttrib1fv, 3, Fixed, WebGL, vertexAttrib<1>) \
    X(82, vertexAttrib2f, 4, Fixed, WebGL, vertexAttrib<2>) \
    X(83, vertexAttrib2fv, 4, Fixed, WebGL, vertexAttrib<2>) \
    X(84, vertexAttrib3f, 5, Fixed, WebGL, vertexAttrib<3>) \
    X(85, vertexAttrib3fv, 5, Fixed, WebGL, vertexAttrib<3>) \
    X(86, vertexAttrib4f, 6, Fixed, WebGL, vertexAttrib<4>) \
    X(87, vertexAttrib4fv, 6, Fixed, WebGL, vertexAttrib<4>) \
    X(88, vertexAttribPointer, 7, Fixed, WebGL, vertexAttribPointer) \
    X(89, viewport, 5, Fixed, WebGL, viewport) \
    X(90, createBuffer, 2, Fixed, WebGL, createBuffer) \
    X(91, createFramebuffer, 2, Fixed, WebGL, createFramebuffer) \
    X(92, createProgram, 2, Fixed, WebGL, createProgram) \
    X(93, createRenderbuffer, 2, Fixed, WebGL, createRenderbuffer) \
    X(94, createShader, 3, Fixed, WebGL, createShader) \
    X(95, createTexture, 2, Fixed, WebGL, createTexture) \
    X(96, texImage2D, 7, Fixed, WebGL, texImage2D) \
    X(97, texSubImage2D, 8, Fixed, WebGL, texSubImage2D) \
    X(98, bindAttribLocation, 3, String, WebGL, bindAttribLocation)

#define OSTREL_GLBATCH_CANVAS2D_COMMANDS(X) \
    X(3001, rotate, 2, Fixed, Canvas2D, rotate) \
    X(3002, scale, 3, Fixed, Canvas2D, scale) \
    X(3003, translate, 3, Fixed, Canvas2D, translate) \
    X(3004, transform, 7, Fixed, Canvas2D, transform) \
    X(3005, setTransform, 7, Fixed, Canvas2D, setTransform) \
    X(3006, save, 1, Fixed, Canvas2D, save) \
    X(3007, restore, 1, Fixed, Canvas2D, restore) \
    X(3009, copyTexImage2DToCurrentTexture, 4, Fixed, None, skip) \
    X(3010, copyTexSubImage2DToCurrentTexture, 5, Fixed, None, skip) \
    X(3011, beginPath, 1, Fixed, Canvas2D, beginPath) \
    X(3012, closePath, 1, Fixed, Canvas2D, closePath) \
    X(3013, moveTo, 3, Fixed, Canvas2D, moveTo) \
    X(3014, lineTo, 3, Fixed, Canvas2D, lineTo) \
    X(3015, fill, 1, Fixed, Canvas2D, fill) \
    X(3017, stroke, 1, Fixed, Canvas2D, stroke) \
    X(3018, bezierCurveTo, 7, Fixed, Canvas2D, bezierCurveTo) \
    X(3019, quadraticCurveTo, 5, Fixed, Canvas2D, quadraticCurveTo) \
    X(3020, nativeArc, 7, Fixed, Canvas2D, nativeArc) \
    X(3022, nativeSetFontPath, 1, String, Canvas2D, nativeSetFontPath) \
    X(3024, nativeSetTextBaseline, 1, String, Canvas2D, nativeSetTextBaseline) \
    X(3025, nativeSetTextAlign, 1, String, Canvas2D, nativeSetTextAlign) \
    X(3027, nativeDrawImage, 2, ArgCount, Canvas2D, nativeDrawImage) \
    X(3028, nativeSetGlobalAlpha, 2, Fixed, Canvas2D, nativeSetGlobalAlpha) \
    X(3029, nativeSetFillStyle, 2, Fixed, Canvas2D, nativeSetFillStyle) \
    X(3030, nativeSetLineWidth, 2, Fixed, Canvas2D, nativeSetLineWidth) \
    X(3031, nativeSetLineCap, 2, Fixed, Canvas2D, nativeSetLineCap) \
    X(3032, nativeSetStrokeStyle, 2, Fixed, Canvas2D, nativeSetStrokeStyle) \
    X(3033, nativeSetFontInfo, 4, Fixed, Canvas2D, nativeSetFontInfo) \
    X(3034, clearRect, 5, Fixed, Canvas2D, clearRect) \
    X(3035, clip, 1, Fixed, Canvas2D, clip) \
    X(3036, fillRect, 5, Fixed, Canvas2D, fillRect) \
    X(3037, rect, 5, Fixed, Canvas2D, rect) \
    X(3038, strokeText, 3, String, Canvas2D, strokeText) \
    X(3039, fillText, 3, String, Canvas2D, fillText) \
    X(3041, setCanvasWidth, 2, Fixed, Canvas2D, setCanvasWidth2D) \
    X(3042, setCanvasHeight, 2, Fixed, Canvas2D, setCanvasHeight2D)

#define OSTREL_GLBATCH_CONTROL_COMMANDS(X) \
    X(4001, selectContext, 2, Fixed, None, selectContext) \
    X(4002, copyTexImage2DToCurrentTexture, 4, Fixed, None, skip) \
    X(4003, drawToDrawingBuffer, 1, Fixed, WebGL, drawToDrawingBuffer) \
    X(4004, setCanvasWidth, 2, Fixed, WebGL, setCanvasWidthWebGL) \
    X(4005, setCanvasHeight, 2, Fixed, WebGL, setCanvasHeightWebGL)
// clang-format on

#define OSTREL_GLBATCH_COMMANDS(X)                                                                                     \
    OSTREL_GLBATCH_WEBGL_COMMANDS(X) OSTREL_GLBATCH_CANVAS2D_COMMANDS(X) OSTREL_GLBATCH_CONTROL_COMMANDS(X)

constexpr std::uint32_t kSelectContext = 4001;

struct Command {
    std::uint32_t id;
    const char* name;
    std::uint8_t words;
    Length length;
    Target target;
};

// Every row, in the list's order.
std::span<const Command> commands();
// The row of `id`, or null for an id the list does not name.
const Command* findCommand(std::uint32_t id);
// The words of a command, its id included; 0 for an id that is not defined. A command
// with a string has that many fixed words before it; nativeDrawImage has argc + 2.
std::uint32_t fixedWords(std::uint32_t id);
bool hasString(std::uint32_t id);

} // namespace ostrel::glbatch
