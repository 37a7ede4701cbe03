// The fs object's functions: each converts its arguments, makes its file
// operation or starts its transfer, and answers undefined unless it returns a
// number or a text.

#include "runtime/web/fs/FsObject.h"

#include "runtime/core/FileSystem.h"
#include "runtime/core/NativeContext.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/NativeArgs.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/fs/FsOperations.h"
#include "runtime/web/fs/FsReadBufferPool.h"
#include "runtime/web/fs/FsTransfers.h"
#include "runtime/web/websocket/WebSocket.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// What the functions of one fs object share.
struct FsShared {
    // Borrowed, not owned: the library has to outlive every function object script can still call.
    WebLibrary* library = nullptr;
    // Made together with the struct, so the reads of one fs object share one pool and two fs
    // objects have separate ones.
    std::shared_ptr<FsReadBufferPool> readBuffers = std::make_shared<FsReadBufferPool>();
};

using FsFunction = JSValueRef (*)(const NativeArgs& args, FsShared& shared);

// Both members work in constant expressions, which lets the name list be computed from the table
// at compile time.
struct FsFunctionEntry {
    std::string_view name;
    FsFunction function;
};

// What a function object carries. Freed by the finalizer, which may run on any thread.
struct FsFunctionSlot {
    // Each of the 22 functions holds a share, so a function that script kept still works after fs
    // itself is gone.
    std::shared_ptr<FsShared> shared;
    FsFunction function = nullptr;
};

// Makes the operation only when the callbacks argument is an object.
template<typename Make>
JSValueRef startOperation(const NativeArgs& a, std::size_t callbacksIndex, bool async, Make make)
{
    // The reference holds the callbacks object while `make` converts the remaining arguments,
    // which may run script. Without callbacks `make` is not called at all, so no path is converted
    // and no file is touched.
    ObjectRef<BoundObject> callbacks = a.object(callbacksIndex);
    if (callbacks)
        FsOperation::start(make(callbacks.get()), async);
    return a.makeUndefined();
}

// A typed array's or ArrayBuffer's bytes: copied when the operation outlives the call, else
// read in place.
FsBytes bytesArgument(const TypedArrayArg& view, bool async)
{
    // After an asynchronous call returns, script may overwrite or drop the buffer, and borrowed
    // bytes would change under the operation. A synchronous one is done by then and can spare the
    // copy.
    return async ? FsBytes::copy(view.bytes(), view.byteLength()) : FsBytes::borrow(view.bytes(), view.byteLength());
}

// The usual layout: what the operation works on, then the callbacks, then the async flag. A
// missing flag reads as false, so access(path, callbacks) runs synchronously.
JSValueRef fsAccess(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 1, a.flag(2), [&](BoundObject* cb) { return makeFsAccess(cb, a.text(0)); });
}

JSValueRef fsAppendFileString(const NativeArgs& a, FsShared&)
{
    // The text becomes a string that the operation takes over, so there is no choice between
    // copying and borrowing as with the binary form.
    return startOperation(a, 2, a.flag(3),
                          [&](BoundObject* cb) { return makeFsAppendFile(cb, a.text(0), FsBytes::take(a.text(1))); });
}

// The path is read before the bytes are looked at: its conversion may run script, which must
// not see the view.
JSValueRef fsAppendFileBin(const NativeArgs& a, FsShared&)
{
    std::string path = a.text(0);
    bool async = a.flag(3);
    TypedArrayArg view(a.ctx(), a.at(1));
    return startOperation(a, 2, async, [&](BoundObject* cb) {
        // startOperation calls this at most once, and before `view` goes out of scope; moving the
        // path out and borrowing from the view both depend on that.
        return makeFsAppendFile(cb, std::move(path), bytesArgument(view, async));
    });
}

JSValueRef fsWriteFileString(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 2, a.flag(3),
                          [&](BoundObject* cb) { return makeFsWriteFile(cb, a.text(0), FsBytes::take(a.text(1))); });
}

JSValueRef fsWriteFileBin(const NativeArgs& a, FsShared&)
{
    // The same order as in fsAppendFileBin: if converting the path ran script that detached the
    // buffer, a view taken earlier would point at bytes that are gone.
    std::string path = a.text(0);
    bool async = a.flag(3);
    TypedArrayArg view(a.ctx(), a.at(1));
    return startOperation(a, 2, async, [&](BoundObject* cb) {
        return makeFsWriteFile(cb, std::move(path), bytesArgument(view, async));
    });
}

// Here the callbacks stand before the number: path at 0, callbacks at 1, number at 2, async flag
// at 3. This is the one file operation that uses the shared state, for the buffer pool.
JSValueRef fsReadFile(const NativeArgs& a, FsShared& shared)
{
    return startOperation(a, 1, a.flag(3),
                          [&](BoundObject* cb) { return makeFsReadFile(cb, a.text(0), a.i32(2), shared.readBuffers); });
}

JSValueRef fsRenameFile(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 2, a.flag(3), [&](BoundObject* cb) { return makeFsRenameFile(cb, a.text(0), a.text(1)); });
}

JSValueRef fsSaveFile(const NativeArgs& a, FsShared&)
{
    // An omitted second text arrives as the string "undefined", so makeFsSaveFile cannot tell it
    // from a path of that name.
    return startOperation(a, 2, a.flag(3), [&](BoundObject* cb) { return makeFsSaveFile(cb, a.text(0), a.text(1)); });
}

JSValueRef fsStatFile(const NativeArgs& a, FsShared&)
{
    // The two flags have separate roles: flag 1 goes to the operation itself, flag 3 chooses
    // async. fsMkdir and fsRmdir use the same positions.
    return startOperation(a, 2, a.flag(3), [&](BoundObject* cb) { return makeFsStatFile(cb, a.text(0), a.flag(1)); });
}

JSValueRef fsUnlink(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 1, a.flag(2), [&](BoundObject* cb) { return makeFsUnlink(cb, a.text(0)); });
}

JSValueRef fsMkdir(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 2, a.flag(3), [&](BoundObject* cb) { return makeFsMkdir(cb, a.text(0), a.flag(1)); });
}

JSValueRef fsRmdir(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 2, a.flag(3), [&](BoundObject* cb) { return makeFsRmdir(cb, a.text(0), a.flag(1)); });
}

JSValueRef fsReadDir(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 1, a.flag(2), [&](BoundObject* cb) { return makeFsReadDir(cb, a.text(0)); });
}

JSValueRef fsGetSavedFileList(const NativeArgs& a, FsShared&)
{
    // No path comes first, so the callbacks are argument 0. This function, fsRemoveSavedFile and
    // fsUnzipFile read no async flag from script and pass true.
    return startOperation(a, 0, true, [&](BoundObject* cb) { return makeFsGetSavedFileList(cb); });
}

JSValueRef fsRemoveSavedFile(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 1, true, [&](BoundObject* cb) { return makeFsRemoveSavedFile(cb, a.text(0)); });
}

JSValueRef fsUnzipFile(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 2, true, [&](BoundObject* cb) { return makeFsUnzipFile(cb, a.text(0), a.text(1)); });
}

JSValueRef fsCopyFile(const NativeArgs& a, FsShared&)
{
    return startOperation(a, 2, a.flag(3), [&](BoundObject* cb) { return makeFsCopyFile(cb, a.text(0), a.text(1)); });
}

JSValueRef fsDownloadFile(const NativeArgs& a, FsShared& shared)
{
    // Does not go through startOperation, since script needs a number back even without callbacks.
    // A null callbacks pointer is passed on, and the -1 for that case comes from FsTransfers.
    ObjectRef<BoundObject> callbacks = a.object(3);
    return a.makeNumber(
        FsTransfers::downloadFile(shared.library->network(), a.text(0), a.text(1), a.text(2), callbacks.get(), false));
}

JSValueRef fsDownloadSubpack(const NativeArgs& a, FsShared& shared)
{
    ObjectRef<BoundObject> callbacks = a.object(1);
    // The deployment's own subpackage hosts, for games that reach them over plain http (a game
    // from a local package has no origin of its own).
    FsTransfers::downloadSubpack(shared.library->network(), a.text(0), callbacks.get(),
                                 shared.library->context().options().subpackHosts);
    return a.makeUndefined();
}

JSValueRef fsUploadFile(const NativeArgs& a, FsShared& shared)
{
    // Five texts come first, which puts the callbacks at index 5.
    ObjectRef<BoundObject> callbacks = a.object(5);
    return a.makeNumber(FsTransfers::uploadFile(shared.library->network(), a.text(0), a.text(1), a.text(2), a.text(3),
                                                a.text(4), callbacks.get()));
}

JSValueRef fsLoadFileWithSrc(const NativeArgs& a, FsShared& shared)
{
    // The callbacks are not checked here either: FsTransfers gets the pointer, null or not, and
    // script gets undefined in both cases.
    ObjectRef<BoundObject> callbacks = a.object(1);
    FsTransfers::loadFileWithSrc(shared.library->network(), a.text(0), callbacks.get(), a.flag(2));
    return a.makeUndefined();
}

// The one function without callbacks: the result is ready within the call and is its return value.
JSValueRef fsToDiskPath(const NativeArgs& a, FsShared&)
{
    return a.makeString(FileSystem::toDiskPath(a.text(0)));
}

// The order here is the order in which the properties are set on fs and in which fsFunctionNames
// lists them.
constexpr FsFunctionEntry kFsFunctions[] = {
    {"access", fsAccess},
    {"appendFileString", fsAppendFileString},
    {"appendFileBin", fsAppendFileBin},
    {"writeFileString", fsWriteFileString},
    {"writeFileBin", fsWriteFileBin},
    {"readFile", fsReadFile},
    {"renameFile", fsRenameFile},
    {"saveFile", fsSaveFile},
    {"statFile", fsStatFile},
    {"unlink", fsUnlink},
    {"mkdir", fsMkdir},
    {"rmdir", fsRmdir},
    {"readDir", fsReadDir},
    {"getSavedFileList", fsGetSavedFileList},
    {"removeSavedFile", fsRemoveSavedFile},
    {"unzipFile", fsUnzipFile},
    {"copyFile", fsCopyFile},
    {"downloadFile", fsDownloadFile},
    {"downloadSubpack", fsDownloadSubpack},
    {"uploadFile", fsUploadFile},
    {"loadFileWithSrc", fsLoadFileWithSrc},
    {"toDiskPath", fsToDiskPath},
};
// The number 22 is also part of the array types here and in the header, so adding a function means
// changing them all; this check stops the build until that is done.
static_assert(std::size(kFsFunctions) == 22);

// Expands the indexes into kFsFunctions[0].name to kFsFunctions[21].name, so the names are taken
// from the table and cannot drift from it.
template<std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> namesOf(std::index_sequence<I...>)
{
    return {kFsFunctions[I].name...};
}

constexpr std::array<std::string_view, 22> kFsFunctionNames = namesOf(std::make_index_sequence<22>());

// One callback serves all the functions, and the slot of the called object says which to run.
// `this` is ignored, so a function taken off fs and called alone works the same.
JSValueRef callFsFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count,
                          const JSValueRef arguments[], JSValueRef*)
{
    auto* slot = static_cast<FsFunctionSlot*>(JSObjectGetPrivate(function));
    if (!slot || !slot->shared || !slot->function)
        return JSValueMakeUndefined(ctx);
    return slot->function(NativeArgs(ctx, count, arguments), *slot->shared);
}

void finalizeFsFunction(JSObjectRef function)
{
    // Deleting the last slot also drops the last function's share of FsShared, so its destruction
    // can happen on the finalizing thread too. Nothing reached from here may call into the engine
    // in a way that allocates or collects.
    delete static_cast<FsFunctionSlot*>(JSObjectGetPrivate(function));
}

JSClassRef fsFunctionClass()
{
    // A class of its own is needed because functions made by JSObjectMakeFunctionWithCallback
    // cannot carry private data, and the slot lives there.
    static JSClassRef made = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.callAsFunction = callFsFunction;
        definition.finalize = finalizeFsFunction;
        return JSClassCreate(&definition);
    }();
    return made;
}

} // namespace

const std::array<std::string_view, 22>& fsFunctionNames()
{
    return kFsFunctionNames;
}

void registerFsObject(JSContextRef ctx, JSObjectRef target, WebLibrary& library)
{
    JSObjectRef fs = JSObjectMake(ctx, nullptr, nullptr);
    // Script calls these through call and apply too, so they inherit from Function.prototype.
    JSValueRef functionPrototype = nullptr;
    // If script replaced the global Function with something that is not an object, the prototype
    // stays null: the functions can still be called directly, but do not get call and apply from
    // it.
    if (JSObjectRef constructor = jsValueAsObject(ctx,
                                                  getPropertyByName(ctx, JSContextGetGlobalObject(ctx), "Function")))
        functionPrototype = getPropertyByName(ctx, constructor, "prototype");
    auto shared = std::make_shared<FsShared>();
    shared->library = &library;
    for (const FsFunctionEntry& entry : kFsFunctions) {
        // The function object owns its slot from here on, and finalizeFsFunction frees it.
        JSObjectRef function = JSObjectMake(ctx, fsFunctionClass(), new FsFunctionSlot {shared, entry.function});
        if (functionPrototype)
            JSObjectSetPrototype(ctx, function, functionPrototype);
        // A string_view need not end in a null character, hence the temporary string for
        // setProperty.
        ScriptValue {ctx, fs}.setProperty(std::string(entry.name).c_str(), function);
    }
    ScriptValue {ctx, target}.setProperty("fs", fs);
}

void installFsAndWebSocketClasses(JSContextRef ctx, JSObjectRef ostrelNative, WebLibrary& library)
{
    registerFsObject(ctx, ostrelNative, library);
    installWebSocketClass(ctx, ostrelNative);
}

void registerFsAndWebSocketClasses(ScriptRegistry& registry, WebLibrary& library)
{
    // The installer captures the library by reference and runs later, when classes are installed
    // in a context, so the library must still exist then.
    registry.addClassInstaller("FsAndWebSocket", [&library](JSContextRef ctx, JSObjectRef ostrelNative) {
        installFsAndWebSocketClasses(ctx, ostrelNative, library);
    });
}

} // namespace ostrel
