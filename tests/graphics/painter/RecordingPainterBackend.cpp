/*
 * Fills a call table whose entries log each call by name and keep copies of its arguments, so
 * assertions can run after the painter has reused its memory. The table's user pointer leads every
 * entry back to the recorder, which must therefore stay at one address and outlive the painter
 * that holds the table. Paths and texels are copied during the call, while text and image commands
 * are moved in and owned from then on. Text commands run only at a flush.
 */
#include "tests/graphics/painter/RecordingPainterBackend.h"

#include <algorithm>

namespace ostrel::test {

namespace {

RecordingPainterBackend& self(void* user)
{
    return *static_cast<RecordingPainterBackend*>(user);
}

// The copied path struct still points into the painter's own memory, so later reads must go to the
// three vectors. A null strip leaves its vector empty, and a count of 0 gives an empty list.
std::vector<RecordedPath> copyPaths(const PainterPath* paths, int count)
{
    std::vector<RecordedPath> copies;
    for (int i = 0; i < count; ++i) {
        const PainterPath& path = paths[i];
        RecordedPath copy;
        copy.path = path;
        if (path.fill)
            copy.fill.assign(path.fill, path.fill + path.fillCount);
        if (path.stroke)
            copy.stroke.assign(path.stroke, path.stroke + path.strokeCount);
        if (path.clip)
            copy.clip.assign(path.clip, path.clip + path.clipCount);
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

PainterBackend RecordingPainterBackend::table(bool edgeAntialias)
{
    PainterBackend backend;
    backend.user = this;
    backend.edgeAntialias = edgeAntialias ? 1 : 0;
    backend.create = [](void* user) {
        self(user).calls.push_back("create");
        // Read when the call arrives, so a test may change the result even after it has taken the
        // table.
        return self(user).createResult;
    };
    backend.createTexture = [](void* user, int type, int width, int height, int flags, const std::uint8_t* data) {
        RecordingPainterBackend& b = self(user);
        b.calls.push_back("createTexture");
        // Counting up before use makes the first id 1, so 0 is not handed out, and the return
        // below gives back the same id.
        RecordedTexture texture {++b.nextTextureId, type, width, height, flags, {}};
        // Four bytes a texel for RGBA and one for other types: a 1024 by 1 RGBA texture copies
        // 4096 bytes, and the caller's data must hold that many.
        std::size_t bytes = std::size_t(width) * std::size_t(height) * (type == PainterTextureRGBA ? 4 : 1);
        texture.data.assign(data, data + bytes);
        b.textures.push_back(std::move(texture));
        return b.nextTextureId;
    };
    backend.deleteTexture = [](void* user, int image) {
        self(user).calls.push_back("deleteTexture");
        // Only the id is noted. The recorded texture stays in its list, so its texels can still be
        // compared after deletion.
        self(user).deletedTextures.push_back(image);
        return 1;
    };
    backend.setViewport = [](void* user, float width, float height, float ratio) {
        self(user).calls.push_back("setViewport");
        self(user).viewport = {width, height, ratio};
    };
    backend.flushFrame = [](void* user, int) {
        RecordingPainterBackend& b = self(user);
        b.calls.push_back("flushFrame");
        // A GL back end draws the text commands here, then destroys them.
        for (RecordedCommand& command : b.commands) {
            // Image commands have no text and are skipped. Commands stay in the list after
            // running, so a second flush would run them again.
            if (command.text)
                command.text->execute(int(b.viewport[0]), int(b.viewport[1]), false);
        }
    };
    backend.drawFill = [](void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                          float fringe, const float* bounds, const PainterPath* paths, int count) {
        RecordingPainterBackend& b = self(user);
        b.calls.push_back("drawFill");
        b.fills.push_back(
            {paint, blend, scissor, fringe, 0, {bounds[0], bounds[1], bounds[2], bounds[3]}, copyPaths(paths, count)});
    };
    backend.drawStroke = [](void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                            float fringe, float strokeWidth, const PainterPath* paths, int count) {
        RecordingPainterBackend& b = self(user);
        b.calls.push_back("drawStroke");
        b.strokes.push_back({paint, blend, scissor, fringe, strokeWidth, {}, copyPaths(paths, count)});
    };
    backend.setClip = [](void* user, const BlendState& blend, const PainterPath* paths, int count) {
        RecordingPainterBackend& b = self(user);
        b.calls.push_back("setClip");
        b.clips.push_back({PaintStyle(), blend, Scissor(), 0, 0, {}, copyPaths(paths, count)});
    };
    backend.resetClip = [](void* user) { self(user).calls.push_back("resetClip"); };
    backend.narrowClip = [](void* user, const BlendState& blend, const PainterPath* paths, int count) {
        auto& b = self(user);
        b.calls.push_back("narrowClip");
        // Narrowed clips share the list with those of setClip; the names in the call log tell them
        // apart.
        b.clips.push_back({PaintStyle(), blend, Scissor(), 0, 0, {}, copyPaths(paths, count)});
    };
    backend.drawText = [](void* user, std::unique_ptr<PainterTextCommand> command, const BlendState& blend,
                          const PaintStyle& paint, const Scissor&) {
        self(user).calls.push_back("drawText");
        self(user).commands.push_back({paint, blend, std::move(command), nullptr});
    };
    backend.drawImage = [](void* user, ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint,
                           const Scissor&) {
        self(user).calls.push_back("drawImage");
        // The command arrives by reference and is moved from, so the caller's object gives up its
        // contents here.
        self(user).commands.push_back({paint, blend, nullptr, std::make_unique<ImageDrawCommand>(std::move(command))});
    };
    backend.destroy = [](void* user) {
        self(user).calls.push_back("destroy");
        // A count rather than a flag, so a second destroy would show as 2.
        ++self(user).destroyed;
    };
    return backend;
}

std::size_t RecordingPainterBackend::count(const std::string& call) const
{
    // Whole names are compared, so counting "create" leaves out "createTexture".
    return std::size_t(std::count(calls.begin(), calls.end(), call));
}

} // namespace ostrel::test
