/*
 * Builds the GLSL programs that painters draw with and picks one for each uniform block. Creation
 * compiles one vertex shader, which every program shares, and links the general program; without
 * these there is no set at all. Later lookups turn a block into a kind, and the kind into a slot
 * that is filled on first use or marked failed for good. A failed slot falls back to the general
 * program, so a lookup always yields something to draw with. All the fragment sources read the
 * same interface, so a painter can fill one uniform block without knowing which program will
 * consume it.
 */
#include "runtime/graphics/painter/PainterPrograms.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include <string>

namespace ostrel {

namespace {

using GL = GlStateShadow;

// GLSL wants #version before anything else, so this string has to start each source; defines such
// as EDGE_AA come after it. The array size covers frag[0] to frag[10], the highest index the
// preamble names.
const char* shaderHeader = "#version 100\n"
                           "#define UNIFORMARRAY_SIZE 11\n";

const char* vertexShaderBody = R"(
uniform vec2 viewSize;
uniform int flipY;
attribute vec2 vertex;
attribute vec2 tcoord;
attribute float vertexAlpha;
varying vec2 ftcoord;
varying vec2 fpos;
varying float falpha;
void main(void) {
    ftcoord = tcoord;
    fpos = vertex;
    falpha = vertexAlpha;
#ifdef FLIP_VIEW
    float y = 1.0 - 2.0 * vertex.y / viewSize.y;
#else
    float y = 2.0 * vertex.y / viewSize.y - 1.0;
#endif
    if (flipY > 0)
        y = -y;
    gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, y, 0.0, 1.0);
}
)";

// What every fragment program begins with: the precision and the uniform block.
const char* fragmentShaderPreamble = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 frag[UNIFORMARRAY_SIZE];
uniform sampler2D tex;
varying vec2 ftcoord;
// An image quad's own alpha; 1 for every other draw.
varying float falpha;
#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)
#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)
#define innerCol frag[6]
#define outerCol frag[7]
#define scissorExt frag[8].xy
#define scissorScale frag[8].zw
#define extent frag[9].xy
#define radius frag[9].z
#define feather frag[9].w
#define strokeMult frag[10].x
#define strokeThr frag[10].y
#define texType int(frag[10].z)
#define endCentre frag[9].xy
#define startR frag[9].z
#define endR frag[9].w
)";

// The general source. A DRAW_TYPE define makes type a constant, so the compiler can drop the other
// branches; otherwise it is read from frag[10].w. The scissor edge is a ramp: at a scale of 1 and
// an extent of 50, a transformed x of 49.5 gives 1, 50 gives 0.5 and 50.5 gives 0. For the two
// circles, take both centres at the origin, radii 0 and 10 and the point (5, 0): a = -100, b = 0,
// c = 25, the roots are -0.5 and 0.5, and t = 0.5. Since a can be negative, max and min sort the
// roots after the division.
const char* fragmentShaderBody = R"(
varying vec2 fpos;
#ifdef DRAW_TYPE
#define type DRAW_TYPE
#else
#define type int(frag[10].w)
#endif

float sdroundrect(vec2 pt, vec2 ext, float rad) {
    vec2 d = abs(pt) - (ext - vec2(rad, rad));
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p) {
    vec2 sc = abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt;
    sc = vec2(0.5, 0.5) - sc * scissorScale;
    return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

vec4 texel(vec2 uv) {
    vec4 color = texture2D(tex, uv);
    if (texType == 1)
        color = vec4(color.xyz * color.w, color.w);
    if (texType == 2)
        color = vec4(color.x);
    return color;
}

void main(void) {
    vec4 result;
    float scissor = scissorMask(fpos);
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    if (strokeAlpha < strokeThr)
        discard;
#else
    float strokeAlpha = 1.0;
#endif
    if (type == 0) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float d = clamp((sdroundrect(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;
    } else if (type == 1) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;
        result = texel(pt) * innerCol * strokeAlpha * scissor;
    } else if (type == 2) {
        result = vec4(1, 1, 1, 1);
    } else if (type == 3) {
        result = texel(ftcoord) * scissor * innerCol;
    } else if (type == 4) {
        // Two circles: the start one at the origin with radius startR, the end one at
        // endCentre with radius endR. The point lies on the circle of parameter t when
        // a t^2 - 2 b t + c = 0; the larger root whose radius is not negative wins, and a
        // point no circle reaches stays transparent.
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float dr = endR - startR;
        float a = dot(endCentre, endCentre) - dr * dr;
        float b = dot(pt, endCentre) + startR * dr;
        float c = dot(pt, pt) - startR * startR;
        float t = 0.0;
        bool reached = false;
        if (abs(a) < 1e-6) {
            if (abs(b) > 1e-9) {
                t = c / (2.0 * b);
                reached = startR + t * dr >= 0.0;
            }
        } else {
            float disc = b * b - a * c;
            if (disc >= 0.0) {
                float root = sqrt(disc);
                float high = max((b + root) / a, (b - root) / a);
                float low = min((b + root) / a, (b - root) / a);
                t = startR + high * dr >= 0.0 ? high : low;
                reached = startR + t * dr >= 0.0;
            }
        }
        result = reached ? texel(vec2(clamp(t, 0.0, 1.0), 0.5)) * innerCol * strokeAlpha * scissor : vec4(0.0);
    } else if (type == 5) {
        result = texture2D(tex, ftcoord) * innerCol.a * scissor;
    } else {
        result = texture2D(tex, ftcoord) * innerCol.a * falpha;
    }
    gl_FragColor = result;
}
)";

// The common paints get programs of their own, so small that a software rasteriser spends
// next to nothing per pixel: a plain colour (no gradient, scissor or discard), an image
// quad (texel times alpha) and the stencil shapes, whose colour is never written. They
// read the same uniform block as the general program and give the same pixels for it.
const char* plainColourShaderBody = R"(
void main(void) {
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    gl_FragColor = innerCol * strokeAlpha;
#else
    gl_FragColor = innerCol;
#endif
}
)";

// Scales all four channels by the same factor, so a premultiplied texel stays premultiplied. Of
// innerCol only the alpha counts: a tint or a scissor in the block has no effect here.
const char* imageShaderBody = R"(
void main(void) {
    gl_FragColor = texture2D(tex, ftcoord) * innerCol.a * falpha;
}
)";

const char* stencilShaderBody = R"(
void main(void) {
    gl_FragColor = vec4(1.0);
}
)";

// Returns a shader the caller owns, or 0 on failure, after logging the driver's message and
// deleting the shader. GL never hands out 0 as a shader name, so callers can test the result
// directly. The name only labels the log line.
GLuint compileShader(GLenum kind, const std::string& source, const char* name)
{
    GLuint shader = GL::createShader(kind);
    GL::shaderSource(shader, source.c_str());
    GL::compileShader(shader);
    GLint status = 0;
    GL::getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        nativeLog(LogLevel::Error, "Shader %s/%s error:\n%s\n", "shader", name, GL::getShaderInfoLog(shader).c_str());
        GL::deleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

std::shared_ptr<PainterPrograms> PainterPrograms::create(bool antialias, std::int32_t flipFlag)
{
    // The constructor is private, which rules out make_shared. Holding the set from the start also
    // means that an early return below runs the destructor, which frees whatever was made so far.
    std::shared_ptr<PainterPrograms> programs(new PainterPrograms(antialias, flipFlag));
    std::string header = shaderHeader;
    std::string edges = antialias ? "#define EDGE_AA 1\n" : "";
    std::string flip = flipFlag ? "#define FLIP_VIEW 1\n" : "";
    programs->m_vertexShader = compileShader(GL_VERTEX_SHADER, header + edges + flip + vertexShaderBody, "vert");
    if (!programs->m_vertexShader)
        return nullptr;
    programs->m_general.fragmentShader =
        compileShader(GL_FRAGMENT_SHADER, header + edges + fragmentShaderPreamble + fragmentShaderBody, "frag");
    if (!programs->m_general.fragmentShader || !programs->link(programs->m_general, programs->m_general.fragmentShader))
        return nullptr;
    return programs;
}

PainterPrograms::PainterPrograms(bool antialias, std::int32_t flipFlag)
    : m_antialias(antialias)
    , m_flipFlag(flipFlag)
{
    // The general program takes the index just past the variants, so slots are unique and can
    // index a table of slotCount entries.
    m_general.slot = std::size_t(Kind::Count);
    for (std::size_t i = 0; i < m_variants.size(); ++i)
        m_variants[i].slot = i;
}

// Zero names mark what was never made and are skipped. A variant whose link failed still holds
// both its names, and they are freed here too. The shared vertex shader goes last, after the
// programs it is attached to.
PainterPrograms::~PainterPrograms()
{
    for (Program& variant : m_variants) {
        if (variant.program)
            GL::deleteProgram(variant.program);
        if (variant.fragmentShader)
            GL::deleteShader(variant.fragmentShader);
    }
    if (m_general.program)
        GL::deleteProgram(m_general.program);
    if (m_general.fragmentShader)
        GL::deleteShader(m_general.fragmentShader);
    if (m_vertexShader)
        GL::deleteShader(m_vertexShader);
}

bool PainterPrograms::link(Program& program, GLuint fragmentShader)
{
    program.program = GL::createProgram();
    GL::attachShader(program.program, m_vertexShader);
    GL::attachShader(program.program, fragmentShader);
    // Attribute bindings only take effect at the next link, so they must come before linkProgram.
    // Fixing the same three locations in every program lets one vertex layout serve them all.
    GL::bindAttribLocation(program.program, 0, "vertex");
    GL::bindAttribLocation(program.program, 1, "tcoord");
    GL::bindAttribLocation(program.program, vertexAlphaAttribute, "vertexAlpha");
    GL::linkProgram(program.program);
    GLint status = 0;
    GL::getProgramiv(program.program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        nativeLog(LogLevel::Error, "Program %s error:\n%s\n", "shader", GL::getProgramInfoLog(program.program).c_str());
        return false;
    }
    // A uniform the linked program doesn't use gives -1, as tex can in the stencil program; GL
    // silently ignores values set at location -1.
    program.viewSize = GL::getUniformLocation(program.program, "viewSize");
    program.tex = GL::getUniformLocation(program.program, "tex");
    program.frag = GL::getUniformLocation(program.program, "frag");
    program.flipY = GL::getUniformLocation(program.program, "flipY");
    return true;
}

// The order matters: stencil shapes and image commands are settled by type alone, before the
// colour test, so a block of either type never gets the plain colour program.
PainterPrograms::Kind PainterPrograms::kindOf(const PainterUniforms& block)
{
    PainterShaderType type = block.shaderType();
    if (type == PainterShaderType::StencilShape)
        return Kind::Stencil;
    if (type == PainterShaderType::ImageCommand)
        return Kind::ImageQuad;
    if (block.plainColour())
        return Kind::PlainColour;
    return Kind(int(type));
}

// The first block of a kind pays for a compile and a link in the middle of drawing; later ones
// only pay for the lookup. The reference points into this object and is valid as long as the set
// lives.
const PainterPrograms::Program& PainterPrograms::programFor(const PainterUniforms& block)
{
    Kind kind = kindOf(block);
    if (int(kind) < 0 || kind >= Kind::Count)
        return m_general;
    Program& variant = m_variants[std::size_t(kind)];
    // Tested before the program name, because a failed link leaves that name non-zero. It also
    // keeps a broken variant from being compiled and logged again at each draw.
    if (variant.failed)
        return m_general;
    if (!variant.program) {
        // EDGE_AA must match the define the shared vertex shader and the general program got.
        // FLIP_VIEW is left out because only the vertex source tests it.
        std::string source = std::string(shaderHeader) + (m_antialias ? "#define EDGE_AA 1\n" : "")
            + fragmentShaderPreamble;
        if (kind == Kind::PlainColour)
            source += plainColourShaderBody;
        else if (kind == Kind::ImageQuad)
            source += imageShaderBody;
        else if (kind == Kind::Stencil)
            source += stencilShaderBody;
        else
            source += "#define DRAW_TYPE " + std::to_string(int(kind)) + "\n" + fragmentShaderBody;
        variant.fragmentShader = compileShader(GL_FRAGMENT_SHADER, source, "frag");
        if (!variant.fragmentShader || !link(variant, variant.fragmentShader)) {
            variant.failed = true;
            return m_general;
        }
    }
    return variant;
}

} // namespace ostrel
