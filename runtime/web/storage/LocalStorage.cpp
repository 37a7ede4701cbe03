#include "runtime/web/storage/LocalStorage.h"

#include "runtime/core/Log.h"

namespace ostrel {

LocalStorage::LocalStorage(const std::string& suiteName)
    : m_defaults(suiteName)
{
}

std::string LocalStorage::getItemKeyList()
{
    nativeLog(LogLevel::Error, "LocalStorage::getItemKeyList");
    return {};
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    // Never the key or value itself: they are the game's data.
    if (!m_defaults.setString(key, value))
        nativeLog(LogLevel::Error, "LocalStorage::setItem refused a key or value holding NUL");
    if (!m_defaults.synchronize())
        nativeLog(LogLevel::Error, "LocalStorage: the defaults file could not be written");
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
    if (!m_defaults.synchronize())
        nativeLog(LogLevel::Error, "LocalStorage: the defaults file could not be written");
}

void LocalStorage::clear()
{
    for (const std::string& key : m_defaults.allKeys())
        m_defaults.removeObjectForKey(key);
    if (!m_defaults.synchronize())
        nativeLog(LogLevel::Error, "LocalStorage: the defaults file could not be written");
}

} // namespace ostrel
