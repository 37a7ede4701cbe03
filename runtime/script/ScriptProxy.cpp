/*
 * Ties native proxies to script values through two process-wide structures: a map from value to
 * proxy, which find reads, and a doubly linked list, which releaseAllScriptProxies walks.
 * Construction enters both and protects the value. releaseScriptValue leaves the map and drops the
 * protection, but the proxy stays in the list until it is destroyed, so the walk can go on through
 * m_next after each release. Nothing here locks, so calls must not overlap between threads.
 */
#include "runtime/script/ScriptProxy.h"

#include <unordered_map>

namespace ostrel {

namespace {

std::unordered_map<JSValueRef, ScriptProxy*>& scriptValueProxyMap()
{
    static std::unordered_map<JSValueRef, ScriptProxy*> map = [] {
        std::unordered_map<JSValueRef, ScriptProxy*> made;
        made.max_load_factor(1.0f);
        return made;
    }();
    return map;
}

// Newest first.
ScriptProxy* s_scriptProxyList = nullptr;
std::size_t s_scriptProxyCount = 0;

} // namespace

ScriptProxy::ScriptProxy(JSContextRef ctx, JSObjectRef value)
{
    m_next = s_scriptProxyList;
    if (m_next)
        m_next->m_previous = this;
    s_scriptProxyList = this;
    ++s_scriptProxyCount;
    scriptValueProxyMap()[value] = this;
    // The global context is kept because ctx may be valid only for the current callback.
    m_scriptContext = JSContextGetGlobalContext(ctx);
    m_scriptObject = value;
    m_protectCount = 1;
    JSValueProtect(m_scriptContext, value);
}

ScriptProxy::~ScriptProxy()
{
    releaseScriptValue();
    m_protectCount = 0;
    if (m_previous)
        m_previous->m_next = m_next;
    else
        s_scriptProxyList = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    --s_scriptProxyCount;
}

void ScriptProxy::releaseScriptValue()
{
    if (!m_scriptObject)
        return;
    auto& map = scriptValueProxyMap();
    auto found = map.find(m_scriptObject);
    // The entry may belong to a later proxy of the same value, which must stay findable.
    if (found != map.end() && found->second == this)
        map.erase(found);
    // The members are cleared before the unprotect, so a second call returns early and the
    // protection is dropped once.
    JSObjectRef value = m_scriptObject;
    JSGlobalContextRef context = m_scriptContext;
    m_scriptObject = nullptr;
    m_scriptContext = nullptr;
    JSValueUnprotect(context, value);
}

ScriptProxy* ScriptProxy::find(JSValueRef value)
{
    auto& map = scriptValueProxyMap();
    auto found = map.find(value);
    return found == map.end() ? nullptr : found->second;
}

void releaseAllScriptProxies()
{
    for (ScriptProxy* proxy = s_scriptProxyList; proxy; proxy = proxy->m_next)
        proxy->releaseScriptValue();
    scriptValueProxyMap().clear();
}

std::size_t scriptProxyCount()
{
    return s_scriptProxyCount;
}

} // namespace ostrel
