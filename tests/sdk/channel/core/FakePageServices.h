// Page services for the channel SDK's page and panel tests: values a test sets, and requests
// recorded with their blocks so the test answers them when and how it wants.
#pragma once

#include "sdk/channel/core/CorvaneSDK.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// Records what the pages ask for and answers as a test tells it.
struct FakePageServices {
    // The members stand in the order in which getSdkCode fills them by position. The first three
    // are all strings, so swapping two of them here would still compile and file the number under
    // the wrong member.
    struct CodeRequest {
        std::string number, name, type;
        std::function<void(const std::string&)> success;
        channel::PageServices::Failure failed;
    };
    struct Post {
        std::string path;
        channel::PageServices::Params params;
        std::function<void(const channel::Value&)> success;
        std::function<void()> failure;
    };
    // Read each time a page asks, so a test may change it after make(); it is empty until then.
    // boxPage works the same way but starts with a default.
    std::string storedName;
    std::string boxPage = "https://box.example/wap";
    // Records are appended in call order and their blocks wait until the test runs them, so it can
    // answer late, twice or not at all and look at the page in between.
    std::vector<CodeRequest> codes;
    std::vector<Post> posts;
    // The same record as posts in a list of its own, so a test can tell whether a page went
    // through postForm or postCoupon.
    std::vector<Post> forms;
    // Names the pages wrote, in order and with repeats. They do not flow back into xiaohaoNick, so
    // a page that reads the name after setting it still gets the value the test chose.
    std::vector<std::string> nickNames;

    struct RealName {
        std::string name, number;
        std::function<void(const channel::RealNameValues&)> success;
        channel::PageServices::Failure failed;
    };
    std::vector<RealName> realNames;
    std::vector<std::string> storedRz;
    // The user centre's shared-state values.
    std::string xiaohaoNick = "小号一";
    // Unlike the nickname, this flag and hideSuspend go both ways: the page's setter changes the
    // very member its getter reads, and a test can preset it or check it.
    bool notAutoLogin = false;
    bool hideSuspend = false;
    int ballShown = 0;

    // The lambdas hold this object's address, so it must outlive the returned services and stay
    // where it is; a copy of it would not receive their records. Calling this twice gives two
    // service objects that record into the same lists.
    std::shared_ptr<channel::PageServices> make()
    {
        auto services = std::make_shared<channel::PageServices>();
        // Screens and panels the pages open come from the entry's scene factory.
        services->channel = &channel::CorvaneSDK::services();
        services->userName = [this] { return storedName; };
        services->appID = [] { return std::string("1001"); };
        services->gameID = [] { return std::string("77"); };
        // The space and the ampersand have to be escaped in a URL query: a raw ampersand would end
        // the value at "ch 9" and start another parameter named x.
        services->chanelid = [] { return std::string("ch 9&x"); };
        services->iosWapBoxUrl = [this] { return boxPage; };
        services->apiBaseUrl = "http://api.example/sdkapicoupon2/";
        services->boxDownloadUrl = "http://api.example/brask/welcome/box";
        services->getSdkCode = [this](const std::string& number, const std::string& name, const std::string& type,
                                      std::function<void(const std::string&)> success,
                                      channel::PageServices::Failure failed) {
            codes.push_back({number, name, type, std::move(success), std::move(failed)});
        };
        services->postCoupon = [this](const std::string& path, const channel::PageServices::Params& params,
                                      std::function<void(const channel::Value&)> success,
                                      std::function<void()> failure) {
            posts.push_back({path, params, std::move(success), std::move(failure)});
        };
        services->postForm = [this](const std::string& path, const channel::PageServices::Params& params,
                                    std::function<void(const channel::Value&)> success, std::function<void()> failure) {
            forms.push_back({path, params, std::move(success), std::move(failure)});
        };
        services->phoneType = [] { return std::string("iPhone12,1"); };
        services->xiaohaoId = [] { return std::string("55"); };
        services->advertisingIdentifier = [] { return std::string("00000000-1111-2222-3333-444444444444"); };
        services->setXiaohaoNickName = [this](const std::string& name) { nickNames.push_back(name); };
        services->postRealName = [this](const std::string& name, const std::string& number,
                                        std::function<void(const channel::RealNameValues&)> success,
                                        channel::PageServices::Failure failed) {
            realNames.push_back({name, number, std::move(success), std::move(failed)});
        };
        services->setIsRz = [this](const std::string& status) { storedRz.push_back(status); };
        services->xiaohaoNickName = [this] { return xiaohaoNick; };
        services->isNotAutoLogin = [this] { return notAutoLogin; };
        services->setIsNotAutoLogin = [this](bool value) { notAutoLogin = value; };
        services->isHideSuspend = [this] { return hideSuspend; };
        services->setIsHideSuspend = [this](bool value) { hideSuspend = value; };
        services->showHelperBall = [this] { ++ballShown; };
        services->sdkVersion = "4";
        services->taskPageKey = "test-key-012";
        services->serviceChatUrl = "https://chat.example/kefu";
        return services;
    }
};

} // namespace ostrel::test
