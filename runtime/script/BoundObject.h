#pragma once

// A native object that script can see. Native code counts references to it;
// it is tied to at most one script object whose private data points back at
// it, and keeps that script object protected from collection while its
// protect count is above zero.
//
// Everything here runs on the main thread, except the common finalizer: the
// collector may run it on any thread, so it only detaches the native object
// and queues the binding's reference; drainFinalizedObjects() and
// drainFinalizedObjectsFor() finish the job on the main thread (each frame
// and at engine release).

#include <JavaScriptCore/JavaScript.h>

#include "runtime/script/ObjectRef.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

// The engine's weak handle (EngineWeakHandle.h).
struct OpaqueJSWeak;

namespace ostrel {

class BoundObject {
public:
    BoundObject() = default;
    virtual ~BoundObject();
    BoundObject(const BoundObject&) = delete;
    BoundObject& operator=(const BoundObject&) = delete;

    // Script-visible classes override this with wrapNativeObject and their
    // script class; the base makes nothing.
    virtual void createScriptObject(JSContextRef ctx);
    // Main thread, from drainFinalizedObjects: the collector took the script
    // object, and the object still lives. No engine call may be made here.
    virtual void scriptObjectCollected() { }
    // Main thread: toScriptValue made the object's script object, before handing it out.
    virtual void scriptObjectMade() { }
    // Main thread: the binding to a live script object is about to be cut (unbind, engine
    // release); the script object may still be used here.
    virtual void scriptObjectUnbinding() { }
    // Main thread: the binding forgets a script object its finalizer found dead (at the first
    // use after the finalizer, or the drain). No engine call may be made here.
    virtual void scriptObjectLost() { }

    void retain() { ++m_refCount; }
    // Deletes the object when the last reference goes.
    void release();
    // Keeps the script object alive; each protection holds a reference.
    void protect();
    void unprotect();
    // Keeps the script object from the collector while `held`, without a reference of its
    // own: the binding's reference keeps this object, so the engine's release, which cuts
    // every binding, still frees it. For an object script may drop while events are still to
    // come from it (a video loading for its listeners).
    void holdScriptObject(bool held);
    bool scriptObjectHeld() const { return m_scriptHeld; }
    // Cuts the tie to the script object and drops the binding's reference,
    // which may delete the object.
    void unbind();

    // Null when unbound, or when the collector has taken the script object: decided it dead,
    // whether or not its finalizer has run yet.
    JSObjectRef scriptObject();
    JSGlobalContextRef scriptContext() const { return m_scriptContext; }
    int refCount() const { return m_refCount; }
    int protectCount() const { return m_protectCount; }
    std::uint32_t lastUseTick() const { return m_lastUseTick; }
    bool isInDeferredList() const { return m_deferredIndex >= 0; }

private:
    friend class ScriptProxy;
    friend class DeferredReleaseList;
    friend struct BoundObjectTables;

    // Unbind without dropping the binding's reference. False when there was
    // no binding, or a finalizer had cut it and its queue holds the reference.
    bool cut();
    // Finishes on the main thread what a finalizer started: the script
    // object is gone, so the tables forget it without calling the engine.
    // The binding's reference stays with the finalized queue.
    bool settleFinalized();
    // Forgets a script object the last collection found dead, before its finalizer runs (the
    // engine finalizes as it sweeps, which may be long after). The finalizer, when it comes,
    // finds the binding gone and only drops the binding's reference.
    void settleDead();
    // The tables forget the binding to `dead`, and the object learns it lost it.
    void forgetBinding(JSObjectRef dead);
    void releaseWeak();

    // Written under the finalizer's lock (a finalizer compares it with the object it finalizes).
    JSObjectRef m_scriptObject = nullptr;
    JSGlobalContextRef m_scriptContext = nullptr;
    // The engine's weak handle on m_scriptObject: it reads null from the end of the
    // collection that found the object dead, so nothing hands out a dead object in the time
    // before the sweep finalizes it.
    // With it, the binding retains its context, so that the handle and the protections go back
    // to a live engine even when the context's owner let it go first.
    OpaqueJSWeak* m_weak = nullptr;
    int m_refCount = 1;
    int m_protectCount = 0;
    bool m_scriptHeld = false;
    std::uint32_t m_lastUseTick = 0;
    // Position in the deferred-release list, -1 when not listed.
    std::int32_t m_deferredIndex = -1;
    // Set by the finalizer (under the queue lock): the bound script object is dead.
    std::atomic<bool> m_finalizePending {false};
};

// Ties `object` to `scriptObject` (the binding adds a reference) and records
// it as bound; a protected object protects its new script object at once.
void bindNativeObject(JSContextRef ctx, BoundObject* object, JSObjectRef scriptObject);
// Makes a script object of `jsClass` for an object that has none, with the
// object as private data, and binds it.
void wrapNativeObject(JSContextRef ctx, JSClassRef jsClass, BoundObject* object);
// The finalize callback of every bound script class. Safe on any thread.
void boundObjectFinalize(JSObjectRef scriptObject);

// The object's script value, made on first use (then protected for a few
// frames: the deferred release). Null for a null object or one
// that cannot make a script object.
JSObjectRef toScriptValue(JSContextRef ctx, BoundObject* object);
// The native object of a script value: the bound object of a bound script
// object, else the one proxy of the script value. Null for anything that is
// not an object.
ObjectRef<BoundObject> toNativeObject(JSContextRef ctx, JSValueRef value);

// The bound object whose script object `value` is, found without an engine call, so a
// binding can check its this object and object arguments on every call cheaply. Null for
// anything else: numbers, strings, objects of no bound class, a script object whose
// binding was cut or collected. Main thread.
BoundObject* boundObjectOf(JSValueRef value);
// The same, as a `T`; null when the bound object is of another class. A final class is
// told by its type alone, which costs a pointer comparison where a cast searches the
// hierarchy.
template<typename T>
T* boundObjectAs(JSValueRef value)
{
    BoundObject* object = boundObjectOf(value);
    if constexpr (std::is_final_v<T>)
        return object && typeid(*object) == typeid(T) ? static_cast<T*>(object) : nullptr;
    else
        return dynamic_cast<T*>(object);
}

// Releases the references of objects whose script objects were collected,
// all of them. Main thread: after a collection asked for, and at engine release.
void drainFinalizedObjects();
// The same, spread over frames: the frame loop calls it at the start of each
// frame. One of the engine's collections may find tens of thousands of
// objects dead at once (the elements a page made and dropped since the last
// one), and releasing them all in one frame would stall it for as long as
// they took to make. This releases what `budget` allows, but never less than
// one kFinalizedShare-th of the queue, so the queue stays within what the
// page makes in a few dozen frames.
void drainFinalizedObjectsFor(std::chrono::steady_clock::duration budget);
inline constexpr std::size_t kFinalizedShare = 64;
std::size_t finalizedQueueLength();
// Unbinds every bound object.
void releaseAllBoundObjects();
std::size_t boundObjectCount();
// What a native object given a script object is counted to hold, told to the engine for the
// pace of its collections (CollectionPacer): the object, its tables' entries and the small
// allocations behind it. 200 thousand elements made and kept, each with an id, take some 600
// bytes each beyond as many plain script objects; this rounds that up. The engine keeps what it
// is told until its next full collection, so counting much more would push it into full
// collections of a large heap, each a stall on a busy machine, for memory that is not there.
// What holds more (canvas storage, textures, decoded sounds) counts that where it is made.
inline constexpr std::uint64_t kBoundObjectBytes = 1024;
// The engine's release: drain the finalized queue, unbind every object,
// release every proxy's script value, empty the deferred-release list.
void releaseAllScriptBindings();

// Lets Variants count and convert native objects (done once at start-up;
// the engine may call it again).
void installBoundObjectHooks();

} // namespace ostrel
