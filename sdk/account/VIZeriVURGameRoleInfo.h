/*
 * Carries one game role as thirteen independent optional texts, without checking, trimming or
 * converting them. The host fills an object through the setters in whatever order suits it, and a
 * reader takes the values back through the getters. No setter touches a second field, so nothing
 * here keeps related values, such as a server's id and name, in step. A reader has to test each
 * optional before using its text.
 */
#pragma once

// A game role as the host reports it: for role reports and with every payment.
// Every field is a text; unset is not the empty text. creatTime is decimal
// seconds since 1970; attach is carried and never read.

#include <optional>
#include <string>

namespace ostrel {

// Copies are independent: the implicit copy duplicates every text, so later setter calls on the
// original don't show in it. There is no locking, so finish filling an object before another
// thread reads it.
class VIZeriVURGameRoleInfo {
public:
    // Like the other getters, this returns a reference to the field itself, not a snapshot: it
    // shows later setter calls and dangles once the object is gone.
    const std::optional<std::string>& serverId() const { return m_serverId; }
    // Taken by value and moved in, so a temporary costs no copy of its characters. Passing
    // std::nullopt unsets the field again, while "" stores a present, empty text.
    void setServerId(std::optional<std::string> serverId) { m_serverId = std::move(serverId); }
    const std::optional<std::string>& serverName() const { return m_serverName; }
    void setServerName(std::optional<std::string> serverName) { m_serverName = std::move(serverName); }
    const std::optional<std::string>& gameRoleName() const { return m_gameRoleName; }
    void setGameRoleName(std::optional<std::string> gameRoleName) { m_gameRoleName = std::move(gameRoleName); }
    const std::optional<std::string>& gameRoleID() const { return m_gameRoleID; }
    void setGameRoleID(std::optional<std::string> gameRoleID) { m_gameRoleID = std::move(gameRoleID); }
    const std::optional<std::string>& gameUserBalance() const { return m_gameUserBalance; }
    void setGameUserBalance(std::optional<std::string> gameUserBalance)
    {
        m_gameUserBalance = std::move(gameUserBalance);
    }
    const std::optional<std::string>& vipLevel() const { return m_vipLevel; }
    void setVipLevel(std::optional<std::string> vipLevel) { m_vipLevel = std::move(vipLevel); }
    const std::optional<std::string>& gameUserLevel() const { return m_gameUserLevel; }
    void setGameUserLevel(std::optional<std::string> gameUserLevel) { m_gameUserLevel = std::move(gameUserLevel); }
    const std::optional<std::string>& partyName() const { return m_partyName; }
    void setPartyName(std::optional<std::string> partyName) { m_partyName = std::move(partyName); }
    // Stored as given and not parsed: "0" is a present value meaning the start of 1970, while no
    // value means the time was not reported.
    const std::optional<std::string>& creatTime() const { return m_creatTime; }
    void setCreatTime(std::optional<std::string> creatTime) { m_creatTime = std::move(creatTime); }
    const std::optional<std::string>& gameAreaId() const { return m_gameAreaId; }
    void setGameAreaId(std::optional<std::string> gameAreaId) { m_gameAreaId = std::move(gameAreaId); }
    const std::optional<std::string>& fightPower() const { return m_fightPower; }
    void setFightPower(std::optional<std::string> fightPower) { m_fightPower = std::move(fightPower); }
    const std::optional<std::string>& profession() const { return m_profession; }
    void setProfession(std::optional<std::string> profession) { m_profession = std::move(profession); }
    const std::optional<std::string>& attach() const { return m_attach; }
    void setAttach(std::optional<std::string> attach) { m_attach = std::move(attach); }

private:
    std::optional<std::string> m_serverId;
    std::optional<std::string> m_serverName;
    std::optional<std::string> m_gameRoleName;
    std::optional<std::string> m_gameRoleID;
    std::optional<std::string> m_gameUserBalance;
    std::optional<std::string> m_vipLevel;
    std::optional<std::string> m_gameUserLevel;
    std::optional<std::string> m_partyName;
    std::optional<std::string> m_creatTime;
    std::optional<std::string> m_gameAreaId;
    std::optional<std::string> m_fightPower;
    std::optional<std::string> m_profession;
    std::optional<std::string> m_attach;
};

} // namespace ostrel
