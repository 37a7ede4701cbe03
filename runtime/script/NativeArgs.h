#pragma once

// The arguments of one ostrel_native call with the conversions every such
// function uses, and the results it answers. A missing argument reads as
// undefined; no conversion throws into script.

#include "runtime/script/ObjectRef.h"
#include "runtime/script/ValueEncoding.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class BoundObject;

class NativeArgs {
public:
    NativeArgs(JSContextRef ctx, std::size_t count, const JSValueRef* values)
        : m_ctx(ctx)
        , m_count(count)
        , m_values(values)
    {
    }

    JSContextRef ctx() const { return m_ctx; }
    std::size_t count() const { return m_count; }
    // Null past the last argument.
    JSValueRef at(std::size_t i) const { return i < m_count ? m_values[i] : nullptr; }
    // True for a missing, undefined or null argument.
    bool isAbsent(std::size_t i) const;

    // The string conversion as UTF-8, whole even with a lone surrogate; "" when it throws.
    std::string text(std::size_t i) const;
    std::int32_t i32(std::size_t i) const;
    std::uint32_t u32(std::size_t i) const;
    double number(std::size_t i) const;
    // NaN reads as 0.
    float f32(std::size_t i) const;
    bool flag(std::size_t i) const;
    // The native object behind the value (bound object or proxy), one reference held here.
    ObjectRef<BoundObject> object(std::size_t i) const;

    // Results. The immediates come from the measured encoding when it is in use: most
    // functions answer undefined, and the engine's call for it costs a lock round trip.
    JSValueRef makeUndefined() const
    {
        return jsFastValues ? jsValueFromBits(kJsUndefined) : JSValueMakeUndefined(m_ctx);
    }
    JSValueRef makeNull() const { return jsFastValues ? jsValueFromBits(kJsNull) : JSValueMakeNull(m_ctx); }
    JSValueRef makeString(const std::string& text) const;
    JSValueRef makeNumber(double value) const;
    JSValueRef makeBoolean(bool value) const
    {
        return jsFastValues ? jsValueFromBits(value ? kJsTrue : kJsFalse) : JSValueMakeBoolean(m_ctx, value);
    }
    // Null for none.
    JSValueRef makeOptionalString(const std::optional<std::string>& text) const;
    // The object's script value, or `whenNull` when there is none.
    JSValueRef makeObject(BoundObject* object, JSValueRef whenNull) const;

private:
    JSContextRef m_ctx;
    std::size_t m_count;
    const JSValueRef* m_values;
};

// width x height x 4, or 0 when either side is not positive.
std::size_t rgbaByteLength(std::int32_t width, std::int32_t height);

} // namespace ostrel
