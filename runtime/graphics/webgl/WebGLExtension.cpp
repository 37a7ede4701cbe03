/*
 * Turns the driver's extension string into the set of WebGL extensions script may use, and makes
 * the native and script objects for them. The string is split into names, and a table maps driver
 * names to WebGL names and ids. A name that script asks for gets its id only when the driver
 * listed the matching GL name. That id then picks both the native object and the JavaScriptCore
 * class it is wrapped in. The script classes are made on first use, kept in static variables, and
 * share one base class that carries their only function.
 */
#include "runtime/graphics/webgl/WebGLExtension.h"

#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ValueConversions.h"

#include <array>

namespace ostrel {

namespace {

// One offered extension: the name the driver reports, the name script asks for, and the id that
// ties them to a class. A row alone is not enough for a new extension, since webGLExtensionClass
// and WebGLExtension::create each switch over the ids themselves.
struct ExtensionRow {
    const char* glName;
    const char* webGLName;
    std::int32_t id;
};

// Offered in this order; getSupportedExtensions lists them so.
constexpr std::array<ExtensionRow, 4> kExtensions {{
    {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc", WebGLExtension::CompressedTexturePVRTC},
    {"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1", WebGLExtension::CompressedTextureETC1},
    {"GL_OES_texture_float", "OES_texture_float", WebGLExtension::OESTextureFloat},
    {"GL_OES_standard_derivatives", "OES_standard_derivatives", WebGLExtension::OESStandardDerivatives},
}};

constexpr std::array<std::string_view, 3> kVendorPrefixes {"MOZ_", "OP_", "WEBKIT_"};

// Sits on the base class only, and the concrete classes inherit it. When script calls it on an
// object that is no extension, the answer is undefined and not an exception.
JSValueRef scriptGetExtensionName(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[],
                                  JSValueRef*)
{
    WebGLExtension* extension = webGLExtensionOf(ctx, self);
    if (!extension)
        return JSValueMakeUndefined(ctx);
    const char* name = extension->extensionName();
    return name ? makeScriptString(ctx, name) : JSValueMakeNull(ctx);
}

const JSStaticFunction kExtensionFunctions[] = {
    {"getExtensionName", scriptGetExtensionName, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

class OESStandardDerivativesExtension final : public WebGLExtension {
public:
    explicit OESStandardDerivativesExtension(WebGLRenderingContext* context)
        : WebGLExtension(context)
    {
    }
    std::int32_t extensionId() const override { return OESStandardDerivatives; }
    const char* extensionName() const override { return "OES_standard_derivatives"; }
    JSClassRef ownClass() const override { return webGLExtensionClass(OESStandardDerivatives); }
};

class OESTextureFloatExtension final : public WebGLExtension {
public:
    explicit OESTextureFloatExtension(WebGLRenderingContext* context)
        : WebGLExtension(context)
    {
    }
    std::int32_t extensionId() const override { return OESTextureFloat; }
    const char* extensionName() const override { return "OES_texture_float"; }
    JSClassRef ownClass() const override { return webGLExtensionClass(OESTextureFloat); }
};

class CompressedTextureETC1Extension final : public WebGLExtension {
public:
    explicit CompressedTextureETC1Extension(WebGLRenderingContext* context)
        : WebGLExtension(context)
    {
    }
    std::int32_t extensionId() const override { return CompressedTextureETC1; }
    const char* extensionName() const override { return "WEBGL_compressed_texture_etc1"; }
    JSClassRef ownClass() const override { return webGLExtensionClass(CompressedTextureETC1); }
};

// The one extension whose construction changes the context. Each object made for a context passes
// its formats to that context again.
class CompressedTexturePVRTCExtension final : public WebGLExtension {
public:
    explicit CompressedTexturePVRTCExtension(WebGLRenderingContext* context)
        : WebGLExtension(context)
    {
        // Without a context the object is still made; there is just nothing to add the formats to.
        if (!context)
            return;
        for (std::uint32_t format : {0x8C00u, 0x8C01u, 0x8C02u, 0x8C03u})
            context->addCompressedTextureFormat(format);
    }
    std::int32_t extensionId() const override { return CompressedTexturePVRTC; }
    const char* extensionName() const override { return "WEBGL_compressed_texture_pvrtc"; }
    JSClassRef ownClass() const override { return webGLExtensionClass(CompressedTexturePVRTC); }
};

} // namespace

JSClassRef WebGLExtension::scriptClass()
{
    static JSClassRef jsClass = makeScriptClass("WebGLExtension", nullptr, kExtensionFunctions, boundObjectFinalize);
    return jsClass;
}

// Each case keeps its own static class, so an id answers the same JSClassRef on every call; a
// class made anew would not match objects wrapped with an earlier one. Naming the base class as
// parent is what lets JSValueIsObjectOfClass accept a concrete extension as a WebGLExtension.
JSClassRef webGLExtensionClass(std::int32_t id)
{
    auto make = [](const char* name) {
        return makeScriptClass(name, nullptr, nullptr, boundObjectFinalize, WebGLExtension::scriptClass());
    };
    switch (id) {
    case WebGLExtension::CompressedTextureETC1: {
        static JSClassRef jsClass = make("WebGLCompressedTextureETC1");
        return jsClass;
    }
    case WebGLExtension::CompressedTexturePVRTC: {
        static JSClassRef jsClass = make("WebGLCompressedTexturePVRTC");
        return jsClass;
    }
    case WebGLExtension::OESTextureFloat: {
        static JSClassRef jsClass = make("OES_texture_float");
        return jsClass;
    }
    case WebGLExtension::OESStandardDerivatives: {
        static JSClassRef jsClass = make("OES_standard_derivatives");
        return jsClass;
    }
    default:
        return nullptr;
    }
}

void WebGLExtension::createScriptObject(JSContextRef ctx)
{
    // ownClass is virtual, so the wrapper gets the class of the concrete extension and not the
    // base class.
    wrapNativeObject(ctx, ownClass(), this);
}

ObjectRef<WebGLExtension> WebGLExtension::create(std::int32_t id, WebGLRenderingContext* context)
{
    switch (id) {
    case OESStandardDerivatives:
        return ObjectRef<WebGLExtension>(new OESStandardDerivativesExtension(context));
    case OESTextureFloat:
        return ObjectRef<WebGLExtension>(new OESTextureFloatExtension(context));
    case CompressedTextureETC1:
        return ObjectRef<WebGLExtension>(new CompressedTextureETC1Extension(context));
    case CompressedTexturePVRTC:
        return ObjectRef<WebGLExtension>(new CompressedTexturePVRTCExtension(context));
    default:
        return {};
    }
}

WebGLExtension* webGLExtensionOf(JSContextRef ctx, JSValueRef value)
{
    // The class check has to come before the private pointer is read: objects of other classes may
    // keep something else there, and the static casts below would not notice.
    if (!value || !JSValueIsObjectOfClass(ctx, value, WebGLExtension::scriptClass()))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    return object ? static_cast<WebGLExtension*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

ExtensionInfo ExtensionInfo::build()
{
    const GLubyte* text = GlStateShadow::getString(GL_EXTENSIONS);
    return fromString(reinterpret_cast<const char*>(text));
}

// A null string gives an info that supports nothing. Names are compared whole, so
// GL_OES_texture_float_linear alone does not turn on OES_texture_float.
ExtensionInfo ExtensionInfo::fromString(const char* glExtensions)
{
    ExtensionInfo info;
    if (glExtensions) {
        std::string_view rest(glExtensions);
        while (true) {
            // For "A B" the first search finds the space at 1 and stores A; the second finds none,
            // so substr takes all of B and the loop ends. A trailing space stores an empty name,
            // which matches no row.
            std::size_t space = rest.find(' ');
            info.m_glExtensions.emplace(rest.substr(0, space));
            if (space == std::string_view::npos)
                break;
            rest.remove_prefix(space + 1);
        }
    }
    for (const ExtensionRow& row : kExtensions) {
        if (info.m_glExtensions.count(row.glName)) {
            info.m_supportedNames.emplace(row.webGLName);
            info.m_supportedList.emplace_back(row.webGLName);
        }
    }
    return info;
}

// WEBKIT_OES_texture_float becomes OES_texture_float and answers 12 if the driver has it.
// MOZ_WEBKIT_OES_texture_float loses only MOZ_, matches nothing and answers 29. The comparison is
// case-sensitive.
std::int32_t ExtensionInfo::extensionIdOf(std::string_view name) const
{
    for (std::string_view prefix : kVendorPrefixes) {
        // substr stops at the end of a name shorter than the prefix, so short names simply fail to
        // match.
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    std::string key(name);
    // Being in the table is not enough: the name must also have been found in the driver's list
    // when this info was built.
    if (!m_supportedNames.count(key))
        return WebGLExtension::NotSupported;
    for (const ExtensionRow& row : kExtensions) {
        if (key == row.webGLName)
            return row.id;
    }
    return WebGLExtension::NotSupported;
}

} // namespace ostrel
