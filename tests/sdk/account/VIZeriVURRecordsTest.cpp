/*
 * Checks the plain records that carry account data into the SDK: text fields start unset and keep
 * their own copy, numeric fields start at zero.
 */
#include "sdk/account/VIZeriVURGameRoleInfo.h"
#include "sdk/account/VIZeriVURInitConfigure.h"
#include "sdk/account/VIZeriVURPayOrderInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace ostrel {
namespace {

TEST(AccountRecordsTest, TextFieldsKeepTheirOwnCopyAndStartUnset)
{
    std::string text = "1001";
    VIZeriVURInitConfigure config;
    config.setAppId(text);
    // A record that merely pointed at the caller's text would now read "9001".
    text[0] = '9';
    EXPECT_EQ(config.appId(), "1001");
    EXPECT_FALSE(config.appKey());

    VIZeriVURGameRoleInfo role;
    // Taking these addresses requires getters that return references; one returning by value would
    // not compile here.
    for (const auto* field :
         {&role.serverId(), &role.serverName(), &role.gameRoleName(), &role.gameRoleID(), &role.gameUserBalance(),
          &role.vipLevel(), &role.gameUserLevel(), &role.partyName(), &role.creatTime(), &role.gameAreaId(),
          &role.fightPower(), &role.profession(), &role.attach()})
        EXPECT_FALSE(*field);
    role.setServerName("");
    EXPECT_EQ(role.serverName(), "") << "the empty text is a value, not unset";

    VIZeriVURPayOrderInfo order;
    EXPECT_EQ(order.count(), 0u);
    EXPECT_EQ(order.price(), 0.0f);
    EXPECT_FALSE(order.amount());
    // The largest 64-bit value would come back changed from a narrower field.
    order.setCount(UINT64_MAX);
    EXPECT_EQ(order.count(), UINT64_MAX);
}

} // namespace
} // namespace ostrel
