// The script classes of WebGL objects and extensions on ostrel_native. None can
// be constructed from script; their instances come from the context.

#include "runtime/graphics/webgl/WebGLBinding.h"

#include "runtime/graphics/webgl/WebGLExtension.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

void installWebGLClasses(JSContextRef ctx, JSObjectRef target)
{
    struct Entry {
        const char* name;
        JSClassRef jsClass;
    };
    const Entry classes[] = {
        {"WebGLObject", webGLObjectClass()},
        {"WebGLBuffer", WebGLBuffer::scriptClass()},
        {"WebGLFramebuffer", WebGLFramebuffer::scriptClass()},
        {"WebGLProgram", WebGLProgram::scriptClass()},
        {"WebGLRenderbuffer", WebGLRenderbuffer::scriptClass()},
        {"WebGLShader", WebGLShader::scriptClass()},
        {"WebGLTexture", WebGLTexture::scriptClass()},
        {"WebGLExtension", WebGLExtension::scriptClass()},
        {"WebGLCompressedTextureETC1", webGLExtensionClass(WebGLExtension::CompressedTextureETC1)},
        {"WebGLCompressedTexturePVRTC", webGLExtensionClass(WebGLExtension::CompressedTexturePVRTC)},
        {"OES_texture_float", webGLExtensionClass(WebGLExtension::OESTextureFloat)},
        {"OES_standard_derivatives", webGLExtensionClass(WebGLExtension::OESStandardDerivatives)},
        {"WebGLRenderingContext", WebGLRenderingContext::scriptClass()},
    };
    for (const Entry& entry : classes) {
        // Without a target only the classes are made; the context's prototype, which the
        // engine keeps for the class in every script context, still gets its functions.
        bool context = entry.jsClass == WebGLRenderingContext::scriptClass();
        if (!target && !context)
            continue;
        JSObjectRef constructor = makeClassConstructor(ctx, target, entry.jsClass, entry.name, illegalConstructor);
        if (!context)
            continue;
        if (JSObjectRef prototype = jsValueAsObject(ctx, getPropertyByName(ctx, constructor, "prototype")))
            defineWebGLContextFunctions(ctx, prototype);
    }
}

} // namespace ostrel
