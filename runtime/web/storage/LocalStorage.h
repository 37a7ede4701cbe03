#pragma once

// localStorage kept in the user-defaults suite named by the storage
// identification. Writes change the suite in memory; flush synchronises it,
// writing the whole file once for every write since the last flush.

#include "runtime/web/storage/StorageBackend.h"

#include "platform/foundation/UserDefaults.h"

namespace ostrel {

class LocalStorage final : public StorageBackend {
public:
    explicit LocalStorage(const std::string& suiteName);
    ~LocalStorage() override;

    // This back end has no key list: logs and answers an empty text.
    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, char* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;
    void flush() override;
    std::uint64_t usage() override;

private:
    platform::UserDefaults m_defaults;
    bool m_dirty = false;
};

} // namespace ostrel
