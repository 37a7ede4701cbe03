#pragma once

// Stands in for the system's notification centre: named broadcasts delivered
// synchronously on the posting thread. Plain C++, no Linux library beneath it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::platform {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    const void* object = nullptr;
    UserInfo userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every notification; a null object accepts any sender.
    // Token 0 is never handed out, so it can mean "not observing".
    Token addObserver(const std::string& name, const void* object, Callback callback);
    void removeObserver(Token token);
    // Delivers synchronously on the calling thread to the observers registered
    // when the post began; one removed meanwhile is skipped.
    void post(const std::string& name, const void* object = nullptr, UserInfo userInfo = {});

    std::size_t observerCount() const;

private:
    struct Entry {
        Token token;
        std::string name;
        const void* object;
        std::shared_ptr<Callback> callback;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};

} // namespace ostrel::platform
