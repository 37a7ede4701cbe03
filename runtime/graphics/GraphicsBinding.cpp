// What the graphics library gives a script engine: the ostrel_native functions
// toDataUrl and saveToFile, the font functions, and the classes of the "Canvas2D"
// and "WebGL" installers.

#include "runtime/core/Log.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/batch/GLBatch.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/image/DataUrl.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/graphics/text/TextBinding.h"
#include "runtime/graphics/webgl/WebGLBinding.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/TypedArrayArg.h"

namespace ostrel {

// The classes of the 2D canvas layer on ostrel_native.
void installCanvas2DClasses(JSContextRef ctx, JSObjectRef ostrelNative)
{
    installImageClass(ctx, ostrelNative);
    installCanvasRenderingContext2DClass(ctx, ostrelNative);
}

WebLibrary::PngDataUrlEncoder GraphicsLibrary::pngDataUrlEncoder()
{
    return [](const std::uint8_t* rgba, std::int32_t width, std::int32_t height) {
        return encodePngDataURL(rgba, width, height, false, 0, 0);
    };
}

void GraphicsLibrary::registerScript(ScriptRegistry& registry, std::function<ResourceLocator*()> locator)
{
    registerTextFunctions(registry, *m_fontCache, std::move(locator));
    registry.addFunction("toDataUrl", [](const NativeArgs& a) {
        std::int32_t width = a.i32(1);
        std::int32_t height = a.i32(2);
        std::size_t needed = rgbaByteLength(width, height);
        TypedArrayArg pixels(a.ctx(), a.at(0));
        // The pixels are script memory: never read past their real end.
        if (!needed || pixels.empty() || pixels.byteLength() < needed) {
            nativeLog(LogLevel::Error, "toDataUrl: %zu bytes for %dx%d pixels",
                      pixels.empty() ? std::size_t(0) : pixels.byteLength(), width, height);
            return a.makeString(std::string());
        }
        return a.makeString(
            encodePngDataURL(static_cast<const std::uint8_t*>(pixels.bytes()), width, height, false, 0, 0));
    });
    registry.addFunction("saveToFile", [](const NativeArgs& a) {
        saveDataURLToPhotoAlbum(a.text(0), a.text(1));
        return a.makeUndefined();
    });
    registry.addClassInstaller("Canvas2D", installCanvas2DClasses);
    registry.addClassInstaller("WebGL", [](JSContextRef ctx, JSObjectRef target) {
        installWebGLClasses(ctx, target);
        // The batching classes come last.
        installGLBatchClasses(ctx, target);
    });
}

} // namespace ostrel
