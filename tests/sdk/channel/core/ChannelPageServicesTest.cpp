/*
 * Checks how the page services turn the stored sub-account value into text: the block reads
 * ShareVale when it is called, so one pages object follows the later changes.
 */
#include "sdk/channel/core/ChannelPageServices.h"
#include "tests/sdk/channel/ChannelFixture.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

class ChannelPageServicesTest : public test::ChannelTest { };

TEST_F(ChannelPageServicesTest, TheChosenSubAccountIsSentAsTextAndNoneAsEmpty)
{
    auto pages = channelPageServices(services());
    ASSERT_TRUE(pages->xiaohaoId);
    ShareVale::sharedInstance().xiaohao_id = Value();
    EXPECT_EQ(pages->xiaohaoId(), "") << "nothing chosen is never sent as \"(null)\"";
    // A stored number is written out as its digits, and a stored text is passed on as it is.
    ShareVale::sharedInstance().xiaohao_id = Value(std::int64_t {1234});
    EXPECT_EQ(pages->xiaohaoId(), "1234");
    ShareVale::sharedInstance().xiaohao_id = Value("88");
    EXPECT_EQ(pages->xiaohaoId(), "88");
}

} // namespace
} // namespace ostrel::channel
