#include "runtime/script/BoundObject.h"

#include "runtime/core/CollectionPacer.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/EngineWeakHandle.h"
#include "runtime/script/NativeObjectHooks.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptObjectProxy.h"
#include "runtime/script/ValueConversions.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

std::unordered_set<BoundObject*>& boundObjectSet()
{
    static std::unordered_set<BoundObject*> set = [] {
        std::unordered_set<BoundObject*> made;
        made.max_load_factor(1.0f);
        return made;
    }();
    return set;
}

// Bound objects by their script object, for the checks a binding makes on every call
// (its this object, its object arguments) without an engine call. Main thread, like the
// set: a finalizer leaves its entry to the settle, and lookups skip an entry whose
// binding a finalizer already cut, since the engine may have reused its address.
std::unordered_map<JSObjectRef, BoundObject*>& boundScriptObjects()
{
    static std::unordered_map<JSObjectRef, BoundObject*> map = [] {
        std::unordered_map<JSObjectRef, BoundObject*> made;
        made.max_load_factor(1.0f);
        return made;
    }();
    return map;
}

void forgetScriptObject(JSObjectRef scriptObject, BoundObject* object)
{
    auto& map = boundScriptObjects();
    auto found = map.find(scriptObject);
    // A newer binding may hold the address already: leave it.
    if (found != map.end() && found->second == object)
        map.erase(found);
}

// The only state a finalizer touches. It guards the queue, the pending flags
// and every change of a bound script object's private data, so a finalizer
// and a main-thread unbind never both claim one binding.
std::mutex s_finalizedLock;
std::deque<BoundObject*> s_finalizedQueue;

} // namespace

// The free functions of this file reach the object's state through here.
struct BoundObjectTables {
    static void bind(JSContextRef ctx, BoundObject* object, JSObjectRef scriptObject)
    {
        JSGlobalContextRef context = JSGlobalContextRetain(JSContextGetGlobalContext(ctx));
        object->m_weak = JSWeakCreate(JSContextGetGroup(context), scriptObject);
        object->m_scriptContext = context;
        ++object->m_refCount;
        {
            std::lock_guard lock(s_finalizedLock);
            object->m_scriptObject = scriptObject;
            JSObjectSetPrivate(scriptObject, object);
        }
        if (object->m_protectCount > 0)
            JSValueProtect(object->m_scriptContext, scriptObject);
        if (object->m_scriptHeld)
            JSValueProtect(object->m_scriptContext, scriptObject);
        boundObjectSet().insert(object);
        boundScriptObjects()[scriptObject] = object;
        CollectionPacer::noteObjectMade(kBoundObjectBytes);
    }

    static BoundObject* find(JSValueRef value)
    {
        auto& map = boundScriptObjects();
        auto found = map.find(const_cast<JSObjectRef>(value));
        if (found == map.end())
            return nullptr;
        BoundObject* object = found->second;
        return object->m_finalizePending.load(std::memory_order_acquire) ? nullptr : object;
    }

    static void stamp(BoundObject* object) { object->m_lastUseTick = scriptTick(); }
    static void settle(BoundObject* object) { object->settleFinalized(); }

    // Called by the finalizer, possibly off the main thread: no engine call
    // that takes a context, no reference counting.
    static void finalize(JSObjectRef scriptObject)
    {
        std::lock_guard lock(s_finalizedLock);
        auto* object = static_cast<BoundObject*>(JSObjectGetPrivate(scriptObject));
        if (!object)
            return;
        JSObjectSetPrivate(scriptObject, nullptr);
        // A binding the main thread already found dead (and may have replaced since) is settled:
        // the queue only drops its reference.
        if (object->m_scriptObject == scriptObject)
            object->m_finalizePending.store(true, std::memory_order_release);
        s_finalizedQueue.push_back(object);
    }
};

BoundObject::~BoundObject()
{
    // Only an over-released object dies bound; the binding's reference is
    // gone with it, so cut without releasing again.
    cut();
}

void BoundObject::createScriptObject(JSContextRef)
{
}

void BoundObject::release()
{
    if (--m_refCount == 0)
        delete this;
}

void BoundObject::protect()
{
    // Protecting a dead object would hand the engine a cell its sweep is about to free.
    settleDead();
    if (m_protectCount++ == 0 && m_scriptObject)
        JSValueProtect(m_scriptContext, m_scriptObject);
    ++m_refCount;
}

void BoundObject::unprotect()
{
    if (m_finalizePending.load(std::memory_order_acquire))
        settleFinalized();
    if (m_protectCount > 0 && --m_protectCount == 0 && m_scriptObject)
        JSValueUnprotect(m_scriptContext, m_scriptObject);
    release();
}

void BoundObject::holdScriptObject(bool held)
{
    settleDead();
    if (held == m_scriptHeld)
        return;
    m_scriptHeld = held;
    if (!m_scriptObject)
        return;
    if (held)
        JSValueProtect(m_scriptContext, m_scriptObject);
    else
        JSValueUnprotect(m_scriptContext, m_scriptObject);
}

void BoundObject::unbind()
{
    // After a finalizer the queue keeps the binding's reference and the
    // drain drops it.
    if (cut())
        release();
}

JSObjectRef BoundObject::scriptObject()
{
    settleDead();
    return m_scriptObject;
}

void BoundObject::settleDead()
{
    if (m_finalizePending.load(std::memory_order_acquire) && settleFinalized())
        return;
    // A protected or held object is a root of every collection, so never dead; a proxy's
    // script object (no handle) is always protected.
    if (!m_scriptObject || !m_weak || m_protectCount > 0 || m_scriptHeld || JSWeakGetObject(m_weak))
        return;
    JSObjectRef dead = nullptr;
    {
        std::lock_guard lock(s_finalizedLock);
        if (!m_finalizePending.load(std::memory_order_relaxed)) {
            dead = m_scriptObject;
            m_scriptObject = nullptr;
        }
    }
    // A finalizer that came in between settles it the usual way.
    if (!dead) {
        settleFinalized();
        return;
    }
    forgetBinding(dead);
}

bool BoundObject::cut()
{
    // A dead binding is not cut: its finalizer, still to come, drops the binding's reference.
    settleDead();
    if (!m_scriptObject)
        return false;
    scriptObjectUnbinding();
    if (!m_scriptObject)
        return false;
    JSObjectRef scriptObject = m_scriptObject;
    JSGlobalContextRef context = m_scriptContext;
    {
        std::lock_guard lock(s_finalizedLock);
        // A finalizer that got here first owns the cut; settle it instead.
        if (!m_finalizePending.load(std::memory_order_relaxed)) {
            JSObjectSetPrivate(scriptObject, nullptr);
            m_scriptObject = nullptr;
        }
    }
    if (m_scriptObject) {
        settleFinalized();
        return false;
    }
    if (m_protectCount > 0)
        JSValueUnprotect(context, scriptObject);
    if (m_scriptHeld)
        JSValueUnprotect(context, scriptObject);
    forgetScriptObject(scriptObject, this);
    releaseWeak();
    if (m_deferredIndex >= 0) {
        // The list's reference cannot be the last: the binding still holds one.
        DeferredReleaseList::remove(this);
    }
    boundObjectSet().erase(this);
    return true;
}

bool BoundObject::settleFinalized()
{
    JSObjectRef dead = nullptr;
    {
        std::lock_guard lock(s_finalizedLock);
        if (!m_finalizePending.load(std::memory_order_relaxed))
            return false;
        m_finalizePending.store(false, std::memory_order_relaxed);
        dead = m_scriptObject;
        m_scriptObject = nullptr;
    }
    forgetBinding(dead);
    return true;
}

void BoundObject::forgetBinding(JSObjectRef dead)
{
    // The script object is dead: forget it before anything could hand it to
    // the engine again.
    forgetScriptObject(dead, this);
    releaseWeak();
    if (m_deferredIndex >= 0)
        DeferredReleaseList::remove(this);
    boundObjectSet().erase(this);
    scriptObjectLost();
}

void BoundObject::releaseWeak()
{
    if (!m_weak) {
        m_scriptContext = nullptr;
        return;
    }
    JSWeakRelease(JSContextGetGroup(m_scriptContext), std::exchange(m_weak, nullptr));
    // The last hold on a context its owner let go ends the engine, finalizing what it held:
    // nothing here is locked.
    JSGlobalContextRelease(std::exchange(m_scriptContext, nullptr));
}

void bindNativeObject(JSContextRef ctx, BoundObject* object, JSObjectRef scriptObject)
{
    if (!object || !scriptObject)
        return;
    JSObjectRef current = object->scriptObject();
    if (current == scriptObject)
        return;
    if (current) {
        // The caller holds a reference, so dropping the old binding's one
        // cannot delete the object.
        object->unbind();
    }
    BoundObjectTables::bind(ctx, object, scriptObject);
}

void wrapNativeObject(JSContextRef ctx, JSClassRef jsClass, BoundObject* object)
{
    if (!object || object->scriptObject())
        return;
    JSObjectRef scriptObject = JSObjectMake(ctx, jsClass, object);
    if (scriptObject)
        bindNativeObject(ctx, object, scriptObject);
}

void boundObjectFinalize(JSObjectRef scriptObject)
{
    BoundObjectTables::finalize(scriptObject);
}

JSObjectRef toScriptValue(JSContextRef ctx, BoundObject* object)
{
    if (!object)
        return nullptr;
    if (JSObjectRef scriptObject = object->scriptObject()) {
        BoundObjectTables::stamp(object);
        return scriptObject;
    }
    object->createScriptObject(ctx);
    JSObjectRef scriptObject = object->scriptObject();
    BoundObjectTables::stamp(object);
    if (!scriptObject)
        return nullptr;
    object->scriptObjectMade();
    // Script has no owner for this object yet: keep it for a few frames.
    DeferredReleaseList::add(object);
    return scriptObject;
}

BoundObject* boundObjectOf(JSValueRef value)
{
    return value ? BoundObjectTables::find(value) : nullptr;
}

ObjectRef<BoundObject> toNativeObject(JSContextRef ctx, JSValueRef value)
{
    JSObjectRef scriptObject = jsValueAsObject(ctx, value);
    if (!scriptObject)
        return {};
    // Private data counts as a bound object only when it is one we bound to
    // this very script object: the global object carries the engine and
    // other classes carry records of their own.
    void* data = JSObjectGetPrivate(scriptObject);
    if (data) {
        auto* object = static_cast<BoundObject*>(data);
        if (boundObjectSet().count(object) && object->scriptObject() == scriptObject)
            return ObjectRef<BoundObject>::retained(object);
    }
    if (ScriptProxy* proxy = ScriptProxy::find(scriptObject))
        return ObjectRef<BoundObject>::retained(proxy);
    if (JSObjectIsFunction(ctx, scriptObject))
        return ScriptFunctionProxy::create(ctx, scriptObject);
    return ScriptObjectProxy::create(ctx, scriptObject);
}

namespace {

// Takes up to `most` entries off the front of the queue and releases them; answers how many.
std::size_t releaseFinalized(std::size_t most)
{
    // Releasing may delete objects whose destructors call the engine, which may collect and
    // finalize again: take the entries out and work unlocked.
    std::vector<BoundObject*> entries;
    {
        std::lock_guard lock(s_finalizedLock);
        const std::size_t count = std::min(most, s_finalizedQueue.size());
        entries.assign(s_finalizedQueue.begin(), s_finalizedQueue.begin() + static_cast<std::ptrdiff_t>(count));
        s_finalizedQueue.erase(s_finalizedQueue.begin(), s_finalizedQueue.begin() + static_cast<std::ptrdiff_t>(count));
    }
    for (BoundObject* object : entries) {
        // Only settle: the object may have been settled early and bound
        // to a new script object since, which must stay.
        BoundObjectTables::settle(object);
        object->scriptObjectCollected();
        object->release();
    }
    return entries.size();
}

} // namespace

void drainFinalizedObjects()
{
    // Go on until nothing new arrived.
    while (releaseFinalized(std::numeric_limits<std::size_t>::max()) > 0) { }
}

void drainFinalizedObjectsFor(std::chrono::steady_clock::duration budget)
{
    // Small steps, so that the budget is looked at often enough to hold.
    constexpr std::size_t kStep = 256;
    const auto start = std::chrono::steady_clock::now();
    // At least a share of what waits, whatever the budget: the queue never outgrows what the
    // page makes in a few dozen frames, however slow each release is.
    const std::size_t least = (finalizedQueueLength() + kFinalizedShare - 1) / kFinalizedShare;
    std::size_t released = 0;
    for (;;) {
        const std::size_t step = releaseFinalized(kStep);
        if (step == 0)
            return;
        released += step;
        if (released >= least && std::chrono::steady_clock::now() - start >= budget)
            return;
    }
}

std::size_t finalizedQueueLength()
{
    std::lock_guard lock(s_finalizedLock);
    return s_finalizedQueue.size();
}

void releaseAllBoundObjects()
{
    auto& set = boundObjectSet();
    while (!set.empty()) {
        BoundObject* object = *set.begin();
        std::size_t before = set.size();
        object->unbind();
        if (set.size() == before)
            set.erase(object); // never loop on an entry that would not leave
    }
}

std::size_t boundObjectCount()
{
    return boundObjectSet().size();
}

void releaseAllScriptBindings()
{
    drainFinalizedObjects();
    releaseAllBoundObjects();
    releaseAllScriptProxies();
    releaseDeferredList();
}

void installBoundObjectHooks()
{
    NativeObjectHooks hooks;
    hooks.retain = [](BoundObject* object) { object->retain(); };
    hooks.release = [](BoundObject* object) { object->release(); };
    hooks.toScriptValue = [](JSContextRef ctx, BoundObject* object) -> JSValueRef {
        return toScriptValue(ctx, object);
    };
    hooks.toNativeObject = toNativeObject;
    setNativeObjectHooks(hooks);
}

namespace {
// Any program that makes bound objects links this file, and with it the hooks.
const bool s_hooksInstalled = (installBoundObjectHooks(), true);
} // namespace

} // namespace ostrel
