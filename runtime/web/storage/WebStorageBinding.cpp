#include "runtime/web/storage/WebStorage.h"

#include "runtime/script/OstrelNativeBindings.h"

#include <optional>

namespace ostrel {

namespace {

std::optional<std::string> found(std::string value, char missing)
{
    return missing ? std::nullopt : std::optional<std::string>(std::move(value));
}

} // namespace

void WebStorage::bindScriptFunctions()
{
    OstrelNativeBindings& bindings = ostrelNativeBindings();
    bindings.localStorageGetItemKeyList = [] { return WebStorage::getItemKeyList(); };
    bindings.localStorageSetItem = [](const std::string& key, const std::string& value) {
        WebStorage::setItem(key, value);
    };
    bindings.localStorageGetItem = [](const std::string& key) {
        char missing = 1;
        std::string value = WebStorage::getItem(key, &missing);
        return found(std::move(value), missing);
    };
    bindings.localStorageRemoveItem = [](const std::string& key) { WebStorage::removeItem(key); };
    bindings.localStorageClear = [] { WebStorage::clear(); };
    bindings.sessionStorageSetItem = [](const std::string& key, const std::string& value) {
        WebStorage::sessionSetItem(key, value);
    };
    bindings.sessionStorageGetItem = [](const std::string& key) {
        char missing = 1;
        std::string value = WebStorage::sessionGetItem(key, &missing);
        return found(std::move(value), missing);
    };
    bindings.sessionStorageRemoveItem = [](const std::string& key) { WebStorage::sessionRemoveItem(key); };
    bindings.sessionStorageClear = [] { WebStorage::sessionClear(); };
}

} // namespace ostrel
