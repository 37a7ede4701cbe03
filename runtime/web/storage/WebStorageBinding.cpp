#include "runtime/web/storage/WebStorage.h"

#include "runtime/script/ScriptRegistry.h"

namespace ostrel {

namespace {

using Setter = void (*)(const std::string& key, const std::string& value);
using Getter = std::string (*)(const std::string& key, char* missing);
using KeyAction = void (*)(const std::string& key);
using Action = void (*)();

void addSetter(ScriptRegistry& registry, const char* name, Setter body)
{
    registry.addFunction(name, [body](const NativeArgs& a) {
        body(a.text(0), a.text(1));
        return a.makeUndefined();
    });
}

// A missing item reads null, never "".
void addGetter(ScriptRegistry& registry, const char* name, Getter body)
{
    registry.addFunction(name, [body](const NativeArgs& a) {
        char missing = 1;
        std::string value = body(a.text(0), &missing);
        return missing ? a.makeNull() : a.makeString(value);
    });
}

void addKeyAction(ScriptRegistry& registry, const char* name, KeyAction body)
{
    registry.addFunction(name, [body](const NativeArgs& a) {
        body(a.text(0));
        return a.makeUndefined();
    });
}

void addAction(ScriptRegistry& registry, const char* name, Action body)
{
    registry.addFunction(name, [body](const NativeArgs& a) {
        body();
        return a.makeUndefined();
    });
}

} // namespace

void registerWebStorageFunctions(ScriptRegistry& registry)
{
    registry.addFunction("localStorageGetItemKeyList",
                         [](const NativeArgs& a) { return a.makeString(WebStorage::getItemKeyList()); });
    // false tells the script layer to throw the browser's QuotaExceededError, a text that the
    // store could not be written, and why ("the disk is full"): the page must not believe a lost
    // save was kept.
    registry.addFunction("localStorageSetItem", [](const NativeArgs& a) {
        switch (WebStorage::setItem(a.text(0), a.text(1))) {
        case WebStorage::SetResult::Stored:
            return a.makeUndefined();
        case WebStorage::SetResult::OverQuota:
            return a.makeBoolean(false);
        case WebStorage::SetResult::Failed:
            break;
        }
        return a.makeString(storageFailureText(WebStorage::lastFailure()));
    });
    addGetter(registry, "localStorageGetItem", WebStorage::getItem);
    // Undefined once the removal is stored, else why it could not be.
    registry.addFunction("localStorageRemoveItem", [](const NativeArgs& a) {
        if (WebStorage::removeItem(a.text(0)))
            return a.makeUndefined();
        return a.makeString(storageFailureText(WebStorage::lastFailure()));
    });
    registry.addFunction("localStorageClear", [](const NativeArgs& a) {
        if (WebStorage::clear())
            return a.makeUndefined();
        return a.makeString(storageFailureText(WebStorage::lastFailure()));
    });
    addSetter(registry, "sessionStorageSetItem", WebStorage::sessionSetItem);
    addGetter(registry, "sessionStorageGetItem", WebStorage::sessionGetItem);
    addKeyAction(registry, "sessionStorageRemoveItem", WebStorage::sessionRemoveItem);
    addAction(registry, "sessionStorageClear", WebStorage::sessionClear);
}

} // namespace ostrel
