/*
 * Issues GL calls and mirrors their effect in the current record, so that several contexts can
 * take turns on one GL context. The state wrappers call GL first and then write the same values
 * into s_current; with no current record they only call GL. makeCurrent switches records and, when
 * asked, has applyDifferences bring GL from the old record's state to the new one's, so the switch
 * knows nothing of state changed by direct GL calls. Draws and clears also feed the GLStats set on
 * the record, and a texture object stays referenced once for each unit slot that holds it.
 */
#include "runtime/graphics/gl/GlStateShadow.h"

#include "runtime/graphics/gl/GLContext.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ostrel {

namespace {

// The position of a capability in kEnableCaps is also its position in a record's enables. A
// capability outside the table gives -1: recordEnable then ignores it, enabled() answers false,
// and a record switch does not restore it.
int enableIndex(GLenum cap)
{
    for (int i = 0; i < GlStateShadow::EnableCount; ++i) {
        if (GlStateShadow::kEnableCaps[i] == cap)
            return i;
    }
    return -1;
}

// The name slot and the object slot of a target on one unit; null for other targets.
GLuint* nameSlot(TextureUnitBinding& unit, GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D:
        return &unit.texture2D;
    case GL_TEXTURE_CUBE_MAP:
        return &unit.textureCubeMap;
    case GlStateShadow::kTexture3D:
        return &unit.texture3D;
    case GlStateShadow::kTexture2DArray:
        return &unit.texture2DArray;
    default:
        return nullptr;
    }
}

GLTextureObject** objectSlot(TextureUnitBinding& unit, GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D:
        return &unit.object2D;
    case GL_TEXTURE_CUBE_MAP:
        return &unit.objectCubeMap;
    case GlStateShadow::kTexture3D:
        return &unit.object3D;
    case GlStateShadow::kTexture2DArray:
        return &unit.object2DArray;
    default:
        return nullptr;
    }
}

// The face indices a face enum writes: FRONT, BACK or both; none for others.
std::pair<int, int> faceRange(GLenum face)
{
    // The pairs are half-open loop bounds, so FRONT_AND_BACK covers both faces and an unknown enum
    // gives an empty loop that records nothing.
    switch (face) {
    case GL_FRONT:
        return {GlStateShadow::Front, GlStateShadow::Front + 1};
    case GL_BACK:
        return {GlStateShadow::Back, GlStateShadow::Back + 1};
    case GL_FRONT_AND_BACK:
        return {GlStateShadow::Front, GlStateShadow::FaceCount};
    default:
        return {0, 0};
    }
}

// Indexed by the record's face index, so the order must match Front and Back; applyDifferences
// uses it to turn an index back into the enum GL expects.
constexpr GLenum kFaceEnums[GlStateShadow::FaceCount] = {GL_FRONT, GL_BACK};

} // namespace

// Asks GL for the unit count, so a GL context must be current. If the query writes nothing, units
// stays 0 and the record still gets one unit slot. The attribute table is filled later by
// initVertexAttribs.
GlStateShadow::GlStateShadow()
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    textureUnitCount = std::max(units, 1);
    textureUnits.resize(static_cast<std::size_t>(textureUnitCount));
}

// Takes the table sizes from the caller instead of asking GL. makeCurrent uses it for a temporary
// record of default values to compare against.
GlStateShadow::GlStateShadow(DefaultRecord, std::int32_t units, std::int32_t attribs)
{
    textureUnitCount = std::max(units, 1);
    textureUnits.resize(static_cast<std::size_t>(textureUnitCount));
    vertexAttribCount = std::max(attribs, 0);
    vertexAttribs.resize(static_cast<std::size_t>(vertexAttribCount));
}

GlStateShadow::~GlStateShadow()
{
    // The wrappers write through s_current, so it must not outlive the record it points to. After
    // this they go on calling GL but record nothing.
    if (s_current == this)
        s_current = nullptr;
    // Gives back the references recordTextureObject took. An object held in two slots was retained
    // twice and is released twice here.
    for (TextureUnitBinding& unit : textureUnits) {
        for (GLTextureObject* object : {unit.object2D, unit.objectCubeMap, unit.object3D, unit.object2DArray}) {
            if (object)
                object->release();
        }
    }
}

void GlStateShadow::initVertexAttribs()
{
    GLint count = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
    // A failed query leaves 0, which makes an empty table; vertexAttrib then returns null for
    // every index and the attribute wrappers record nothing.
    vertexAttribCount = std::max(count, 0);
    vertexAttribs.assign(static_cast<std::size_t>(vertexAttribCount), VertexAttribState {});
}

// Null is allowed and leaves no record current. Without apply only the pointer changes, which
// suits a record whose GL state is already in force.
void GlStateShadow::makeCurrent(GlStateShadow* shadow, bool apply)
{
    if (shadow == s_current)
        return;
    if (apply && shadow) {
        if (s_current) {
            applyDifferences(*shadow, *s_current);
        } else {
            GlStateShadow defaults(DefaultRecord {}, shadow->textureUnitCount, shadow->vertexAttribCount);
            applyDifferences(*shadow, defaults);
        }
    }
    s_current = shadow;
}

// Calls GL directly and not through the wrappers: s_current still points to the previous record
// here, and a wrapper would write the next context's values into it. Both records are left as they
// were.
void GlStateShadow::applyDifferences(const GlStateShadow& next, const GlStateShadow& previous)
{
    // Buffers, framebuffer and renderbuffer are bound without a comparison, as is the program
    // further down; most of the other state is sent only where the records differ.
    glBindBuffer(GL_ARRAY_BUFFER, next.arrayBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, next.elementArrayBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, next.framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, next.renderbuffer);

    static constexpr GLenum targets[] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, kTexture3D, kTexture2DArray};
    // Follows the unit GL has active during the loop. If the previous record had unit 0, the next
    // wants 2 and only unit 1 needs a texture, active ends as 1 and one last call selects unit 2.
    std::uint32_t active = previous.activeUnit;
    // Units the next context has not selected so far are skipped, which keeps the loop short when
    // GL offers many more units than are used.
    std::uint32_t units = std::min<std::uint32_t>(next.unitsInUse, static_cast<std::uint32_t>(next.textureUnitCount));
    for (std::uint32_t i = 0; i < units; ++i) {
        const TextureUnitBinding& n = next.textureUnits[i];
        // A unit beyond the previous record's table is compared with a freshly made binding.
        TextureUnitBinding p;
        if (i < previous.textureUnits.size())
            p = previous.textureUnits[i];
        const GLuint nextNames[] = {n.texture2D, n.textureCubeMap, n.texture3D, n.texture2DArray};
        const GLuint previousNames[] = {p.texture2D, p.textureCubeMap, p.texture3D, p.texture2DArray};
        // One differing name that is not 0 is enough to select the unit, and then each nonzero
        // name on it is bound, including those that already match. With 2D name 4 against 9 and
        // cube name 0 against 6, only the 2D texture is bound.
        bool needsWork = false;
        for (int t = 0; t < 4; ++t)
            needsWork = needsWork || (nextNames[t] != 0 && nextNames[t] != previousNames[t]);
        if (!needsWork)
            continue;
        glActiveTexture(GL_TEXTURE0 + i);
        active = i;
        for (int t = 0; t < 4; ++t) {
            // A 0 is never bound: what the previous context left on the unit stays.
            if (nextNames[t] != 0)
                glBindTexture(targets[t], nextNames[t]);
        }
    }
    if (active != next.activeUnit)
        glActiveTexture(GL_TEXTURE0 + next.activeUnit);

    glUseProgram(next.program);

    for (int i = 0; i < EnableCount; ++i) {
        if (next.enables[i] == previous.enables[i])
            continue;
        if (next.enables[i])
            glEnable(kEnableCaps[i]);
        else
            glDisable(kEnableCaps[i]);
    }

    if (next.blendSrcRGB != previous.blendSrcRGB || next.blendDstRGB != previous.blendDstRGB
        || next.blendSrcAlpha != previous.blendSrcAlpha || next.blendDstAlpha != previous.blendDstAlpha)
        glBlendFuncSeparate(next.blendSrcRGB, next.blendDstRGB, next.blendSrcAlpha, next.blendDstAlpha);

    // Stencil state is compared face by face. If only the back reference value differs, a single
    // call with GL_BACK goes out and the front face is not touched.
    for (int f = 0; f < FaceCount; ++f) {
        if (next.stencilCompare[f] != previous.stencilCompare[f] || next.stencilRef[f] != previous.stencilRef[f]
            || next.stencilValueMask[f] != previous.stencilValueMask[f])
            glStencilFuncSeparate(kFaceEnums[f], next.stencilCompare[f], next.stencilRef[f], next.stencilValueMask[f]);
    }
    for (int f = 0; f < FaceCount; ++f) {
        if (next.stencilWriteMask[f] != previous.stencilWriteMask[f])
            glStencilMaskSeparate(kFaceEnums[f], next.stencilWriteMask[f]);
    }
    for (int f = 0; f < FaceCount; ++f) {
        if (next.stencilFail[f] != previous.stencilFail[f] || next.stencilDepthFail[f] != previous.stencilDepthFail[f]
            || next.stencilDepthPass[f] != previous.stencilDepthPass[f])
            glStencilOpSeparate(kFaceEnums[f], next.stencilFail[f], next.stencilDepthFail[f], next.stencilDepthPass[f]);
    }

    // Compares the bits, not the float values: a NaN component equals itself and causes no
    // repeated call, while 0 and -0 count as different and cost one extra call.
    if (std::memcmp(next.clearColorValue.data(), previous.clearColorValue.data(), sizeof next.clearColorValue) != 0)
        glClearColor(next.clearColorValue[0], next.clearColorValue[1], next.clearColorValue[2],
                     next.clearColorValue[3]);
    if (next.colorWriteMask != previous.colorWriteMask)
        glColorMask(next.colorWriteMask[0], next.colorWriteMask[1], next.colorWriteMask[2], next.colorWriteMask[3]);

    // Never set means GL's own, which the previous context may have changed: leave it.
    const GLRect& s = next.scissorBox;
    if (s.width >= 0 && s.height >= 0)
        glScissor(s.x, s.y, s.width, s.height);
    const GLRect& v = next.viewportBox;
    if (v.width >= 0 && v.height >= 0)
        glViewport(v.x, v.y, v.width, v.height);

    if (next.cullFaceMode != previous.cullFaceMode)
        glCullFace(next.cullFaceMode);
    if (next.frontFaceMode != previous.frontFaceMode)
        glFrontFace(next.frontFaceMode);
    if (next.packAlignment != previous.packAlignment)
        glPixelStorei(GL_PACK_ALIGNMENT, next.packAlignment);
    if (next.unpackAlignment != previous.unpackAlignment)
        glPixelStorei(GL_UNPACK_ALIGNMENT, next.unpackAlignment);

    // A pointer is relative to the buffer bound when it was set: bind that one for it, then
    // put next's ARRAY_BUFFER back, so GL's attribute bindings match the record.
    GLuint boundArray = next.arrayBuffer;
    // Enabled attributes are set again without a comparison. With ARRAY_BUFFER 7 and attributes 0
    // and 1 both from buffer 5, buffer 5 is bound once, both pointers are set, and 7 is bound
    // again after the loop.
    for (std::int32_t k = 0; k < next.vertexAttribCount; ++k) {
        const VertexAttribState& a = next.vertexAttribs[static_cast<std::size_t>(k)];
        if (a.enabled) {
            glEnableVertexAttribArray(static_cast<GLuint>(k));
            if (a.buffer != boundArray) {
                glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
                boundArray = a.buffer;
            }
            // A disabled attribute is only switched off, and only if the previous record had it
            // on; its pointer is not sent. GL may therefore hold another context's pointer for it
            // until it is next enabled and a switch or a vertexAttribPointer call sets it.
            glVertexAttribPointer(static_cast<GLuint>(k), a.size, a.type, a.normalized, a.stride, a.pointer);
        } else if (k < previous.vertexAttribCount && previous.vertexAttribs[static_cast<std::size_t>(k)].enabled) {
            glDisableVertexAttribArray(static_cast<GLuint>(k));
        }
    }
    if (boundArray != next.arrayBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, next.arrayBuffer);
}

// This and the next two counters read the current record's stats and answer 0 when there is no
// current record or it has no stats.
std::int32_t GlStateShadow::drawCallCount()
{
    return s_current && s_current->m_stats ? s_current->m_stats->drawCalls : 0;
}

std::uint64_t GlStateShadow::texturesMadeCount()
{
    return s_current && s_current->m_stats ? s_current->m_stats->texturesMade : 0;
}

std::uint64_t GlStateShadow::texelsUploadedCount()
{
    return s_current && s_current->m_stats ? s_current->m_stats->texelsUploaded : 0;
}

void GlStateShadow::noteUpload(std::uint64_t texels)
{
    if (s_current && s_current->m_stats)
        s_current->m_stats->texelsUploaded += texels;
}

// Unlike drawCalls, which goes up for each draw wherever it lands, drawWork goes up only when the
// current record says it is drawing on the screen.
void GlStateShadow::noteDrawing()
{
    if (s_current && s_current->m_stats && s_current->drawsOnScreen())
        s_current->m_stats->noteDrawing();
}

void GlStateShadow::countDrawCall()
{
    if (s_current && s_current->m_stats)
        ++s_current->m_stats->drawCalls;
    noteDrawing();
}

void GlStateShadow::clear(GLbitfield mask)
{
    glClear(mask);
    // A clear can change the screen's picture, so it counts as drawing work, but it is not a draw
    // call and leaves drawCalls alone.
    noteDrawing();
}

bool GlStateShadow::enabled(GLenum cap) const
{
    int i = enableIndex(cap);
    return i >= 0 && enables[static_cast<std::size_t>(i)];
}

// Null for an index beyond the table. The wrappers pass such an index to GL, which raises its own
// error, and skip the recording.
VertexAttribState* GlStateShadow::vertexAttrib(GLuint index)
{
    if (index >= static_cast<GLuint>(vertexAttribCount))
        return nullptr;
    return &vertexAttribs[index];
}

const TextureUnitBinding* GlStateShadow::unit(std::uint32_t index) const
{
    if (index >= static_cast<std::uint32_t>(textureUnitCount))
        return nullptr;
    return &textureUnits[index];
}

void GlStateShadow::activeTexture(GLenum unit)
{
    glActiveTexture(unit);
    GlStateShadow* s = s_current;
    // A unit below TEXTURE0 wraps to a huge index and is ignored like any beyond the table.
    std::uint32_t index = unit - GL_TEXTURE0;
    if (!s || index >= static_cast<std::uint32_t>(s->textureUnitCount))
        return;
    // Reached only for a unit in the table; otherwise the record keeps its old active unit, as GL
    // does after an invalid one. Selecting GL_TEXTURE3 gives index 3 and raises unitsInUse to 4,
    // and selecting unit 0 afterwards leaves it at 4.
    s->activeUnit = index;
    s->unitsInUse = std::max(s->unitsInUse, index + 1);
}

// Records the name only, not a texture object. The object slot may then disagree with the name,
// which is why holdsTexture checks both.
void GlStateShadow::bindTexture(GLenum target, GLuint name)
{
    glBindTexture(target, name);
    recordTextureName(target, name);
}

void GlStateShadow::bindBuffer(GLenum target, GLuint name)
{
    glBindBuffer(target, name);
    GlStateShadow* s = s_current;
    if (!s)
        return;
    if (target == GL_ARRAY_BUFFER)
        s->arrayBuffer = name;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        s->elementArrayBuffer = name;
}

void GlStateShadow::bindFramebuffer(GLenum target, GLuint name)
{
    glBindFramebuffer(target, name);
    if (s_current)
        s_current->framebuffer = name;
}

void GlStateShadow::bindRenderbuffer(GLenum target, GLuint name)
{
    glBindRenderbuffer(target, name);
    if (s_current)
        s_current->renderbuffer = name;
}

void GlStateShadow::useProgram(GLuint program)
{
    glUseProgram(program);
    if (s_current)
        s_current->program = program;
}

void GlStateShadow::viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    glViewport(x, y, width, height);
    if (s_current)
        s_current->viewportBox = {x, y, width, height};
}

void GlStateShadow::scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    glScissor(x, y, width, height);
    if (s_current)
        s_current->scissorBox = {x, y, width, height};
}

void GlStateShadow::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    glClearColor(r, g, b, a);
    if (s_current)
        s_current->clearColorValue = {r, g, b, a};
}

void GlStateShadow::colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    glColorMask(r, g, b, a);
    // Stored as booleans, so that 1 and any other nonzero value compare as equal at a record
    // switch.
    if (s_current)
        s_current->colorWriteMask = {r != GL_FALSE, g != GL_FALSE, b != GL_FALSE, a != GL_FALSE};
}

void GlStateShadow::enable(GLenum cap)
{
    glEnable(cap);
    recordEnable(cap, true);
}

void GlStateShadow::disable(GLenum cap)
{
    glDisable(cap);
    recordEnable(cap, false);
}

void GlStateShadow::cullFace(GLenum mode)
{
    glCullFace(mode);
    if (s_current)
        s_current->cullFaceMode = mode;
}

void GlStateShadow::frontFace(GLenum mode)
{
    glFrontFace(mode);
    if (s_current)
        s_current->frontFaceMode = mode;
}

void GlStateShadow::blendFunc(GLenum source, GLenum destination)
{
    glBlendFunc(source, destination);
    // The single pair is stored for both colour and alpha, so applyDifferences can use
    // glBlendFuncSeparate whichever of the two wrappers set it.
    if (GlStateShadow* s = s_current) {
        s->blendSrcRGB = s->blendSrcAlpha = source;
        s->blendDstRGB = s->blendDstAlpha = destination;
    }
}

void GlStateShadow::blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    if (GlStateShadow* s = s_current) {
        s->blendSrcRGB = srcRGB;
        s->blendDstRGB = dstRGB;
        s->blendSrcAlpha = srcAlpha;
        s->blendDstAlpha = dstAlpha;
    }
}

void GlStateShadow::stencilFunc(GLenum func, GLint ref, GLuint mask)
{
    glStencilFunc(func, ref, mask);
    recordStencilFuncSeparate(GL_FRONT_AND_BACK, func, ref, mask);
}

void GlStateShadow::stencilMask(GLuint mask)
{
    glStencilMask(mask);
    if (s_current)
        recordStencilMaskSeparate(*s_current, GL_FRONT_AND_BACK, mask);
}

void GlStateShadow::stencilMaskSeparate(GLenum face, GLuint mask)
{
    glStencilMaskSeparate(face, mask);
    if (s_current)
        recordStencilMaskSeparate(*s_current, face, mask);
}

// Takes the record as an argument, so callers must have checked s_current, whereas the other two
// stencil helpers check it themselves.
void GlStateShadow::recordStencilMaskSeparate(GlStateShadow& s, GLenum face, GLuint mask)
{
    auto [from, to] = faceRange(face);
    for (int f = from; f < to; ++f)
        s.stencilWriteMask[static_cast<std::size_t>(f)] = mask;
}

void GlStateShadow::stencilOp(GLenum fail, GLenum zfail, GLenum zpass)
{
    glStencilOp(fail, zfail, zpass);
    recordStencilOpSeparate(GL_FRONT_AND_BACK, fail, zfail, zpass);
}

void GlStateShadow::stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    glStencilOpSeparate(face, fail, zfail, zpass);
    recordStencilOpSeparate(face, fail, zfail, zpass);
}

void GlStateShadow::pixelStorei(GLenum pname, GLint value)
{
    glPixelStorei(pname, value);
    GlStateShadow* s = s_current;
    if (!s)
        return;
    // Only the two alignments are recorded. Any other parameter reaches GL but is not put back
    // when records are switched.
    if (pname == GL_PACK_ALIGNMENT)
        s->packAlignment = value;
    else if (pname == GL_UNPACK_ALIGNMENT)
        s->unpackAlignment = value;
}

void GlStateShadow::vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                        const void* pointer)
{
    glVertexAttribPointer(index, size, type, normalized, stride, pointer);
    GlStateShadow* s = s_current;
    VertexAttribState* a = s ? s->vertexAttrib(index) : nullptr;
    if (!a)
        return;
    a->size = size;
    a->type = type;
    a->normalized = normalized != GL_FALSE;
    a->stride = stride;
    a->pointer = pointer;
    // GL ties the attribute to the buffer bound at this moment, and a later bindBuffer does not
    // change that. applyDifferences needs this name to set the same pointer again.
    a->buffer = s->arrayBuffer;
}

void GlStateShadow::enableVertexAttribArray(GLuint index)
{
    glEnableVertexAttribArray(index);
    if (VertexAttribState* a = s_current ? s_current->vertexAttrib(index) : nullptr)
        a->enabled = true;
}

void GlStateShadow::disableVertexAttribArray(GLuint index)
{
    glDisableVertexAttribArray(index);
    if (VertexAttribState* a = s_current ? s_current->vertexAttrib(index) : nullptr)
        a->enabled = false;
}

void GlStateShadow::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    glDrawArrays(mode, first, count);
    countDrawCall();
}

void GlStateShadow::drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    glDrawElements(mode, count, type, offset);
    countDrawCall();
}

void GlStateShadow::deleteBuffer(GLuint name)
{
    glDeleteBuffers(1, &name);
    GlStateShadow* s = s_current;
    // GL ignores name 0, and 0 in the record means nothing is bound, so there is nothing to
    // update.
    if (!s || name == 0)
        return;
    if (s->arrayBuffer == name)
        s->arrayBuffer = 0;
    if (s->elementArrayBuffer == name)
        s->elementArrayBuffer = 0;
    // GL drops a deleted buffer from the current bindings, and the record follows. Otherwise a
    // later switch would bind the deleted name again. Only the current record is updated.
    for (VertexAttribState& a : s->vertexAttribs) {
        if (a.buffer == name)
            a.buffer = 0;
    }
}

GLuint GlStateShadow::genBuffer()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    return name;
}

GLuint GlStateShadow::genFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

GLuint GlStateShadow::genRenderbuffer()
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    return name;
}

GLenum GlStateShadow::getError()
{
    // An error stored by recordError is reported before GL's own and cleared by the read, so the
    // next call reaches glGetError.
    if (s_current && s_current->pendingError != GL_NO_ERROR)
        return std::exchange(s_current->pendingError, GLenum(GL_NO_ERROR));
    return glGetError();
}

void GlStateShadow::recordError(GLenum error)
{
    // The first error wins until it is read: after INVALID_ENUM and then INVALID_VALUE, getError
    // returns INVALID_ENUM and the second is lost.
    if (s_current && s_current->pendingError == GL_NO_ERROR)
        s_current->pendingError = error;
}

GLuint GlStateShadow::genTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (s_current && s_current->m_stats)
        ++s_current->m_stats->texturesMade;
    return name;
}

void GlStateShadow::deleteFramebuffer(GLuint name)
{
    glDeleteFramebuffers(1, &name);
}

void GlStateShadow::deleteRenderbuffer(GLuint name)
{
    glDeleteRenderbuffers(1, &name);
}

void GlStateShadow::deleteTexture(GLuint name)
{
    glDeleteTextures(1, &name);
}

void GlStateShadow::readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* data)
{
    // With null data no GL call is made, so no error is raised either.
    if (data)
        glReadPixels(x, y, width, height, format, type, data);
}

namespace {

// Shared by attributes and uniforms, whose query functions have the same signature. When the
// longest name has no length, out is left untouched; when the query itself fails, out.name is
// emptied and type and size keep their old values.
template<typename Query>
bool getActive(GLuint program, GLuint index, GLenum lengthName, ActiveInfo& out, Query query)
{
    GLint maxLength = 0;
    glGetProgramiv(program, lengthName, &maxLength);
    if (maxLength <= 0)
        return false;
    out.name.assign(static_cast<std::size_t>(maxLength), '\0');
    GLsizei written = 0;
    // GL writes no outputs when the query fails, so a size still at -1 afterwards means the index
    // or program was not accepted.
    GLint size = -1;
    GLenum type = 0;
    query(program, index, maxLength, &written, &size, &type, out.name.data());
    if (size < 0) {
        out.name.clear();
        return false;
    }
    // The maximum length includes the terminating null but the written count does not. A name of 7
    // characters in a buffer of 8 is cut to 7, so the string holds no trailing null.
    out.name.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, maxLength)));
    out.type = type;
    out.size = size;
    return true;
}

// The two function pointers let programs and shaders share this code. GL reports a length of 0
// when there is no log, which gives an empty string without a second call.
std::string infoLog(GLuint object, void (*getiv)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*))
{
    GLint length = 0;
    getiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return {};
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

} // namespace

bool GlStateShadow::getActiveAttrib(GLuint program, GLuint index, ActiveInfo& out)
{
    // Program 0 is answered here, without a GL call that would raise an error.
    if (program == 0)
        return false;
    return getActive(program, index, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, out, glGetActiveAttrib);
}

bool GlStateShadow::getActiveUniform(GLuint program, GLuint index, ActiveInfo& out)
{
    return getActive(program, index, GL_ACTIVE_UNIFORM_MAX_LENGTH, out, glGetActiveUniform);
}

std::string GlStateShadow::getProgramInfoLog(GLuint program)
{
    return infoLog(program, glGetProgramiv, glGetProgramInfoLog);
}

std::string GlStateShadow::getShaderInfoLog(GLuint shader)
{
    return infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
}

void GlStateShadow::recordEnable(GLenum cap, bool on)
{
    int i = enableIndex(cap);
    if (s_current && i >= 0)
        s_current->enables[static_cast<std::size_t>(i)] = on;
}

void GlStateShadow::recordStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    GlStateShadow* s = s_current;
    if (!s)
        return;
    auto [from, to] = faceRange(face);
    for (int f = from; f < to; ++f) {
        auto i = static_cast<std::size_t>(f);
        s->stencilCompare[i] = func;
        s->stencilRef[i] = ref;
        s->stencilValueMask[i] = mask;
    }
}

void GlStateShadow::recordStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    GlStateShadow* s = s_current;
    if (!s)
        return;
    auto [from, to] = faceRange(face);
    for (int f = from; f < to; ++f) {
        auto i = static_cast<std::size_t>(f);
        s->stencilFail[i] = fail;
        s->stencilDepthFail[i] = zfail;
        s->stencilDepthPass[i] = zpass;
    }
}

void GlStateShadow::recordTextureName(GLenum target, GLuint name)
{
    GlStateShadow* s = s_current;
    // The record's active unit decides which slot is written, so activeTexture must have selected
    // the unit through the wrapper first.
    if (!s || s->activeUnit >= s->textureUnits.size())
        return;
    if (GLuint* slot = nameSlot(s->textureUnits[s->activeUnit], target))
        *slot = name;
}

// Makes no GL call; it stores the object and its name in the active unit's slots. The record holds
// one reference per filled slot, and null empties the slot and sets the name to 0.
void GlStateShadow::recordTextureObject(GLenum target, GLTextureObject* texture)
{
    GlStateShadow* s = s_current;
    if (!s || s->activeUnit >= s->textureUnits.size())
        return;
    TextureUnitBinding& unit = s->textureUnits[s->activeUnit];
    GLTextureObject** slot = objectSlot(unit, target);
    // Both slot lookups accept the same four targets, so once this check has passed nameSlot
    // cannot return null below.
    if (!slot)
        return;
    // Take the new reference before dropping the old: rebinding the same object must not end it.
    if (texture)
        texture->retain();
    if (GLTextureObject* old = *slot)
        old->release();
    *slot = texture;
    *nameSlot(unit, target) = texture ? texture->glName() : 0;
}

// Takes the object out of every slot of the current record, on all units, and gives back one
// reference per slot. The recorded names stay, so holdsTexture with null still answers false for
// such a slot until something else is bound.
void GlStateShadow::releaseTextureObject(GLTextureObject* texture)
{
    GlStateShadow* s = s_current;
    if (!s || !texture)
        return;
    for (TextureUnitBinding& unit : s->textureUnits) {
        for (GLTextureObject** slot : {&unit.object2D, &unit.objectCubeMap, &unit.object3D, &unit.object2DArray}) {
            if (*slot == texture) {
                *slot = nullptr;
                // The slot is emptied first because this release may end the object. Later slots
                // only compare the pointer's value and do not read through it.
                texture->release();
            }
        }
    }
}

// True only if the active unit holds this object and also its current name. With object A recorded
// and another name then bound through bindTexture, the answer is false. Null counts as held when
// the slot is empty and the name is 0.
bool GlStateShadow::holdsTexture(GLenum target, const GLTextureObject* texture)
{
    GlStateShadow* s = s_current;
    if (!s || s->activeUnit >= s->textureUnits.size())
        return false;
    TextureUnitBinding& unit = s->textureUnits[s->activeUnit];
    GLTextureObject** object = objectSlot(unit, target);
    return object && *object == texture && *nameSlot(unit, target) == (texture ? texture->glName() : 0);
}

GLuint GlStateShadow::boundTextureName(GLenum unit, GLenum target)
{
    GlStateShadow* s = s_current;
    if (!s)
        return 0;
    // Accepts either a unit enum or a plain index. GL_TEXTURE0 is 0x84C0, so 0x84C2 becomes 2,
    // while a 2 passes through unchanged.
    std::uint32_t index = unit > 0x84BF ? unit - GL_TEXTURE0 : unit;
    if (index >= static_cast<std::uint32_t>(s->textureUnitCount))
        return 0;
    // Textures are recorded under the cube map target, so a face target is first turned into it;
    // other targets without a slot give 0.
    const GLuint* slot = nameSlot(s->textureUnits[index], cubeMapTargetOf(target));
    return slot ? *slot : 0;
}

GLenum cubeMapTargetOf(GLenum target)
{
    // The six face enums are consecutive, running from POSITIVE_X to NEGATIVE_Z, so a range check
    // covers them all.
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        return GL_TEXTURE_CUBE_MAP;
    return target;
}

// The context is made current first because the bind acts on whatever is current. The framebuffer
// comes from the context's record when the scope ends, so this undoes binds the record did not
// see; one made through bindFramebuffer on the same record would itself be what is bound again.
FramebufferRestorer::~FramebufferRestorer()
{
    m_context.makeCurrent();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_context.stateShadow()->boundFramebuffer());
    m_context.applyViewportAndScissor(true);
}

} // namespace ostrel
