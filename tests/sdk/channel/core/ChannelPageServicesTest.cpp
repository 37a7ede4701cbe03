#include "sdk/channel/core/ChannelPageServices.h"
#include "tests/sdk/channel/ChannelFixture.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

class ChannelPageServicesTest : public test::ChannelTest { };

TEST_F(ChannelPageServicesTest, TheChosenSubAccountIsSentAsTextAndNoneAsEmpty)
{
    auto services = channelPageServices();
    ASSERT_TRUE(services->xiaohaoId);
    ShareVale::sharedInstance().xiaohao_id = Value();
    EXPECT_EQ(services->xiaohaoId(), "") << "nothing chosen is never sent as \"(null)\"";
    ShareVale::sharedInstance().xiaohao_id = Value(std::int64_t {1234});
    EXPECT_EQ(services->xiaohaoId(), "1234");
    ShareVale::sharedInstance().xiaohao_id = Value("88");
    EXPECT_EQ(services->xiaohaoId(), "88");
}

} // namespace
} // namespace ostrel::channel
