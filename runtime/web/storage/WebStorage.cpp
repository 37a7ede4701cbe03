#include "runtime/web/storage/WebStorage.h"

#include "runtime/core/FileUtils.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/SpaceBudget.h"
#include "runtime/core/Url.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/LocalStorage.h"
#include "runtime/web/storage/SqliteStorage.h"

#include <memory>
#include <optional>
#include <unordered_map>

namespace ostrel {

namespace {

using SessionMap = std::unordered_map<std::string, std::string>;

std::unique_ptr<StorageBackend> s_backend;
SessionMap* s_session = nullptr;

// What the current back end holds, in storage units; measured at the first write.
SpaceBudget& localBudget()
{
    static SpaceBudget budget([] { return s_backend ? s_backend->usage() : 0; }, WebStorage::kQuota);
    return budget;
}

// Made at first use and never freed: a session map must outlive every restart of the runtime.
std::unordered_map<std::string, SessionMap>& sessionMaps()
{
    static auto* maps = new std::unordered_map<std::string, SessionMap>();
    return *maps;
}

} // namespace

std::string WebStorage::storageIdentification(const char* url, std::int32_t runMode, const RuntimeOptions& options)
{
    if (runMode != 0)
        return options.storageIdentification.value_or(std::string());
    Url parsed(url ? url : "");
    return parsed.host().value_or(std::string());
}

void WebStorage::init(const char* url, std::int32_t runMode, const RuntimeOptions& options)
{
    std::string identification = storageIdentification(url, runMode, options);
    localBudget().forget();
    IndexedDB::setQuota(options.indexedDBQuotaMB > 0 ? static_cast<std::uint64_t>(options.indexedDBQuotaMB) << 20 : 0);
    // unordered_map keeps its elements in place, so the pointer stays good as maps are added.
    s_session = &sessionMaps()[identification];

    if (const std::optional<std::string>& database = options.localStorageDb) {
        std::string path = *database;
        if (!isAbsolutePath(path))
            path = FileUtils::getWorkDirectory() + path;
        makeParentDirectories(path);
        s_backend = std::make_unique<SqliteStorage>(path);
    } else {
        s_backend = std::make_unique<LocalStorage>(identification);
    }
}

void WebStorage::release()
{
    s_session = nullptr;
    s_backend.reset();
    localBudget().forget();
}

void WebStorage::flush()
{
    if (s_backend)
        s_backend->flush();
}

std::string WebStorage::getItemKeyList()
{
    return s_backend ? s_backend->getItemKeyList() : std::string();
}

WebStorage::SetResult WebStorage::setItem(const std::string& key, const std::string& value)
{
    if (!s_backend)
        return SetResult::Stored;
    if (!s_backend->beginItemWrite())
        return SetResult::Failed;
    // What another process wrote counts against the same quota.
    if (s_backend->changedElsewhere())
        localBudget().forget();
    char missing = 1;
    std::string old = s_backend->getItem(key, &missing);
    std::uint64_t before = missing ? 0 : storageUnits(key) + storageUnits(old);
    // A write that does not grow the store always passes, so an origin above the quota
    // (filled before there was one) can still shrink what it keeps.
    if (!localBudget().reserve(before, storageUnits(key) + storageUnits(value))) {
        s_backend->endItemWrite(false);
        // The old value did not read (damage no copy could mend yet): the write may not grow the
        // store at all, and the page hears why it failed rather than of a quota.
        StorageFailure why = s_backend->lastFailure();
        if (why == StorageFailure::Damaged || why == StorageFailure::DiskFull)
            return SetResult::Failed;
        return SetResult::OverQuota;
    }
    s_backend->setItem(key, value);
    if (!s_backend->endItemWrite(true)) {
        // The store keeps what it had: count it again rather than guess.
        localBudget().forget();
        return SetResult::Failed;
    }
    return SetResult::Stored;
}

std::string WebStorage::getItem(const std::string& key, char* missing)
{
    if (s_backend)
        return s_backend->getItem(key, missing);
    if (missing)
        *missing = 1;
    return {};
}

bool WebStorage::removeItem(const std::string& key)
{
    if (!s_backend)
        return true;
    if (!s_backend->beginItemWrite())
        return false;
    if (s_backend->changedElsewhere())
        localBudget().forget();
    if (localBudget().known()) {
        char missing = 1;
        std::string old = s_backend->getItem(key, &missing);
        localBudget().account(missing ? 0 : storageUnits(key) + storageUnits(old), 0);
    }
    s_backend->removeItem(key);
    if (!s_backend->endItemWrite(true)) {
        localBudget().forget();
        return false;
    }
    return true;
}

bool WebStorage::clear()
{
    if (!s_backend)
        return true;
    if (!s_backend->beginItemWrite())
        return false;
    s_backend->clear();
    if (!s_backend->endItemWrite(true)) {
        localBudget().forget();
        return false;
    }
    localBudget().set(0);
    return true;
}

StorageFailure WebStorage::lastFailure()
{
    StorageFailure failure = s_backend ? s_backend->lastFailure() : StorageFailure::Unwritable;
    return failure == StorageFailure::None ? StorageFailure::Unwritable : failure;
}

void WebStorage::sessionSetItem(const std::string& key, const std::string& value)
{
    if (s_session)
        (*s_session)[key] = value;
}

std::string WebStorage::sessionGetItem(const std::string& key, char* missing)
{
    if (s_session) {
        auto found = s_session->find(key);
        if (found != s_session->end()) {
            if (missing)
                *missing = 0;
            return found->second;
        }
    }
    if (missing)
        *missing = 1;
    return {};
}

void WebStorage::sessionRemoveItem(const std::string& key)
{
    if (s_session)
        s_session->erase(key);
}

void WebStorage::sessionClear()
{
    if (s_session)
        s_session->clear();
}

} // namespace ostrel
