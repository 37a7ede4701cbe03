// The script face of indexedDB: ostrel_native.indexedDB (open, deleteDatabase, cmp) and the
// fifteen methods of a database object. Arguments are converted here; the statements run at
// once, and every answer is queued to the main-thread task queue, so it reaches script after
// the calling script has returned, in call order.

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/storage/IDBDatabase.h"
#include "runtime/web/storage/IndexedDB.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace ostrel {

namespace {

enum class AnswerKind { Text, Number, Database, Error, Upgrade };

// Holds the database and the callbacks object from the call until the answer has run (or the
// task system has dropped it), so neither disappears while the answer is pending.
class PendingAnswer {
public:
    PendingAnswer(IDBDatabase* database, BoundObject* callbacks)
        : m_database(ObjectRef<IDBDatabase>::retained(database))
        , m_callbacks(callbacks)
    {
        m_callbacks->protect();
    }
    ~PendingAnswer() { m_callbacks->unprotect(); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    void deliver(AnswerKind kind, const std::string& text, double number, const std::string& message)
    {
        if (kind == AnswerKind::Error) {
            // false as ever, then the failure's name and message.
            Variant arguments[3] = {Variant::fromBool(false), Variant::fromStdString(text),
                                    Variant::fromStdString(message)};
            callScriptMethodById(m_callbacks, Variant::Ignore, kNameOnError, 3, arguments);
            return;
        }
        Variant argument;
        switch (kind) {
        case AnswerKind::Text:
            argument = Variant::fromStdString(text);
            break;
        case AnswerKind::Number:
            argument = Variant::fromNumber(number);
            break;
        case AnswerKind::Database:
        case AnswerKind::Upgrade:
            argument = Variant::fromObject(m_database.get());
            break;
        case AnswerKind::Error:
            argument = Variant::fromBool(false);
            break;
        }
        if (kind == AnswerKind::Upgrade)
            callScriptMethod(m_callbacks, Variant::Ignore, "onUpgradeNeeded", 1, &argument);
        else
            callScriptMethodById(m_callbacks, Variant::Ignore,
                                 kind == AnswerKind::Error ? kNameOnError : kNameOnSuccess, 1, &argument);
    }

private:
    ObjectRef<IDBDatabase> m_database;
    BoundObject* m_callbacks;
};

// A failure is named when it happens: the connection's error is the call's own only until the
// next statement runs.
void queueAnswer(IDBDatabase* database, BoundObject* callbacks, AnswerKind kind, std::string text = {},
                 double number = 0)
{
    if (!callbacks)
        return;
    std::string message;
    if (kind == AnswerKind::Error) {
        IDBDatabase::Failure failure = database
            ? database->takeFailure()
            : IDBDatabase::Failure {"UnknownError", "The database could not be opened."};
        text = std::move(failure.name);
        message = std::move(failure.message);
    }
    auto pending = std::make_shared<PendingAnswer>(database, callbacks);
    AsyncTaskSystem::runOnMainThread([pending, kind, text = std::move(text), number, message = std::move(message)] {
        pending->deliver(kind, text, number, message);
    });
}

void queueTextAnswer(IDBDatabase* database, BoundObject* callbacks, const std::optional<std::string>& text)
{
    if (text)
        queueAnswer(database, callbacks, AnswerKind::Text, *text);
    else
        queueAnswer(database, callbacks, AnswerKind::Error);
}

void queueDoneAnswer(IDBDatabase* database, BoundObject* callbacks, bool succeeded)
{
    queueAnswer(database, callbacks, succeeded ? AnswerKind::Text : AnswerKind::Error);
}

// The callbacks object of a call: null for undefined, null and anything else that is no object.
ObjectRef<BoundObject> callbacksArg(JSContextRef ctx, std::size_t count, const JSValueRef arguments[],
                                    std::size_t index)
{
    JSValueRef value = jsArg(count, arguments, index);
    if (!value || !JSValueIsObject(ctx, value))
        return {};
    return toNativeObject(ctx, value);
}

// A marker object the reader turns back into what was put; `name` holds a NUL, so no page's
// own member is ever taken for one.
JSObjectRef makeMarker(JSContextRef ctx, std::string_view name, JSValueRef value)
{
    JSObjectRef marker = JSObjectMake(ctx, nullptr, nullptr);
    JSStringRef member = jsStringFromUtf8Bytes(name.data(), name.size());
    JSObjectSetProperty(ctx, marker, member, value, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(member);
    return marker;
}

// JSON.stringify's replacer for stored values: an ArrayBuffer or typed array at any depth keeps
// its bytes, as {"\0binary": type, "base64": bytes}, and a Date its time, as {"\0date": ms};
// JSON alone would make the one an object of numbered members and the other a string.
JSValueRef storedFormReplacer(JSContextRef ctx, JSObjectRef, JSObjectRef holder, size_t count,
                              const JSValueRef arguments[], JSValueRef*)
{
    JSValueRef key = count > 0 ? arguments[0] : nullptr;
    JSValueRef value = count > 1 ? arguments[1] : JSValueMakeUndefined(ctx);
    if (JSValueIsObject(ctx, value)) {
        int type = jsTypedArrayType(ctx, value);
        if (type == kTypedArrayNone)
            return value;
        TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
        std::string encoded = base64Encode(bytes.bytes, bytes.bytes ? bytes.byteLength : 0);
        if (bytes.owned)
            std::free(bytes.bytes);
        const char* typeName = typedArrayConstructorName(type);
        JSObjectRef marker = makeMarker(ctx, std::string_view("\0binary", 7),
                                        makeScriptString(ctx, typeName ? typeName : "ArrayBuffer"));
        setPropertyByName(ctx, marker, "base64", makeScriptString(ctx, encoded));
        return marker;
    }
    // A Date has been through its toJSON already (a string, or null when invalid); its holder
    // still has the Date itself.
    if (holder && key && (JSValueIsString(ctx, value) || JSValueIsNull(ctx, value))) {
        JSValueRef original = JSObjectGetPropertyForKey(ctx, holder, key, nullptr);
        if (original && JSValueIsDate(ctx, original))
            return makeMarker(ctx, std::string_view("\0date", 5),
                              JSValueMakeNumber(ctx, JSValueToNumber(ctx, original, nullptr)));
    }
    return value;
}

// The JSON text of a stored value (see storedFormReplacer); none when it has none (a cycle, a
// throwing getter), an empty text for a value JSON leaves out (a function).
std::optional<std::string> storedJson(JSContextRef ctx, JSValueRef value)
{
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef json = getPropertyByName(ctx, global, "JSON");
    JSValueRef stringify = json ? getPropertyByName(ctx, json, "stringify") : nullptr;
    JSObjectRef function = stringify ? jsValueAsObject(ctx, stringify) : nullptr;
    JSValueRef exception = nullptr;
    if (!function || !JSObjectIsFunction(ctx, function)) {
        // A page that replaced JSON.stringify still stores its values, as plain JSON.
        JSStringRef text = JSValueCreateJSONString(ctx, value, 0, &exception);
        if (exception) {
            if (text)
                JSStringRelease(text);
            return std::nullopt;
        }
        std::string made = text ? jsStringToStdString(text) : std::string();
        if (text)
            JSStringRelease(text);
        return made;
    }
    JSValueRef arguments[2] = {value, JSObjectMakeFunctionWithCallback(ctx, nullptr, storedFormReplacer)};
    JSValueRef text = JSObjectCallAsFunction(ctx, function, jsValueAsObject(ctx, json), 2, arguments, &exception);
    if (exception)
        return std::nullopt;
    if (!text || !JSValueIsString(ctx, text))
        return std::string();
    return ScriptValue {ctx, text}.toStdString();
}

// `forKey`: a key keeps the plain JSON text it always had, so rows stored under an array key
// are found by the same key again.
IDBValue toIDBValue(JSContextRef ctx, JSValueRef value, bool forKey = false)
{
    if (!value)
        return {};
    switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
        return {};
    case kJSTypeNull:
        return IDBValue::null();
    case kJSTypeNumber:
        return IDBValue::fromNumber(JSValueToNumber(ctx, value, nullptr));
    case kJSTypeBoolean:
        return IDBValue::fromBool(JSValueToBoolean(ctx, value));
    case kJSTypeString:
        return IDBValue::fromString(ScriptValue {ctx, value}.toStdString());
    case kJSTypeObject: {
        // An ArrayBuffer or typed array is kept as its bytes: its JSON text would be an object
        // with one member per element, slow to make and read back as no array.
        if (int type = jsTypedArrayType(ctx, value); type != kTypedArrayNone) {
            TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
            std::string blob(IDBValue::kBinaryMark);
            blob += static_cast<char>(type);
            if (bytes.bytes)
                blob.append(static_cast<const char*>(bytes.bytes), bytes.byteLength);
            if (bytes.owned)
                std::free(bytes.bytes);
            return IDBValue::fromBinary(std::move(blob));
        }
        // Objects and arrays keep their JSON text, so they read back as they were put.
        if (!forKey) {
            std::optional<std::string> json = storedJson(ctx, value);
            if (!json)
                return IDBValue::other();
            // A function has no JSON text and is left out, as JSON leaves it out.
            if (json->empty())
                return {};
            return IDBValue::fromJson(std::move(*json));
        }
        JSValueRef exception = nullptr;
        JSStringRef json = JSValueCreateJSONString(ctx, value, 0, &exception);
        if (exception) {
            if (json)
                JSStringRelease(json);
            return IDBValue::other();
        }
        if (!json)
            return {};
        IDBValue made = IDBValue::fromJson(jsStringToStdString(json));
        JSStringRelease(json);
        return made;
    }
    default:
        // Symbols have no JSON text either.
        return {};
    }
}

// The value's enumerable fields in the engine's order; none for a value that is no object.
IDBFields fieldsOf(JSContextRef ctx, JSValueRef value)
{
    IDBFields fields;
    JSObjectRef object = value ? jsValueAsObject(ctx, value) : nullptr;
    if (!object)
        return fields;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
    std::size_t count = JSPropertyNameArrayGetCount(names);
    for (std::size_t i = 0; i < count; ++i) {
        JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
        JSValueRef exception = nullptr;
        JSValueRef field = JSObjectGetProperty(ctx, object, name, &exception);
        // A throwing getter gives a field that is not stored, never an exception in script.
        fields.emplace_back(jsStringToStdString(name), exception ? IDBValue::other() : toIDBValue(ctx, field));
    }
    JSPropertyNameArrayRelease(names);
    return fields;
}

// A value put with a key of its own is kept whole under that key, whatever its kind: the key
// names the row, and an object's own members (an "id" among them) never do. A record put
// without a key keeps its fields in columns, its key path member naming the row, as before.
bool storedWhole(JSContextRef ctx, JSValueRef value, JSValueRef key)
{
    return key && !JSValueIsUndefined(ctx, key) && value && !JSValueIsUndefined(ctx, value);
}

// The record of a value kept whole: the key in the key path column, the value beside it.
IDBFields wholeRecord(JSContextRef ctx, const std::string& keyPath, JSValueRef value, JSValueRef key)
{
    IDBValue whole = toIDBValue(ctx, value);
    if (whole.kind == IDBValue::Null)
        whole = IDBValue::fromJson("null");
    IDBFields fields;
    fields.emplace_back(keyPath, toIDBValue(ctx, key, true));
    fields.emplace_back(std::string(IDBValue::kWholeValueColumn), std::move(whole));
    return fields;
}

IDBDatabase* databaseOf(JSContextRef ctx, JSObjectRef thisObject)
{
    if (!thisObject || !JSValueIsObjectOfClass(ctx, thisObject, IDBDatabase::scriptClass()))
        return nullptr;
    return static_cast<IDBDatabase*>(static_cast<BoundObject*>(JSObjectGetPrivate(thisObject)));
}

std::string textArg(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index)
{
    return jsArgToString(ctx, count, arguments, index);
}

#define IDB_FUNCTION(name)                                                                                             \
    JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count, const JSValueRef arguments[], \
                    JSValueRef*)

#define IDB_SELF                                                                                                       \
    IDBDatabase* self = databaseOf(ctx, thisObject);                                                                   \
    if (!self)                                                                                                         \
        return JSValueMakeUndefined(ctx);

// ostrel_native.indexedDB

IDB_FUNCTION(open)
{
    (void)thisObject;
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 2);
    if (!callbacks)
        return JSValueMakeUndefined(ctx);
    std::string name = textArg(ctx, count, arguments, 0);
    // Converted as script converts a number, so "2" asks for version 2; NaN (undefined, "x") reads 0.
    JSValueRef versionValue = jsArg(count, arguments, 1);
    std::uint32_t version = versionValue ? jsValueToUint(ctx, versionValue) : 0;
    bool upgrade = false;
    ObjectRef<IDBDatabase> database = IndexedDB::open(name, version, &upgrade);
    if (!database) {
        queueAnswer(nullptr, callbacks.get(), AnswerKind::Error);
        return JSValueMakeUndefined(ctx);
    }
    if (upgrade)
        queueAnswer(database.get(), callbacks.get(), AnswerKind::Upgrade);
    queueAnswer(database.get(), callbacks.get(), AnswerKind::Database);
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(deleteDatabase)
{
    (void)thisObject;
    IndexedDB::deleteDatabase(textArg(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(cmp)
{
    (void)thisObject;
    return JSValueMakeNumber(ctx, IndexedDB::cmp(textArg(ctx, count, arguments, 0), textArg(ctx, count, arguments, 1)));
}

// Methods of a database object.

IDB_FUNCTION(dbCreateObjectStore)
{
    IDB_SELF;
    std::optional<std::string> keyPath;
    JSValueRef options = jsArg(count, arguments, 1);
    if (JSObjectRef object = options ? jsValueAsObject(ctx, options) : nullptr) {
        JSValueRef value = getPropertyByName(ctx, object, "keyPath");
        if (value && JSValueIsString(ctx, value))
            keyPath = ScriptValue {ctx, value}.toStdString();
    }
    self->createObjectStore(textArg(ctx, count, arguments, 0), keyPath);
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(dbDeleteObjectStore)
{
    IDB_SELF;
    self->deleteObjectStore(textArg(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(dbClose)
{
    IDB_SELF;
    (void)count;
    (void)arguments;
    self->close();
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(transObjectStore)
{
    IDB_SELF;
    return JSValueMakeBoolean(ctx, self->hasObjectStore(textArg(ctx, count, arguments, 0)));
}

IDB_FUNCTION(storeGetKeyPath)
{
    IDB_SELF;
    return makeScriptString(ctx, self->keyPath(textArg(ctx, count, arguments, 0)));
}

IDB_FUNCTION(storeAdd)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    JSValueRef value = jsArg(count, arguments, 2);
    JSValueRef key = jsArg(count, arguments, 3);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    // add(value, key): kept whole under the key; a key already stored fails and keeps its row.
    JSValueRef keyPathValue = jsArg(count, arguments, 4);
    if (keyPathValue && JSValueIsString(ctx, keyPathValue) && storedWhole(ctx, value, key)) {
        ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
        IDBFields fields = wholeRecord(ctx, ScriptValue {ctx, keyPathValue}.toStdString(), value, key);
        queueDoneAnswer(self, callbacks.get(), fields[0].second.isKey() && self->add(store, fields));
        return JSValueMakeUndefined(ctx);
    }
    IDBFields fields = fieldsOf(ctx, value);
    if (fields.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    queueDoneAnswer(self, callbacks.get(), self->add(store, fields));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storePut)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    std::string keyPath = textArg(ctx, count, arguments, 2);
    JSValueRef value = jsArg(count, arguments, 3);
    JSValueRef key = jsArg(count, arguments, 4);
    bool stored = false;
    if (storedWhole(ctx, value, key)) {
        IDBFields fields = wholeRecord(ctx, keyPath, value, key);
        stored = fields[0].second.isKey() && self->put(store, keyPath, fields);
    } else {
        stored = self->put(store, keyPath, fieldsOf(ctx, value));
    }
    queueDoneAnswer(self, callbacks.get(), stored);
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeGet)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    std::optional<std::string> row = self->get(store, textArg(ctx, count, arguments, 2),
                                               toIDBValue(ctx, jsArg(count, arguments, 3), true));
    queueTextAnswer(self, callbacks.get(), row);
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeDelete)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    queueDoneAnswer(self, callbacks.get(), self->remove(store, toIDBValue(ctx, jsArg(count, arguments, 2), true)));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeCount)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    if (store.empty() || !callbacks)
        return JSValueMakeUndefined(ctx);
    std::optional<std::int64_t> rows = self->count(store, textArg(ctx, count, arguments, 2));
    if (rows)
        queueAnswer(self, callbacks.get(), AnswerKind::Number, {}, static_cast<double>(*rows));
    else
        queueAnswer(self, callbacks.get(), AnswerKind::Error);
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeClear)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    queueDoneAnswer(self, callbacks.get(), self->clear(store));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeCreateIndex)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (!store.empty()) {
        JSValueRef unique = jsArg(count, arguments, 3);
        self->createIndex(store, textArg(ctx, count, arguments, 1), textArg(ctx, count, arguments, 2),
                          unique && JSValueToBoolean(ctx, unique));
    }
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeDeleteIndex)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (!store.empty())
        self->deleteIndex(store, textArg(ctx, count, arguments, 1));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeOpenKeyCursor)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    queueTextAnswer(self, callbacks.get(), self->openKeyCursor(store, textArg(ctx, count, arguments, 2)));
    return JSValueMakeUndefined(ctx);
}

IDB_FUNCTION(storeOpenCursor)
{
    IDB_SELF;
    std::string store = textArg(ctx, count, arguments, 0);
    if (store.empty())
        return JSValueMakeUndefined(ctx);
    ObjectRef<BoundObject> callbacks = callbacksArg(ctx, count, arguments, 1);
    queueTextAnswer(self, callbacks.get(), self->openCursor(store));
    return JSValueMakeUndefined(ctx);
}

constexpr JSPropertyAttributes kMethod = kJSPropertyAttributeNone;

const JSStaticFunction kDatabaseMethods[] = {
    {"db_createObjectStore", dbCreateObjectStore, kMethod},
    {"db_deleteObjectStore", dbDeleteObjectStore, kMethod},
    {"db_close", dbClose, kMethod},
    {"trans_objectStore", transObjectStore, kMethod},
    {"store_getKeyPath", storeGetKeyPath, kMethod},
    {"store_add", storeAdd, kMethod},
    {"store_put", storePut, kMethod},
    {"store_get", storeGet, kMethod},
    {"store_delete", storeDelete, kMethod},
    {"store_count", storeCount, kMethod},
    {"store_clear", storeClear, kMethod},
    {"store_createIndex", storeCreateIndex, kMethod},
    {"store_deleteIndex", storeDeleteIndex, kMethod},
    {"store_openKeyCursor", storeOpenKeyCursor, kMethod},
    {"store_openCursor", storeOpenCursor, kMethod},
    {nullptr, nullptr, 0},
};

const ScriptFunctionEntry kFactoryFunctions[] = {
    {"open", open},
    {"deleteDatabase", deleteDatabase},
    {"cmp", cmp},
};

} // namespace

JSClassRef IDBDatabase::scriptClass()
{
    static JSClassRef made = makeScriptClass("indexedDB", nullptr, kDatabaseMethods, boundObjectFinalize);
    return made;
}

void IDBDatabase::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void installIndexedDBClass(JSContextRef ctx, JSObjectRef ostrelNative)
{
    JSObjectRef constructor = makeClassConstructor(ctx, ostrelNative, IDBDatabase::scriptClass(), "indexedDB",
                                                   illegalConstructor);
    defineFunctionTable(ctx, constructor, kFactoryFunctions, std::size(kFactoryFunctions));
}

void registerIndexedDBClass(ScriptRegistry& registry)
{
    registry.addClassInstaller("IndexedDB", installIndexedDBClass);
}

} // namespace ostrel
