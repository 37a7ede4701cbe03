#pragma once

// The login-synchronisation reply the facade keeps for the rest of the
// process: code, data (the maker's user id), msg, token, thirdData and the
// real-name part. A missing member gives the empty text, null no value, a
// number its decimal text. Without "realNameInfo" the real-name part is there
// with every field "" (so "age" is "" and a login goes on); a null or
// non-object "realNameInfo" leaves it out.

#include "sdk/account/VIZeriVURRealNameModel.h"
#include "sdk/account/net/JsonReply.h"

#include <optional>
#include <string>

namespace ostrel {

class VIZeriVURLogonModel {
public:
    // From a decoded reply; a body that was not a JSON object maps like an empty object.
    static VIZeriVURLogonModel modelWithReply(const std::optional<JsonReply>& reply);

    const std::optional<std::string>& code() const { return m_code; }
    void setCode(std::optional<std::string> value) { m_code = std::move(value); }
    const std::optional<std::string>& data() const { return m_data; }
    void setData(std::optional<std::string> value) { m_data = std::move(value); }
    const std::optional<std::string>& msg() const { return m_msg; }
    void setMsg(std::optional<std::string> value) { m_msg = std::move(value); }
    const std::optional<std::string>& token() const { return m_token; }
    void setToken(std::optional<std::string> value) { m_token = std::move(value); }
    const std::optional<std::string>& thirdData() const { return m_thirdData; }
    void setThirdData(std::optional<std::string> value) { m_thirdData = std::move(value); }
    const std::optional<VIZeriVURRealNameModel>& realNameInfo() const { return m_realNameInfo; }
    void setRealNameInfo(std::optional<VIZeriVURRealNameModel> value) { m_realNameInfo = std::move(value); }

private:
    std::optional<std::string> m_code;
    std::optional<std::string> m_data;
    std::optional<std::string> m_msg;
    std::optional<std::string> m_token;
    std::optional<std::string> m_thirdData;
    std::optional<VIZeriVURRealNameModel> m_realNameInfo;
};

} // namespace ostrel
