/*
 * Keeps four loosely typed role values as text; once a setter has run, its field holds a text even
 * for nil, while a field never set is still nullopt.
 */
#include "platform/vendor/RelvoRoleInfo.h"

namespace ostrel::platform {

void RelvoRoleInfo::setPartyName(const ChannelObject& object)
{
    m_partyName = object.isNilOrNull() ? std::string() : object.description();
}

void RelvoRoleInfo::setRoleCreatTime(const ChannelObject& object)
{
    m_roleCreatTime = object.isNilOrNull() ? std::string("0") : object.description();
}

void RelvoRoleInfo::setFightPower(const ChannelObject& object)
{
    m_fightPower = object.isNilOrNull() ? std::string("0") : object.description();
}

void RelvoRoleInfo::setProfession(const ChannelObject& object)
{
    m_profession = object.isNilOrNull() ? std::string() : object.description();
}

} // namespace ostrel::platform
