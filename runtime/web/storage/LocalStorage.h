#pragma once

// localStorage kept in the user-defaults suite named by the storage
// identification. Every write is synchronised at once, so it is on disk when
// the call returns.

#include "runtime/web/storage/StorageBackend.h"

#include "platform/foundation/UserDefaults.h"

namespace ostrel {

class LocalStorage final : public StorageBackend {
public:
    explicit LocalStorage(const std::string& suiteName);

    // This back end has no key list: logs and answers an empty text.
    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, char* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;

private:
    platform::UserDefaults m_defaults;
};

} // namespace ostrel
