#include "runtime/web/storage/LocalStorage.h"

#include "runtime/core/Log.h"

namespace ostrel {

LocalStorage::LocalStorage(const std::string& suiteName)
    : m_defaults(suiteName)
{
}

LocalStorage::~LocalStorage()
{
    flush();
}

std::string LocalStorage::getItemKeyList()
{
    nativeLog(LogLevel::Error, "LocalStorage::getItemKeyList");
    return {};
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    m_defaults.setString(key, value);
    m_dirty = true;
}

std::string LocalStorage::getItem(const std::string& key, char* missing)
{
    std::optional<std::string> value = m_defaults.stringForKey(key);
    if (missing)
        *missing = value ? 0 : 1;
    return value ? std::move(*value) : std::string();
}

void LocalStorage::removeItem(const std::string& key)
{
    m_defaults.removeObjectForKey(key);
    m_dirty = true;
}

void LocalStorage::clear()
{
    for (const std::string& key : m_defaults.allKeys())
        m_defaults.removeObjectForKey(key);
    m_dirty = true;
}

std::uint64_t LocalStorage::usage()
{
    std::uint64_t total = 0;
    for (const std::string& key : m_defaults.allKeys())
        total += storageUnits(key) + storageUnits(m_defaults.stringForKey(key).value_or(std::string()));
    return total;
}

void LocalStorage::flush()
{
    if (!m_dirty)
        return;
    // The suite's file is replaced through a temporary file and a rename: a crash keeps the
    // last batch or this one, never part of either. A failed write is tried again next time.
    if (m_defaults.synchronize())
        m_dirty = false;
    else
        nativeLog(LogLevel::Error, "LocalStorage: the defaults file could not be written");
}

} // namespace ostrel
