/*
 * Checks how reply models are filled from parsed JSON through responseWithDic. A model looks up
 * its own short keys, mostly keeps a value in the type it arrived in, and leaves a field nil when
 * its key is absent. The second test covers values nested under "data" and lists whose items are
 * models of the same type.
 */
#include "sdk/channel/core/net/CVBaseResponse.h"

#include "sdk/channel/core/login/GetNotice.h"
#include "sdk/channel/core/login/HelpQQAndTel.h"
#include "sdk/channel/core/login/LoginResult.h"
#include "sdk/channel/core/pay/GameDetail.h"
#include "sdk/channel/core/pay/OrderRecords.h"
#include "sdk/channel/core/pay/PayWay.h"
#include "sdk/channel/core/pay/PtbPay.h"
#include "sdk/channel/core/pay/WeiXinInfo.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

// Dereferences without a check, so the literals passed in must be valid JSON.
Value parse(const char* json)
{
    return *Value::fromJson(json);
}

TEST(CVReplyModelsTest, ModelsKeepValuesAsTheyCame)
{
    auto mustRz = LoginResult::responseWithDic(parse(R"({"z":1,"frz":"1"})"));
    EXPECT_TRUE(mustRz.isMustRZ);
    auto plain = LoginResult::responseWithDic(parse(R"({"z":1})"));
    EXPECT_FALSE(plain.isMustRZ);
    EXPECT_EQ(plain.code, Value(1));
    EXPECT_TRUE(plain.userName.isNil());
    EXPECT_TRUE(plain.sign.isNil());

    auto notice = GetNotice::responseWithDic(parse(R"({"code":1,"msg":"m"})"));
    // The status is turned into text, so a missing one reads "(null)" instead of nil, and the
    // number 2 below becomes "2".
    EXPECT_EQ(notice.status, "(null)");
    EXPECT_TRUE(notice.content.isNil());
    EXPECT_TRUE(notice.noticeId.isNil());
    auto withStatus = GetNotice::responseWithDic(parse(R"({"code":1,"data":{"status":2,"id":"n1"}})"));
    EXPECT_EQ(withStatus.status, "2");
    EXPECT_EQ(withStatus.noticeId.string(), "n1");

    // A dictionary where a list is expected leaves dataArray unset, not empty.
    EXPECT_FALSE(OrderRecords::responseWithDic(parse(R"({"data":{}})")).dataArray);
    auto records = OrderRecords::responseWithDic(parse(R"({"data":[{"z":"o1","b":6}]})"));
    ASSERT_TRUE(records.dataArray);
    EXPECT_EQ((*records.dataArray)[0].amount, Value(6));

    // The base model maps no keys, so even "code" and "msg" stay nil.
    auto base = CVBaseResponse::responseWithDic(parse(R"({"code":1,"msg":"x"})"));
    EXPECT_TRUE(base.code.isNil());
    EXPECT_TRUE(base.mesage.isNil());
    EXPECT_EQ(WeiXinInfo::responseWithDic(parse(R"({"data":{"timestamp":1700}})")).timestamp, "1700");
    EXPECT_EQ(PtbPay::responseWithDic(parse(R"({"z":"1","c":"ok","b":"o"})")).orderID.string(), "o");
}

// Keys inside "data" and lists of items read through the same one reader.
TEST(CVReplyModelsTest, NestedKeysAndItemListsFollowTheirTables)
{
    // The outer "z" must not be picked up: TEL takes the "z" inside "data", and code stays nil.
    auto help = HelpQQAndTel::responseWithDic(parse(R"({"z":1,"data":{"b":"qq","z":"tel","d":"m","e":1}})"));
    EXPECT_EQ(help.QQ.string(), "qq");
    EXPECT_EQ(help.TEL.string(), "tel");
    EXPECT_EQ(help.mesage.string(), "m");
    EXPECT_EQ(help.libaoShow, Value(1));
    EXPECT_TRUE(help.code.isNil());
    EXPECT_TRUE(help.ttbRate.isNil());
    EXPECT_TRUE(HelpQQAndTel::responseWithDic(parse(R"({"data":"text"})")).QQ.isNil());

    auto detail = GameDetail::responseWithDic(parse(R"({"f":"outer","data":{"f":"inner"}})"));
    EXPECT_EQ(detail.gameName.string(), "inner");

    // The list and its items use different keys: the outer object reads "code" and "msg", an item
    // reads "z" and "b". The first item's code is therefore 2, and its own "code" of 9 is ignored.
    auto ways = PayWay::responseWithDic(parse(R"({"code":1,"msg":"ok","data":[{"z":2,"b":"w","code":9},{"z":5}]})"));
    EXPECT_EQ(ways.code, Value(1));
    EXPECT_EQ(ways.mesage.string(), "ok");
    ASSERT_EQ(ways.data.size(), 2u);
    EXPECT_EQ(ways.data[0].code, Value(2));
    EXPECT_EQ(ways.data[0].mesage.string(), "w");
    EXPECT_TRUE(ways.data[0].data.empty());
    EXPECT_TRUE(ways.data[1].mesage.isNil());
    // Here a dictionary in "data" gives an empty list, where OrderRecords gives none at all.
    EXPECT_TRUE(PayWay::responseWithDic(parse(R"({"code":1,"data":{"z":2}})")).data.empty());

    auto records = OrderRecords::responseWithDic(parse(R"({"z":"o0","data":[{"create_time":"t","paytype":"zfb"}]})"));
    EXPECT_TRUE(records.orderID.isNil());
    ASSERT_TRUE(records.dataArray);
    EXPECT_EQ((*records.dataArray)[0].creatSinceTime.string(), "t");
    EXPECT_EQ((*records.dataArray)[0].Paytype.string(), "zfb");
    EXPECT_FALSE((*records.dataArray)[0].dataArray);
}

} // namespace
} // namespace ostrel::channel
