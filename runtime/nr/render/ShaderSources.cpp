/*
 * Holds the GLSL texts as raw string literals, to be compiled at run time. The vertex shader hands
 * a texture coordinate and a colour to whichever fragment shader it is linked with; a varying must
 * keep the same name and type on both sides or the link fails. Uniforms are found by name too, so
 * renaming one here also means changing the code that sets it. Blur and glow read neighbouring
 * texels and need uTextureSize to turn pixel distances into texture coordinates.
 */
#include "runtime/nr/render/ShaderSources.h"

namespace ostrel::nr {

// Dividing by half the target size maps pixels to a range of 2, and the added (-1, 1) moves the
// origin to the top left. For an 800 x 600 target the vector is (400, -300): pixel (0, 0) lands on
// (-1, 1) and pixel (800, 600) on (2 - 1, -2 + 1) = (1, -1). Neither component may be zero.
const char* const kVertexShaderSource = R"(attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute vec4 aColor;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
varying vec4 vColor;
void main(void) {
    gl_Position = vec4(aVertexPosition / projectionVector + vec2(-1.0, 1.0), 0.0, 1.0);
    vTextureCoord = aTextureCoord;
    vColor = aColor;
}
)";

// Scales all four channels by the vertex colour, so with a premultiplied texture that colour must
// be premultiplied as well. Half-opaque white is (0.5, 0.5, 0.5, 0.5): it turns the texel (0.8,
// 0.4, 0, 0.8) into (0.4, 0.2, 0, 0.4), still premultiplied.
const char* const kTextureFragmentSource = R"(precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
void main(void) {
    gl_FragColor = texture2D(uSampler, vTextureCoord) * vColor;
}
)";

// Textures hold premultiplied colour: the matrix works on straight colour.
const char* const kColorTransformFragmentSource = R"(precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform mat4 matrix;
uniform vec4 colorAdd;
uniform sampler2D uSampler;
void main(void) {
    vec4 c = texture2D(uSampler, vTextureCoord);
    if (c.a > 0.0)
        c.rgb = c.rgb / c.a;
    vec4 t = clamp(c * matrix + colorAdd, 0.0, 1.0);
    gl_FragColor = vColor * vec4(t.rgb * t.a, t.a);
}
)";

// One direction per pass: eleven texels along `blur`, averaged.
const char* const kBlurFragmentSource = R"(precision mediump float;
varying vec2 vTextureCoord;
uniform vec2 blur;
uniform vec2 uTextureSize;
uniform sampler2D uSampler;
void main(void) {
    vec2 stepUv = blur / uTextureSize / 5.0;
    vec4 sum = vec4(0.0);
    for (int i = -5; i <= 5; i++)
        sum += texture2D(uSampler, vTextureCoord + float(i) * stepUv);
    gl_FragColor = sum / 11.0;
}
)";

// Twelve rays of seven samples each around the pixel, turned by a per-pixel
// random start so the ring does not band.
const char* const kGlowFragmentSource = R"(precision highp float;
varying vec2 vTextureCoord;
uniform sampler2D uSampler;
uniform float dist;
uniform float angle;
uniform vec4 color;
uniform float alpha;
uniform float blurX;
uniform float blurY;
uniform float strength;
uniform float inner;
uniform float knockout;
uniform float hideObject;
uniform vec2 uTextureSize;
const float PI = 3.14159265358979323846264;
const float TURN = 2.0 * PI;
const float RAY = TURN / 12.0;
void main(void) {
    vec2 px = vec2(1.0 / uTextureSize.x, 1.0 / uTextureSize.y);
    vec4 own = texture2D(uSampler, vTextureCoord);
    vec2 offset = vec2(dist * cos(angle) * px.x, dist * sin(angle) * px.y);
    // The noise repeats every 128 pixels so that sin() keeps a small argument: past some tens
    // of thousands some GLs' sin() no longer answers in [-1, 1], and the halo was lost over the
    // upper part of a tall screen.
    vec3 cell = vec3(mod(gl_FragCoord.xy, 128.0), gl_FragCoord.z);
    float r = RAY * fract(sin(dot(cell, vec3(12.9898, 78.233, 151.7182))) * 43758.5453);
    vec2 stepUv = vec2(blurX * px.x / 7.0, blurY * px.y / 7.0);
    float total = 0.0;
    float maxTotal = 0.0;
    for (float a = 0.0; a <= TURN; a += RAY) {
        for (float i = 1.0; i <= 7.0; i += 1.0) {
            vec2 p = vec2(vTextureCoord.x + i * stepUv.x * cos(a + r) - offset.x,
                          vTextureCoord.y + i * stepUv.y * sin(a + r) + offset.y);
            total += (7.0 - i) * texture2D(uSampler, p).a;
            maxTotal += 7.0 - i;
        }
    }
    own.a = max(own.a, 0.0001);
    own.rgb = own.rgb / own.a;
    float outer = total / maxTotal * strength * alpha * (1.0 - inner) * max(min(hideObject, knockout), 1.0 - own.a);
    float innerGlow = (maxTotal - total) / maxTotal * strength * alpha * inner * own.a;
    own.a = max(own.a * knockout * (1.0 - hideObject), 0.0001);
    vec3 m1 = mix(own.rgb, color.rgb, innerGlow / (innerGlow + own.a));
    vec3 m2 = mix(m1, color.rgb, outer / (innerGlow + own.a + outer));
    float resultAlpha = min(own.a + outer + innerGlow, 1.0);
    gl_FragColor = vec4(m2 * resultAlpha, resultAlpha);
}
)";

// Compressed colour without alpha, with its alpha in a second texture's red.
const char* const kAlphaMaskFragmentSource = R"(precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform sampler2D uSamplerAlphaMask;
void main(void) {
    float a = texture2D(uSamplerAlphaMask, vTextureCoord).r;
    if (a < 0.0039)
        discard;
    vec4 c = texture2D(uSampler, vTextureCoord);
    c.rgb = c.rgb * a;
    c.a = a;
    gl_FragColor = c * vColor;
}
)";

// The colour matrix for textures whose alpha lives in the mask. The vector stands left of the
// matrix, so each output channel is the dot product of the colour with one matrix column. The mask
// alone sets the alpha before the vertex colour scales it: what the matrix gives for alpha is
// overwritten. Colour is multiplied by the mask after the clamp, so (1, 0.5, 0) under a mask of
// 0.5 leaves as (0.5, 0.25, 0, 0.5). The discard limit lies just below 1/255, about 0.00392.
const char* const kColorTransformAlphaMaskFragmentSource = R"(precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform mat4 matrix;
uniform vec4 colorAdd;
uniform sampler2D uSampler;
uniform sampler2D uSamplerAlphaMask;
void main(void) {
    float a = texture2D(uSamplerAlphaMask, vTextureCoord).r;
    if (a < 0.0039)
        discard;
    vec4 c = texture2D(uSampler, vTextureCoord);
    if (c.a > 0.0)
        c.rgb = c.rgb / c.a;
    vec4 v = clamp(c * matrix + colorAdd, 0.0, 1.0);
    v.rgb = v.rgb * a;
    v.a = a;
    gl_FragColor = v * vColor;
}
)";

// Samples nothing, so it needs no texture bound. The interpolated vertex colour goes out
// unchanged, and any premultiplying has to be done before it reaches aColor.
const char* const kPrimitiveFragmentSource = R"(precision lowp float;
varying vec4 vColor;
void main(void) {
    gl_FragColor = vColor;
}
)";

} // namespace ostrel::nr
