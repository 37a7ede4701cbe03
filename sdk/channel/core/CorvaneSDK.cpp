/*
 * Gives the adapter one static entry to login, payment, logout, role reports and incoming URLs.
 * Login, pay, logout and role calls fetch the current parts object, which first makes sure that
 * the services exist, and hand it the work with wrapped result blocks. The default parts forward
 * to the SDK's own screens and requests. Two slots hold the state: the parts behind a mutex, and
 * the services without one, so starting and stopping them belongs on the main thread. Incoming
 * URLs are checked by scheme and host, and a quick login by its source too, before anything is
 * stored or passed on.
 */
#include "sdk/channel/core/CorvaneSDK.h"

#include "platform/app/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/vendor/AppPayService.h"
#include "sdk/channel/core/ChannelPageServices.h"
#include "sdk/channel/core/ball/KVDHelperBtn.h"
#include "sdk/channel/core/login/CVLoginAPI.h"
#include "sdk/channel/core/login/CVLoginVC.h"
#include "sdk/channel/core/net/ChannelHttpClient.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/pay/CVPayAPI.h"
#include "sdk/channel/core/pay/CVPayPlug.h"
#include "sdk/channel/core/pay/CVPayVC.h"
#include "sdk/channel/core/startup/CVSdkInitUtil.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/KVDWindowManager.h"
#include "sdk/channel/core/ui/SceneFactory.h"

#include <mutex>
#include <vector>

namespace ostrel::channel {

namespace {

// The SDK's own screens and services: the start-up utility, the login window, the helper
// ball, the recharge centre, the app-pay bridge and the account requests.
class DefaultParts final : public CorvaneSDKParts {
public:
    void initDidFinishLaunchingWithOptions() override
    {
        CVSdkInitUtil::sharedInstance().initDidFinishLaunchingWithOptions(CorvaneSDK::services());
    }
    std::optional<std::string> updateUrl() override { return CVSdkInitUtil::sharedInstance().pendingUpdateUrl(); }
    void showAlterView() override { CVSdkInitUtil::sharedInstance().showAlterView(); }
    void loadAlterLoginVC(CorvaneLoginSuccess success, LoginWindowFailed failed) override
    {
        CVLoginVC::loadAlterLoginVCResultSuccess(CorvaneSDK::services(), std::move(success), std::move(failed));
    }
    void loadToPayVC(const PayCentreOrder& order, CorvanePaySuccess success, PayCentreFailed failed) override
    {
        CVPayVC::loadToPayVCWithroleid(CorvaneSDK::services(), order.roleId, order.serverId, order.money,
                                       order.cpExtend, order.productName, order.productDesc, std::move(success),
                                       std::move(failed));
    }
    void hideHelperBallAndStopTimer() override
    {
        // Two separate steps: hiding the ball is not relied on to end its timer.
        KVDHelperBtn::hide();
        KVDHelperBtn::shared()->stopTimer();
    }
    void closePages() override
    {
        // Each link may be missing; without a window, a root or a presented page there is nothing
        // to close.
        auto window = KVDWindowManager::topWindow();
        auto root = window ? window->rootViewController() : nullptr;
        auto presented = root ? root->presentedViewController() : nullptr;
        if (!presented)
            return;
        // The recharge centre answers its pay call as it goes; the other pages just close.
        if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(presented)) {
            // Only the bottom page of the stack is looked at, so a recharge centre is found even
            // when other pages were pushed above it.
            const auto& stack = navigation->viewControllers();
            if (auto page = stack.empty() ? nullptr : std::dynamic_pointer_cast<CVPayVC>(stack.front()))
                page->closeWithoutPaying();
        }
        // Asked again in case closeWithoutPaying() has already dismissed the page; a second
        // dismissal is then skipped.
        if (root->presentedViewController())
            root->dismissViewControllerAnimated(false);
    }
    void setAlipayResultDic(const platform::UserInfo& result) override
    {
        CVPayPlug::sharedInstance().setAlipayResultDic(result);
    }
    void LonginOutSendToService() override { CVLoginAPI(CorvaneSDK::services()).LonginOutSendToService(); }
    void SetRoleInfoWithInfoDic(const Value& info, std::function<void()> success,
                                std::function<void(const std::string&)> failed) override
    {
        CVLoginAPI(CorvaneSDK::services())
            .SetRoleInfoWithInfoDic(info, std::move(success), [failed](const Value& message) {
                if (failed)
                    failed(message.description());
            });
    }
};

// Starts out with the default parts, and setParts() turns null into them, so the pointer is never
// null and callers need no check.
struct PartsHolder {
    std::mutex mutex;
    std::shared_ptr<CorvaneSDKParts> parts = std::make_shared<DefaultParts>();
};

PartsHolder& holder()
{
    static PartsHolder instance;
    return instance;
}

// Empty until startServices() runs and again after stopServices(). No lock guards it; the rule
// that entry calls stay on the main thread does.
std::shared_ptr<ChannelServices>& servicesSlot()
{
    static std::shared_ptr<ChannelServices> services;
    return services;
}

// The parts live at least as long as the call that uses them, even when a
// block replaces them meanwhile. Every entry call comes here first.
std::shared_ptr<CorvaneSDKParts> currentParts()
{
    // Only the side effect counts: services are started when there are none, even for replaced
    // parts that never ask for them.
    CorvaneSDK::services();
    std::lock_guard lock(holder().mutex);
    return holder().parts;
}

struct UrlParts {
    std::string scheme;
    std::string host;
};

// The scheme up to the first ":", the host after "//" up to "/", "?" or "#".
std::optional<UrlParts> splitUrl(const std::string& url)
{
    auto colon = url.find(':');
    // A URL without a colon, or with nothing before it, has no scheme and is refused as a whole.
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = url.substr(0, colon);
    if (url.compare(colon + 1, 2, "//") == 0) {
        auto start = colon + 3;
        auto end = url.find_first_of("/?#", start);
        parts.host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return parts;
}

// Gives at least one piece and keeps empty ones: "a&&b" yields "a", "" and "b", and an empty text
// yields one empty piece.
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

} // namespace

// Made from the constant in the blocks header, so the entry and the screens that must not include
// it share one name.
const std::string CorvaneSDK::SendQuickLoginNotification = kSendQuickLoginNotification;

void CorvaneSDK::setParts(std::shared_ptr<CorvaneSDKParts> parts)
{
    std::lock_guard lock(holder().mutex);
    holder().parts = parts ? std::move(parts) : std::make_shared<DefaultParts>();
}

ChannelServices& CorvaneSDK::services()
{
    if (!servicesSlot())
        startServices();
    // The reference holds only until stopServices() or another startServices(), so fetch it again
    // rather than keep it.
    return *servicesSlot();
}

void CorvaneSDK::startServices()
{
    auto services = std::make_shared<ChannelServices>(ChannelSettings::shared(), ShareVale::sharedInstance(),
                                                      ChannelHttpClient::shared(), NetWorkManager::sharedInstance(),
                                                      KVDTmqNetTool::sharedTool(), SceneFactory::shared());
    // The hand-overs run while these services do; the screens they open get the same ones.
    ChannelServices* made = services.get();
    // The blocks capture a plain pointer because the record owns them: a shared_ptr to the record
    // inside its own blocks would be a cycle and keep it from ever being freed.
    services->showHelperBall = [made] { KVDHelperBtn::show(*made); };
    services->hideHelperBall = [] { KVDHelperBtn::hide(); };
    services->ballTakesLogin = [made](bool show, LoginWindowFailed failed, std::shared_ptr<CVBaseResponse> login) {
        auto ball = KVDHelperBtn::shared();
        ball->setServices(*made);
        // The flag decides only whether the ball is shown here; the failure block, the login data
        // and the timer are set either way.
        if (show)
            KVDHelperBtn::show(*made);
        ball->FailedBlock = std::move(failed);
        ball->loginData = std::move(login);
        // Comes last, so the timer starts with this login's data and failure block in place.
        ball->startTimer();
    };
    services->reportOnlineTime = [made](ChannelServices::ValueBlock stopPlay) {
        CVLoginAPI(*made).doUploadUserOlineTimeBlock(std::move(stopPlay));
    };
    services->getSdkInfo = [made](ChannelServices::ValueBlock success, ChannelServices::ValueBlock failed) {
        CVPayAPI(*made).doGetSdkInfo(std::move(success), std::move(failed));
    };
    services->pageServices = [made] { return channelPageServices(*made); };
    // Stored only once all hand-overs are set. The slot lets go of an earlier record here, so
    // references to that one must no longer be used.
    servicesSlot() = std::move(services);
}

void CorvaneSDK::stopServices()
{
    // The shared instances themselves are not destroyed. The next start asks for them again and so
    // picks up a store that was remade in between.
    servicesSlot().reset();
}

void CorvaneSDK::didFinishLaunching()
{
    currentParts()->initDidFinishLaunchingWithOptions();
}

void CorvaneSDK::loadLoginViewResultSuccess(CorvaneLoginSuccess success, CorvaneLoginFailed failed)
{
    // One parts object serves the whole call, so the update check and the prompt or window come
    // from the same one even if the failure block replaces the parts.
    auto parts = currentParts();
    auto updateUrl = parts->updateUrl();
    // An update text that isURL() rejects does not hold up the login.
    if (updateUrl && URLEncode::isURL(*updateUrl)) {
        // The failure block runs before the prompt goes up and before this call returns, so the
        // caller must be ready for an answer from inside its own call.
        if (failed)
            failed({CorvaneLoginFailure::Kind::UpdateNeeded, -10, "SDK需要更新"});
        parts->showAlterView();
        return;
    }
    // Calling an empty std::function throws, so the wrappers let the window answer without knowing
    // whether the game passed a block.
    parts->loadAlterLoginVC(
        [success](const std::string& loginTime, const std::string& userName, const std::string& sign,
                  const std::string& rzStatus) {
            if (success)
                success(loginTime, userName, sign, rzStatus);
        },
        [failed](const CorvaneLoginFailure& failure) {
            if (failed)
                failed(failure);
        });
}

void CorvaneSDK::loadToPayVCWithroleid(const std::string& roleId, const std::string& money, const std::string& serverId,
                                       const std::string& productName, const std::string& productDesc,
                                       const std::string& attach, CorvanePaySuccess success, CorvanePayFailed faild)
{
    // The values follow the struct's order and not that of the parameters: serverId comes before
    // money, and attach fills cpExtend. All six are strings, so a swap would still compile.
    PayCentreOrder order {roleId, serverId, money, attach, productName, productDesc};
    currentParts()->loadToPayVC(
        order,
        [success](const std::string& message, const std::string& paidMoney) {
            if (success)
                success(message, paidMoney);
        },
        [faild](const std::string& message, const std::string& code, const std::string& paidMoney) {
            if (!faild)
                return;
            // The three code texts are matched first because they are not numbers. "cancelled"
            // becomes the least int plus 2, while a code such as "7" goes through intValueOf().
            const int number = code == kPayOutcomeUnknownCode ? kPayOutcomeUnknown
                : code == kPayCentreBusyCode                  ? kPayCentreBusy
                : code == kPayCancelledCode                   ? kPayCancelled
                                                              : intValueOf(code);
            faild(message, number, paidMoney);
        });
}

void CorvaneSDK::LoginOut()
{
    auto parts = currentParts();
    // What was opened for the account going out must not serve the next one: its recharge
    // centre would pay that account's order with the next account's coins.
    parts->closePages();
    // Without this the timer started at login would keep running after the account has gone out.
    parts->hideHelperBallAndStopTimer();
    // The login style below is set whatever becomes of this report.
    parts->LonginOutSendToService();
    // The next login window must not log in by itself.
    services().share.setLoginStyle(2);
}

void CorvaneSDK::SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                           const std::string& roleLevel, const std::string& zoneId,
                                           const std::string& zoneName, const std::string& attach,
                                           CorvaneRoleBlock block)
{
    // With one of these five empty, the block gets 2 within this call and no request goes out.
    // attach is not checked and may be empty.
    if (roleId.empty() || roleName.empty() || roleLevel.empty() || zoneId.empty() || zoneName.empty()) {
        if (block)
            block(2);
        return;
    }
    Value info = Value::dictionary();
    info.set("roleId", roleId);
    info.set("roleName", roleName);
    info.set("roleLevel", roleLevel);
    info.set("zoneId", zoneId);
    info.set("zoneName", zoneName);
    // The extra text travels under a key of its own, while the other five keep their parameter
    // names.
    info.set("ext", attach);
    currentParts()->SetRoleInfoWithInfoDic(
        info,
        [block]() {
            if (block)
                block(1);
        },
        [block](const std::string&) {
            // The message is dropped here; the game sees only the 0.
            if (block)
                block(0);
        });
}

void CorvaneSDK::handleOpenURL(platform::Application*, const std::string& url)
{
    handleURL(url, std::nullopt);
}

void CorvaneSDK::openURL(platform::Application*, const std::string& url,
                         const std::optional<std::string>& sourceApplication, const std::string&)
{
    handleURL(url, sourceApplication);
}

void CorvaneSDK::openURL(platform::Application*, const std::string& url,
                         const std::map<std::string, std::string>& options)
{
    auto it = options.find("UIApplicationOpenURLOptionsSourceApplicationKey");
    // Without the key the source stays unknown, which still lets a payment result through but no
    // quick login.
    handleURL(url, it == options.end() ? std::nullopt : std::optional<std::string>(it->second));
}

void CorvaneSDK::handleURL(const std::string& url, const std::optional<std::string>& sourceApplication)
{
    auto parts = splitUrl(url);
    ShareVale& share = services().share;
    // The scheme ends in the game id: with the id "12" only "CorvaneAliPayScheme12" passes. The
    // comparison is exact, and a URL with another scheme is ignored without an answer.
    if (!parts || parts->scheme != "CorvaneAliPayScheme" + describe(share.gameID()))
        return;
    if (parts->host == "safepay") {
        // The callback shares ownership of the parts, so a result that comes later still reaches
        // this bridge even after setParts() has put in another.
        auto bridge = currentParts();
        platform::AppPayService::defaultService().processOrderWithPaymentResult(
            url, [bridge](const platform::UserInfo& result) { bridge->setAlipayResultDic(result); });
        return;
    }
    // The mark may stand anywhere in the host; any other host is ignored.
    if (parts->host.find("CRV_QUICK") == std::string::npos)
        return;
    // Any application may open this scheme; only the box app may offer an
    // account, and only as an offer: the stored account is never replaced here.
    if (!sourceApplication || *sourceApplication != services().settings.boxAppIdentifier)
        return;
    // A host "CRV_QUICK&user1&pw1" gives three pieces, so the offer is "user1" with "pw1". The
    // pieces are used as they stand, with no URL decoding.
    auto pieces = splitAt(parts->host, '&');
    // The second part is the user name, the last the password.
    if (pieces.size() < 2)
        return;
    // Set before the notification is posted, so a listener finds the offer in the store. An
    // earlier offer is overwritten.
    share.quickLoginOffer = std::make_pair(pieces[1], pieces.back());
    platform::NotificationCenter::defaultCenter().post(SendQuickLoginNotification);
}

unsigned CorvaneSDK::supportedInterfaceOrientationsForWindow(platform::Application*,
                                                             const std::shared_ptr<platform::Window>&)
{
    bool portrait = false;
    bool landscape = false;
    // These are substring checks over all entries: "UIInterfaceOrientationLandscapeLeft" counts as
    // landscape, and "UIInterfaceOrientationPortraitUpsideDown" counts as portrait.
    for (const std::string& entry : platform::Bundle::main().infoArray("UISupportedInterfaceOrientations")) {
        portrait = portrait || entry.find("Portrait") != std::string::npos;
        landscape = landscape || entry.find("Left") != std::string::npos || entry.find("Right") != std::string::npos;
    }
    // In UIKit's mask portrait is 2 and the two landscape sides are 8 and 16, so both together
    // make 26. The upside-down bit, 4, is never part of the answer.
    if (portrait && landscape)
        return 26;
    if (portrait)
        return 2;
    // Landscape alone, 8 + 16. A missing or empty list ends here too.
    return 24;
}

} // namespace ostrel::channel
