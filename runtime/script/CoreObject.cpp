/*
 * Turns native calls into callScriptMethod calls on the one held proxy. The fixed-shape methods
 * pack their arguments into Variants on the stack, which live until the call returns, and name the
 * result kind they need: Ignore where the answer is dropped, Boolean where toBool reads it.
 */
#include "runtime/script/CoreObject.h"

#include "runtime/script/ScriptMethodCall.h"

namespace ostrel {

CoreObject::CoreObject(ObjectRef<ScriptObjectProxy> proxy)
{
    // The protection holds its own reference; the one handed in goes with `proxy`.
    m_proxy.assign(proxy.get());
}

CoreObject::~CoreObject() = default;

void CoreObject::callMethod(const char* name)
{
    callScriptMethod(m_proxy.get(), Variant::Ignore, name, 0, nullptr);
}

bool CoreObject::callBoolMethod(const char* name, double argument)
{
    Variant number = Variant::fromNumber(argument);
    return callScriptMethod(m_proxy.get(), Variant::Boolean, name, 1, &number).toBool();
}

void CoreObject::callStringMethod(const char* name, const std::string& argument)
{
    Variant text = Variant::fromStdString(argument);
    callScriptMethod(m_proxy.get(), Variant::Ignore, name, 1, &text);
}

void CoreObject::callNumbersMethod(const char* name, double first, double second)
{
    Variant numbers[2] = {Variant::fromNumber(first), Variant::fromNumber(second)};
    callScriptMethod(m_proxy.get(), Variant::Ignore, name, 2, numbers);
}

// `arguments` must point to at least `count` Variants; callMethod shows the form without
// arguments, a count of 0 and a null pointer.
Variant CoreObject::call(const char* name, std::uint32_t resultKind, std::size_t count, const Variant* arguments)
{
    return callScriptMethod(m_proxy.get(), resultKind, name, count, arguments);
}

} // namespace ostrel
