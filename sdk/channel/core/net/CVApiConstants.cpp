/*
 * Records which transport each server path uses and builds full addresses from the settings passed
 * in. paths holds the table and transportOf searches it, while urlFor joins any path without
 * looking it up. Nothing is cached from the settings, so an address follows whatever settings the
 * caller gives.
 */
#include "sdk/channel/core/net/CVApiConstants.h"

#include "sdk/channel/core/state/ChannelSettings.h"

namespace ostrel::channel {

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::vector<CVApiConstants::Path>& CVApiConstants::paths()
{
    using T = Transport;
    // Spelling and case are part of the key: both "login/" and "Login/" occur, and "Sdkdetail",
    // "Sdkdetail1" and "Sdkdetailxiao" are separate groups. Copy a path exactly as the server
    // names it.
    static const std::vector<Path> table = {
        {"Index/adddllog", T::Form},
        {"login/oneRegister", T::Coded},
        {"Login/telregister", T::Coded},
        {"Login/auto_login", T::Coded},
        {"Sdkhome/forgetpassword", T::Coded},
        {"Sdkhome/yzm", T::Form},
        {"login/dologin", T::Coded},
        {"login/register", T::Coded},
        {"login/idcheck", T::Coded},
        {"Sdkmsg/getmsg", T::Coded},
        {"User/setRole", T::Coded},
        {"loginxiao/xiaohao", T::Coded},
        {"Sdkhome/myxiaohao", T::Coded},
        {"loginxiao/addxiaohao", T::Coded},
        {"login/logout", T::Coded},
        {"login/setTime", T::Coded},
        {"sdkhomexiao/index", T::Coded},
        {"Mynews/news", T::Form},
        {"Wxh5ptb/wxpay", T::Coded},
        {"Alipay/alipay", T::Coded},
        {"Sdkhome/editxiaohao", T::Coded},
        {"Sdkhome/bdtel", T::Coded},
        {"Sdkhome/jiebang", T::Coded},
        {"Userexpand/getptblog", T::Form},
        {"Userexpand/payptblog", T::Form},
        {"Sdkhome/getdjqlog", T::Form},
        {"Sdkhome/paydjqlog", T::Form},
        {"Sdkhome/getstarcoinlog", T::Form},
        {"Sdkhome/paystarcoinlog", T::Form},
        {"Sdkhome/bookinglist", T::Form},
        {"Sdkhome/mybookinglist", T::Form},
        {"Sdkdetailxiao/couponlists", T::Form},
        {"Sdkhomexiao/mycoupon", T::Form},
        {"Sdkdetailxiao/record", T::Form},
        {"Sdkdetailxiao/allRecord", T::Form},
        {"Sdkdetailxiao/getcoupon", T::Coded},
        {"Sdkdetailxiao/getcouponall", T::Coded},
        {"Sdkdetail/fuli", T::Form},
        {"Sdkdetail/gameActivity", T::Form},
        {"Sdkdetail1/card", T::Form},
        {"Card1/receive", T::Coded},
        {"Server/lists2", T::Form},
        {"Sdkdetail/gonglue", T::Form},
        {"Sdkcomments/get", T::Form},
        {"Sdkcomments/listscomments", T::Form},
        {"Sdkcomments/commit", T::Form},
        {"Sdkcomments/good", T::Form},
        {"Mynews/listnews", T::Form},
        {"payxiao/getcoupons", T::Coded},
        {"PayBillion/getPayWayios", T::Coded},
        {"Ttbpay/getDJQ", T::Coded},
        {"TtbpayBillion/djqpay", T::Coded},
        {"TtbpayBillion/starcoinpay", T::Coded},
        {"TtbpayBillion/ttbnew", T::Coded},
        {"Ttbpay/getTTB", T::Coded},
        {"Service/getkefu", T::Coded},
        {"pay/payRecords", T::Coded},
        {"H5pay/pay", T::Coded},
        {"Wxh5Billion/h5pay", T::Coded},
        {"Wxh5otherBillion/h5pay", T::Coded},
        {"AlipayappBillion/apppay", T::Coded},
        {"AlipayappotherBillion/apppay", T::Coded},
        {"Pay/getUserSuccess", T::Coded},
        {"Agreement/xieyi", T::Web},
        {"User/yinsi", T::Web},
    };
    return table;
}

// "login/logout" gives Coded, but "Login/logout" matches no entry and falls through to Web. An
// unlisted path thus looks the same as a listed web page, so a new request must be added to the
// table to get its transport.
CVApiConstants::Transport CVApiConstants::transportOf(std::string_view path)
{
    // Scans in order and stops at the first match, so a second entry for the same path would have
    // no effect.
    for (const Path& entry : paths()) {
        if (entry.path == path)
            return entry.transport;
    }
    return Transport::Web;
}

std::string CVApiConstants::urlFor(const ChannelSettings& settings, std::string_view path)
{
    // Nothing is put between the two parts and the paths start without a slash, so the base must
    // bring its own: "/api/" and "login/logout" give "/api/login/logout".
    return settings.apiBaseUrl + std::string(path);
}

std::string CVApiConstants::wechatReferrer(const ChannelSettings& settings)
{
    return settings.operatorHost + "://";
}

// Built on operatorHost, not on apiBaseUrl, so moving the API base does not move this page. The
// host must be bare, with no scheme or trailing slash, because both are added here.
std::string CVApiConstants::boxDownloadPage(const ChannelSettings& settings)
{
    return "https://" + settings.operatorHost + "/brask/welcome/box";
}

} // namespace ostrel::channel
