// The executor of the render command list: each word of a sealed list becomes
// the WebGL calls it stands for. GL state it sets (framebuffer, scissor,
// stencil, blend) outlives one execution, so a frame executed in two parts
// draws as if in one.

#include "runtime/core/Log.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/Geometry.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/render/OpenGLRenderer.h"

#include <cstdio>

namespace ostrel::nr {

namespace {

struct BlendPair {
    GLenum source;
    GLenum destination;
};

// Indexed by the mode of SetBlendMode. Mode 0 expects premultiplied colours, mode 1 adds, and
// modes 2 and 3 draw no colour but scale what is there: over a target alpha of 0.8, a source alpha
// of 0.25 leaves 0.6 in mode 2 and 0.2 in mode 3.
constexpr BlendPair kBlendModes[] = {
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ONE},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ZERO, GL_SRC_ALPHA},
};

// The ready texture a text or graphics draw names, or null. `missing` is set
// when the node cannot have one at all (the draw is then an error).
WebGLTexture* rasterTextureOf(SceneTables& tables, std::int32_t nodeId, bool text, bool& missing)
{
    missing = false;
    DisplayObject* node = tables.node(nodeId);
    const RasterTexture* raster = nullptr;
    if (text) {
        if (!node || node->kind() != NodeKind::TextField) {
            missing = true;
            return nullptr;
        }
        raster = node->rasterTexture();
    } else {
        // A graphics node is its own graphics; a sprite may have none.
        if (!node || (node->kind() != NodeKind::Graphics && node->kind() != NodeKind::Sprite)) {
            missing = true;
            return nullptr;
        }
        raster = node->rasterTexture();
        // A sprite without a raster has no graphics to draw, which is an error; a graphics node
        // without one falls through to the check below and counts as merely not ready.
        if (!raster && node->kind() == NodeKind::Sprite) {
            missing = true;
            return nullptr;
        }
    }
    // Null with `missing` still false: the caller skips the draw without logging.
    if (!raster || !raster->ready || !raster->texture || raster->texture->glName() == 0)
        return nullptr;
    return raster->texture.get();
}

} // namespace

// Walks the words with three running values: `at` is the current command, `offset` the first index
// of the next draw within the uploaded segment, `uploaded` the index source in force. A failed
// list or an absent context skips the commands but still reaches the release queue step at the
// end.
void OpenGLRenderer::executeCommandList()
{
    RenderCommandList& list = commands();
    if (list.failed()) {
        nativeLog(LogLevel::Error, "%s", "openGLRender: the command list could not grow, the frame is dropped");
    } else if (m_webgl) {
        // Sealing writes the end position into word 0, so it has to come before the read of `end`,
        // which is exclusive.
        list.seal();
        WebGLRenderingContext& gl = *m_webgl;
        const std::int32_t end = list.intAt(0);
        std::int32_t offset = 0;
        bool uploaded = false;
        std::int32_t at = 1;
        while (at < end) {
            const std::int32_t id = list.intAt(at);
            std::int32_t length = renderCommandLength(id);
            // Stepping by a length of 0 would loop forever, so an unknown id costs one word and
            // the word after it is tried as an id. An unknown 13 followed by 7 would therefore run
            // ScissorOff.
            if (length == 0) {
                std::printf("openGLRender undefined cmd id: %d \n", id);
                std::fflush(stdout);
                ++at;
                continue;
            }
            // A command cut off by the end of the list would read words of an older frame.
            if (at + length > end)
                break;
            // Both readers count from the id word, so argument 1 is word(1). They see the same
            // bits; the one used must match the type the recorder stored.
            auto word = [&](std::int32_t k) { return list.intAt(at + k); };
            auto real = [&](std::int32_t k) { return list.floatAt(at + k); };
            switch (static_cast<RenderCommand>(id)) {
            case RenderCommand::Clear:
                // GL keeps this clear colour, and ClearBuffers sets none of its own, so its colour
                // clear uses whichever was set last.
                gl.clearColor(0, 0, 0, 0);
                gl.clear(GL_COLOR_BUFFER_BIT);
                break;
            case RenderCommand::DrawTexture:
                if (WebGLTexture* texture = getTexture(word(1)))
                    drawWithTexture(texture, word(2), offset);
                // The offset moves on even when the texture is not available, because the skipped
                // triangles keep their place in the index order. Two triangles advance it by 6;
                // without that, later draws would use this draw's geometry.
                offset += word(2) * 3;
                break;
            case RenderCommand::SetBlendMode: {
                std::int32_t mode = word(1);
                // A mode outside 0 to 3 leaves the previous blend function in force.
                if (mode >= 0 && mode < static_cast<std::int32_t>(std::size(kBlendModes)))
                    gl.blendFunc(kBlendModes[mode].source, kBlendModes[mode].destination);
                break;
            }
            // Id 0 means the frame's own target: the render buffer script selected, at its actual
            // size, if there is one. A known positive id binds that buffer with the recorded size
            // as viewport. Anything else goes to the screen. The bound id is kept because
            // ScissorOn and StencilOn ask for the bound buffer later.
            case RenderCommand::BindRenderTarget: {
                RenderBuffer* scripted = scriptRenderBuffer();
                RenderBuffer* buffer = word(1) > 0 ? m_tables.renderBuffer(word(1)) : nullptr;
                if (word(1) == 0 && scripted) {
                    m_boundRenderBufferId = scripted->id();
                    bindTarget(scripted);
                    setViewport(static_cast<float>(scripted->width()), static_cast<float>(scripted->height()));
                } else if (buffer) {
                    m_boundRenderBufferId = buffer->id();
                    bindTarget(buffer);
                    setViewport(real(2), real(3));
                } else {
                    m_boundRenderBufferId = 0;
                    bindTarget(nullptr);
                    setViewport(m_screenTarget.width, m_screenTarget.height);
                }
                break;
            }
            case RenderCommand::ResizeBuffer:
                if (RenderBuffer* buffer = m_tables.renderBuffer(word(1)))
                    buffer->resize(checkedFloatToInt(real(2)), checkedFloatToInt(real(3)));
                break;
            case RenderCommand::ScissorOn: {
                gl.enable(GL_SCISSOR_TEST);
                // The height comes from the bound buffer itself where there is one, since the
                // viewport may have been set from a recorded size that differs from it.
                float targetHeight = m_viewportHeight;
                if (RenderBuffer* bound = boundRenderBuffer())
                    targetHeight = static_cast<float>(bound->height());
                else if (RenderBuffer* scripted = scriptRenderBuffer())
                    targetHeight = static_cast<float>(scripted->height());
                // GL counts scissor rows from the bottom, and the recorded y is relative to the
                // target's height. With a target 800 high, y -300 and height 200 give a box from
                // row 500 up to row 699. Fractions are cut off by the casts.
                gl.scissor(static_cast<GLint>(real(1)), static_cast<GLint>(targetHeight + real(2)),
                           static_cast<GLsizei>(real(3)), static_cast<GLsizei>(real(4)));
                break;
            }
            case RenderCommand::ScissorOff:
                gl.disable(GL_SCISSOR_TEST);
                break;
            case RenderCommand::StencilOn:
                // Without a stencil attachment GL lets the stencil test pass everywhere, so masks
                // would not clip; the buffer gets one before the test is enabled.
                if (RenderBuffer* bound = boundRenderBuffer())
                    bound->ensureStencil();
                gl.enable(GL_STENCIL_TEST);
                break;
            case RenderCommand::StencilOff:
                gl.disable(GL_STENCIL_TEST);
                break;
            case RenderCommand::PushMask:
            case RenderCommand::PopMask:
                drawMaskQuad(word(1), id == static_cast<std::int32_t>(RenderCommand::PushMask), offset);
                // A mask quad is two triangles taken from the same index stream as the draws,
                // hence six indices.
                offset += 6;
                break;
            case RenderCommand::ClearBuffers:
                if (word(1))
                    gl.clear(GL_COLOR_BUFFER_BIT);
                if (word(2))
                    gl.clear(GL_DEPTH_BUFFER_BIT);
                if (word(3))
                    gl.clear(GL_STENCIL_BUFFER_BIT);
                break;
            case RenderCommand::UploadVertices: {
                std::int32_t first = word(1);
                std::int32_t last = word(2);
                // The range is half open and counted in floats of 4 bytes: 100 to 180 uploads 80
                // floats, 320 bytes. A reversed or out-of-range pair uploads nothing and leaves
                // the buffer's old contents.
                if (first >= 0 && last >= first && last <= kVertexFloats)
                    gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(last - first) * 4, vertices() + first,
                                  GL_STREAM_DRAW);
                // bufferData replaces the whole buffer, so the new segment's draws count from its
                // start again.
                offset = 0;
                break;
            }
            case RenderCommand::DrawRenderBuffer: {
                RenderBuffer* buffer = m_tables.renderBuffer(word(1));
                if (buffer && buffer->texture())
                    drawWithTexture(buffer->texture(), word(2), offset);
                offset += word(2) * 3;
                break;
            }
            case RenderCommand::DrawTextureFiltered: {
                WebGLTexture* texture = getTexture(word(1));
                FilterData* filter = m_tables.filter(word(3));
                // A missing filter drops the draw instead of showing the texture unfiltered. Both
                // sizes are passed as -1 here, while the render buffer variant below passes the
                // buffer's real size.
                if (texture && filter)
                    drawWithFilter(texture, filter, word(2), offset, -1, -1);
                offset += word(2) * 3;
                break;
            }
            case RenderCommand::DrawRenderBufferFiltered: {
                RenderBuffer* buffer = m_tables.renderBuffer(word(1));
                FilterData* filter = m_tables.filter(word(3));
                if (buffer && buffer->texture() && filter)
                    drawWithFilter(buffer->texture(), filter, word(2), offset, static_cast<float>(buffer->width()),
                                   static_cast<float>(buffer->height()));
                offset += word(2) * 3;
                break;
            }
            case RenderCommand::DrawText:
            case RenderCommand::DrawGraphics:
            case RenderCommand::DrawTextFiltered:
            case RenderCommand::DrawGraphicsFiltered: {
                bool text = id == static_cast<std::int32_t>(RenderCommand::DrawText)
                    || id == static_cast<std::int32_t>(RenderCommand::DrawTextFiltered);
                bool filtered = id == static_cast<std::int32_t>(RenderCommand::DrawTextFiltered)
                    || id == static_cast<std::int32_t>(RenderCommand::DrawGraphicsFiltered);
                // Separates a node that cannot be drawn, which is logged, from a raster that is
                // not ready yet, which is skipped quietly.
                bool missing = false;
                WebGLTexture* texture = rasterTextureOf(m_tables, word(1), text, missing);
                if (missing)
                    nativeLog(LogLevel::Error, "%s%d",
                              text ? "draw text id error = " : "draw graphic id error = ", word(1));
                // The filter word is read only on the filtered path: the unfiltered commands are
                // three words long, so word(3) would already be the id of the next command.
                if (texture && !filtered)
                    drawWithTexture(texture, word(2), offset);
                else if (texture)
                    if (FilterData* filter = m_tables.filter(word(3)))
                        drawWithFilter(texture, filter, word(2), offset, -1, -1);
                offset += word(2) * 3;
                break;
            }
            case RenderCommand::IndexSource:
                // Holds for the UploadIndices commands that follow in this execution; it starts
                // out false, so IndexSource has to come before them.
                uploaded = word(1) == 1;
                break;
            case RenderCommand::UploadIndices: {
                std::int32_t first = word(1);
                std::int32_t last = word(2);
                // Mesh frames overwrite the element buffer with their own 16-bit indices (6 to 18
                // uploads 12 of them, 24 bytes) and note that the static ones are gone. A later
                // frame without meshes then restores the static quad indices only when that note
                // is set, and ignores the recorded range.
                if (uploaded) {
                    if (first >= 0 && last >= first && last <= kIndexCount)
                        gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(last - first) * 2,
                                      indices() + first, GL_STREAM_DRAW);
                    m_staticIndicesCurrent = false;
                } else if (!m_staticIndicesCurrent) {
                    uploadStaticIndices();
                }
                offset = 0;
                break;
            }
            case RenderCommand::SetSmoothing: {
                WebGLTexture* texture = getTexture(word(1));
                GLint filter = word(2) == 1 ? GL_LINEAR : GL_NEAREST;
                if (texture)
                    texture->setSmoothing(word(2) == 1);
                // Filtering is state of the bound texture object, so the bind must precede the two
                // parameter calls. It also replaces whatever the active texture unit had bound.
                gl.bindTexture(GL_TEXTURE_2D, texture);
                gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                break;
            }
            }
            // Advances by the table's length, not by what the case read, so arguments that no case
            // uses, such as the source kind of DrawTexture, are stepped over.
            at += length;
        }
    }
    // Nothing of this frame refers to what script let go of any more.
    // Released records outlive an early execution: the walk may still draw them.
    if (!executingEarly())
        displayList().releaseQueue().flush();
}

} // namespace ostrel::nr
