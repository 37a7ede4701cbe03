#pragma once

// The extension objects getExtension answers, and the per-context record of
// which extensions the GL driver supports. Four extensions are offered; each
// getExtension call makes a new object. Main thread only.

#include "runtime/script/BoundObject.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ostrel {

class WebGLRenderingContext;

class WebGLExtension : public BoundObject {
public:
    enum Id : std::int32_t {
        OESStandardDerivatives = 10,
        OESTextureFloat = 12,
        CompressedTextureETC1 = 20,
        CompressedTexturePVRTC = 21,
        NotSupported = 29
    };

    void createScriptObject(JSContextRef ctx) override;
    virtual std::int32_t extensionId() const = 0;
    virtual const char* extensionName() const = 0;
    // Not a counted reference: script may keep an extension after its context went.
    WebGLRenderingContext* context() const { return m_context; }

    // A new object of the extension's class, one reference for the caller; null for another id.
    static ObjectRef<WebGLExtension> create(std::int32_t id, WebGLRenderingContext* context);
    static JSClassRef scriptClass();

protected:
    explicit WebGLExtension(WebGLRenderingContext* context)
        : m_context(context)
    {
    }
    virtual JSClassRef ownClass() const = 0;

private:
    WebGLRenderingContext* m_context;
};

// The script class of each concrete extension, by id; null for another id.
JSClassRef webGLExtensionClass(std::int32_t id);

// The object of a script value when it is an extension, else null.
WebGLExtension* webGLExtensionOf(JSContextRef ctx, JSValueRef value);

class ExtensionInfo {
public:
    // Reads GL_EXTENSIONS of the current GL context (or the given text, for tests).
    static ExtensionInfo build();
    static ExtensionInfo fromString(const char* glExtensions);

    // 10, 12, 20, 21 for a supported extension (after one vendor prefix is stripped), else 29.
    std::int32_t extensionIdOf(std::string_view name) const;
    const std::vector<std::string>& supportedList() const { return m_supportedList; }
    bool hasGLExtension(const std::string& name) const { return m_glExtensions.count(name) != 0; }

private:
    std::unordered_set<std::string> m_glExtensions;
    std::unordered_set<std::string> m_supportedNames;
    std::vector<std::string> m_supportedList;
};

} // namespace ostrel
