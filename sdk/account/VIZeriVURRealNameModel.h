#pragma once

// The real-name part of a login-synchronisation reply. Every field maps the
// reply member of its name: a missing member gives the empty text, null no
// value, a number its decimal text.

#include <rapidjson/document.h>

#include <optional>
#include <string>

namespace ostrel {

class VIZeriVURRealNameModel {
public:
    // From a JSON object; every field "" when given none (a reply without the object).
    static VIZeriVURRealNameModel modelWithObject(const rapidjson::Value* object);

    const std::optional<std::string>& isAdult() const { return m_isAdult; }
    void setIsAdult(std::optional<std::string> value) { m_isAdult = std::move(value); }
    const std::optional<std::string>& thirdUserId() const { return m_thirdUserId; }
    void setThirdUserId(std::optional<std::string> value) { m_thirdUserId = std::move(value); }
    const std::optional<std::string>& age() const { return m_age; }
    void setAge(std::optional<std::string> value) { m_age = std::move(value); }

private:
    std::optional<std::string> m_isAdult;
    std::optional<std::string> m_thirdUserId;
    std::optional<std::string> m_age;
};

} // namespace ostrel
