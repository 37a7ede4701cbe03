#pragma once

// The GLSL ES 1.00 sources of the renderer's named programs. All of them share
// one vertex shader: target pixels (y down) in, clip space out through
// `projectionVector` = (width / 2, -height / 2).

namespace ostrel::nr {

extern const char* const kVertexShaderSource;
extern const char* const kTextureFragmentSource;
extern const char* const kColorTransformFragmentSource;
extern const char* const kBlurFragmentSource;
extern const char* const kGlowFragmentSource;
extern const char* const kAlphaMaskFragmentSource;
extern const char* const kColorTransformAlphaMaskFragmentSource;
extern const char* const kPrimitiveFragmentSource;

} // namespace ostrel::nr
