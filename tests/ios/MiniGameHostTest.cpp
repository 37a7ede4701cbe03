// The mini-game functions the host carries out, against a recording host the
// test scripts: the one-shot host calls, the share-content provider, the
// update manager, native buttons and the three kinds of ads with their state
// machines, and the calls that stay on the page.

#include "tests/ios/MiniGameFixture.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {
namespace {

// What the test's promises came to: 'pending', 'resolved' or 'rejected <reason as JSON>'.
const char* kSettled = R"(
var settled = {};
function watch(name, promise) {
    settled[name] = 'pending';
    promise.then(function () { settled[name] = 'resolved'; },
        function (reason) { settled[name] = 'rejected ' + JSON.stringify(reason); });
    return promise;
}
)";

// The helpers read m_host and m_harness, which exist only once start() has run, so each test
// begins with startGame(). Script and host are looked at from both sides: `run` and `text` work on
// the game's globals, while the helpers here read what the recording host was sent.
class MiniGameHostTest : public MiniGameFixture {
protected:
    // The script in kSettled runs at the top level of the game, so `settled` and `watch` are
    // globals that every later run() and text() of the test can use.
    void startGame()
    {
        start();
        run(kSettled);
    }

    // EXPECT_EQ notes a wrong count but does not end the test, so a value is still needed: the
    // last id if there are several, -1 if there is none.
    int onlyObject(const std::string& type)
    {
        std::vector<int> ids = m_host->objectIds(type);
        EXPECT_EQ(ids.size(), 1u) << type;
        return ids.empty() ? -1 : ids.back();
    }

    // The announced types of the host calls made since the last clear, in order.
    std::string createdTypes()
    {
        // Cuts the type out of each announcement by position, so each value must hold a type
        // member. The marker is 8 characters long: in {"type":"Login@","obj":3} it is found at 1,
        // the type starts at 9 and the next quote is at 15, which gives the 6 characters Login@.
        // Several types are joined with commas.
        std::string types;
        for (const std::string& value : m_host->values("RTObjCreate")) {
            std::size_t start = value.find("\"type\":\"") + 8;
            types += (types.empty() ? "" : ",") + value.substr(start, value.find('"', start) - start);
        }
        return types;
    }

    // Steps frames until the condition holds; false after a minute, a bound only a hang reaches.
    bool stepUntil(const std::function<bool()>& condition)
    {
        // Does for a C++ condition what waitFor does for a script expression, because messages
        // recorded by the host cannot be read from script. The condition is tested before the
        // first step, so one that already holds costs no frame.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            step();
            // The pause leaves time for work that does not run in frames, such as a loopback
            // download; without it the loop would only spin through empty frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    using Messages = std::vector<std::string>;
};

TEST_F(MiniGameHostTest, EachHostCallSendsItsTypeAndTheHostsAnswerRunsTheCallbacks)
{
    startGame();
    // The comparison after the loop covers the whole record, so anything announced during the
    // launch has to go first.
    m_host->clear();
    // The types are spelled out because they cannot all be derived from the function's name:
    // getWeRunData announces GetRunData@ and requestMidasPayment announces RequestPayment@. The
    // others are the name with a capital first letter and an @ at the end.
    const char* calls[][2] = {
        {"navigateToMiniProgram", "NavigateToMiniProgram@"},
        {"getUserInfo", "GetUserInfo@"},
        {"login", "Login@"},
        {"checkSession", "CheckSession@"},
        {"authorize", "Authorize@"},
        {"checkIsUserAdvisedToRest", "CheckIsUserAdvisedToRest@"},
        {"openSetting", "OpenSetting@"},
        {"getSetting", "GetSetting@"},
        {"openCustomerServiceConversation", "OpenCustomerServiceConversation@"},
        {"getWeRunData", "GetRunData@"},
        {"openCard", "OpenCard@"},
        {"addCard", "AddCard@"},
        {"showToast", "ShowToast@"},
        {"hideToast", "HideToast@"},
        {"showModal", "ShowModal@"},
        {"showLoading", "ShowLoading@"},
        {"hideLoading", "HideLoading@"},
        {"showActionSheet", "ShowActionSheet@"},
        {"setMenuStyle", "SetMenuStyle@"},
        {"getShareInfo", "GetShareInfo@"},
        {"showShareMenu", "ShowShareMenu@"},
        {"hideShareMenu", "HideShareMenu@"},
        {"updateShareMenu", "UpdateShareMenu@"},
        {"shareAppMessage", "ShareAppMessage@"},
        {"requestMidasPayment", "RequestPayment@"},
        {"getLocation", "GetLocation@"},
    };
    // Collects the types in call order, so the one comparison after the loop fails on a wrong
    // type, a wrong order, a call that announces nothing and a call that announces twice.
    std::string expected;
    for (const auto& call : calls) {
        run(std::string("GameGlobal.r = wx.") + call[0] + "({ title: 't' })");
        // The functions return no promise; the callbacks in the options are the only way to the
        // answer.
        EXPECT_EQ(text("typeof GameGlobal.r"), "undefined") << call[0];
        expected += (expected.empty() ? "" : ",") + std::string(call[1]);
    }
    EXPECT_EQ(createdTypes(), expected);

    // The game's options go to the host as they are, its functions left out.
    m_host->clear();
    // complete reads r.step from its own argument, which shows that it is given the host's data
    // just as success is.
    run("var got = []; wx.getWeRunData({ lang: 'en', deep: { n: 1 }, success: function (r) { got.push('ok ' + "
        "JSON.stringify(r)); }, fail: function (r) { got.push('fail'); }, complete: function (r) { got.push('done "
        "' + r.step); } });");
    EXPECT_EQ(m_host->values("RTObjCreate").size(), 1u);
    // Checked in two pieces because the object id stands between them, and that number depends on
    // how many objects were made before.
    EXPECT_NE(m_host->values("RTObjCreate")[0].find(R"("type":"GetRunData@","obj":)"), std::string::npos);
    EXPECT_NE(m_host->values("RTObjCreate")[0].find(R"("data":{"lang":"en","deep":{"n":1}})"), std::string::npos);
    int call = m_host->objectIds("GetRunData@").back();

    // Unanswered, the call stays pending.
    step(5);
    EXPECT_EQ(json("got"), "[]");
    m_host->sendObjectMessage(call, "success", R"({"step":7})");
    step();
    EXPECT_EQ(json("got"), R"(["ok {\"step\":7}","done 7"])");

    // Fail runs fail, then complete.
    run("got = []; wx.showModal({ fail: function (r) { got.push('fail ' + r.why); }, complete: function () {"
        " got.push('done'); } })");
    m_host->sendObjectMessage(m_host->objectIds("ShowModal@").back(), "fail", R"({"why":"no"})");
    step();
    // success is left out of the options and is not missed; complete runs after fail just as it
    // runs after success.
    EXPECT_EQ(json("got"), R"(["fail no","done"])");
}

TEST_F(MiniGameHostTest, HostsShareEventTakesTheProvidersContent)
{
    startGame();
    m_host->clear();
    m_host->send("RTGlobalEvent", R"({"cmd":"shareAppMessage","id":4})");
    step();
    ASSERT_EQ(m_host->values("RTObjCreate").size(), 1u);
    EXPECT_NE(m_host->values("RTObjCreate")[0].find(R"("type":"ShareAppMessage@")"), std::string::npos);
    EXPECT_NE(m_host->values("RTObjCreate")[0].find(R"("data":{})"), std::string::npos);
    // `ret` has one entry for each listener, so exactly one listener took the event. JSON writes
    // undefined inside an array as null, so a listener without a result still fills its place.
    EXPECT_EQ(m_host->values("RTGlobalCallback"), (Messages {R"({"cmd":"shareAppMessage","id":4,"ret":[null]})"}));

    // A provider replaces the previous one; something that is no function changes nothing.
    m_host->clear();
    run("wx.onShareAppMessage(function () { return { title: 'first' }; });"
        "wx.onShareAppMessage(function () { return { title: 'second' }; }); wx.onShareAppMessage(5);");
    // Without an id the host expects no answer, but the share call is made all the same. Only the
    // second provider's title may show up: the first was replaced, and the 5 neither took its
    // place nor cleared it.
    m_host->send("RTGlobalEvent", R"({"cmd":"shareAppMessage"})");
    step();
    ASSERT_EQ(m_host->values("RTObjCreate").size(), 1u);
    EXPECT_NE(m_host->values("RTObjCreate")[0].find(R"("data":{"title":"second"})"), std::string::npos);

    m_host->clear();
    // The argument is not the provider that was set, and yet the provider is gone afterwards: the
    // next share carries empty data again.
    run("wx.offShareAppMessage('anything')");
    m_host->send("RTGlobalEvent", R"({"cmd":"shareAppMessage"})");
    step();
    ASSERT_EQ(m_host->values("RTObjCreate").size(), 1u);
    EXPECT_NE(m_host->values("RTObjCreate")[0].find(R"("data":{})"), std::string::npos);
}

TEST_F(MiniGameHostTest, UpdateManagerOpenDataContextAndLocalCalls)
{
    startGame();
    run("var um = wx.getUpdateManager(); var events = [];"
        "um.onUpdateReady(function (d) { events.push('ready ' + JSON.stringify(d)); });"
        "um.onCheckForUpdate(function (d) { events.push('check ' + d.hasUpdate); });"
        "GameGlobal.same = um === wx.getUpdateManager(); um.applyUpdate();");
    EXPECT_TRUE(truth("GameGlobal.same"));
    // getUpdateManager has been called twice by now, so a manager made for each call would show
    // here as a second id.
    int manager = onlyObject("UpdateManager");
    // objectMessages gives each message as its name, a space and its data as JSON; applyUpdate has
    // no data and sends an empty object.
    EXPECT_EQ(m_host->objectMessages(manager), (Messages {"apply {}"}));
    // Sent in the opposite order to the listeners' registration, so `events` shows that the host's
    // order decides.
    m_host->sendObjectMessage(manager, "check", R"({"hasUpdate":true})");
    m_host->sendObjectMessage(manager, "ready", "{}");
    step();
    EXPECT_EQ(json("events"), R"(["check true","ready {}"])");

    // The open-data context is made at launch; its canvas is sharedCanvas and not the main one.
    EXPECT_TRUE(truth("wx.getOpenDataContext().canvas === sharedCanvas && wx.getOpenDataContext() === "
                      "wx.getOpenDataContext()"));
    // The call has to exist and return without throwing; it gives the game no result.
    EXPECT_EQ(text("typeof wx.getOpenDataContext().postMessage('x')"), "undefined");

    // Cloud storage, messages: nothing goes to the host.
    m_host->clear();
    run("var answers = []; wx.setUserCloudStorage({ success: function (r) { answers.push(r.errMsg); } });"
        "wx.removeUserCloudStorage({ complete: function (r) { answers.push(r.errMsg); } });"
        "wx.onMessage(function () {}); wx.postMessage({});");
    step();
    // One call has only success and the other only complete, so both ways to an answer are
    // covered. errMsg is the bare "ok", without the function's name in front.
    EXPECT_EQ(json("answers"), R"(["ok","ok"])");
    EXPECT_TRUE(m_host->messages().empty());

    // The prototypes of the host-backed classes are locked.
    run("var proto = Object.getPrototypeOf(um); var kept = proto.applyUpdate; proto.applyUpdate = 1;"
        "GameGlobal.locked = proto.applyUpdate === kept;");
    EXPECT_TRUE(truth("GameGlobal.locked"));
    // A refused write is logged, not thrown, once for each attempt. The log was not cleared in
    // this test, so the count also shows that the launch and the fixture game made no such write.
    EXPECT_EQ(m_harness->countLogLines("try to set readonly"), 1u);
}

TEST_F(MiniGameHostTest, RewardedAdIsOneAndSettlesItsPromisesByTheHostsMessages)
{
    startGame();
    run("var ad = wx.createRewardedVideoAd({ adUnitId: 'first' });"
        "GameGlobal.same = ad === wx.createRewardedVideoAd({ adUnitId: 'second' });"
        "var events = []; ad.onLoad(function () { events.push('load'); });"
        "ad.onError(function (d) { events.push('error ' + JSON.stringify(d)); });"
        "ad.onClose(function (d) { events.push('close ' + d.isEnded); });");
    EXPECT_TRUE(truth("GameGlobal.same"));
    int ad = onlyObject("RewardedVideoAd");
    // The second create call gave back the first ad: its adUnitId 'second' is dropped, and the
    // host knows only 'first'.
    EXPECT_EQ(m_host->values("RTObjCreate").back(),
              R"({"type":"RewardedVideoAd","obj":)" + std::to_string(ad) + R"(,"data":{"adUnitId":"first"}})");
    // Construction starts a load; a load while one is pending is the same promise and sends nothing.
    EXPECT_TRUE(truth("ad.load() === ad.load()"));
    EXPECT_EQ(m_host->objectMessages(ad), (Messages {"load {}"}));
    run("watch('early', ad.show()); watch('load', ad.load());");
    // watch() records the outcome in a promise callback, which never runs inside the script that
    // made the promise, so `settled` is read only after a step.
    step();
    EXPECT_EQ(text("settled.early"),
              R"x(rejected {"errMsg":"no advertisement data available, please invoke load()"})x");
    EXPECT_EQ(text("settled.load"), "pending");
    EXPECT_FALSE(truth("ad.isReady()"));

    m_host->sendObjectMessage(ad, "load", "{}");
    step(2);
    EXPECT_EQ(text("settled.load"), "resolved");
    EXPECT_TRUE(truth("ad.isReady()"));
    // The resolved load stays recorded: asking again sends nothing.
    run("watch('again', ad.load()); watch('show', ad.show()); watch('busy', ad.load());");
    step();
    // The order of the three calls matters. The first load() is still answered by the recorded
    // promise; show() then marks the ad as shown at once, so the load() after it in the same
    // script is refused.
    EXPECT_EQ(text("settled.again + ' ' + settled.show"), "resolved resolved");
    EXPECT_EQ(text("settled.busy"), R"x(rejected {"errMsg":"can't invoke load() while video-ad is showed"})x");
    EXPECT_EQ(m_host->objectMessages(ad), (Messages {"load {}", "show {}"}));

    // A close starts the next load by itself.
    m_host->sendObjectMessage(ad, "close", R"({"isEnded":true})");
    step();
    EXPECT_EQ(m_host->objectMessages(ad), (Messages {"load {}", "show {}", "load {}"}));
    EXPECT_FALSE(truth("ad.isReady()"));
    // This load() joins the one the close has begun, so the host's `_error` rejects it. The
    // promise is given no reason, which watch() writes as undefined; the details go to the onError
    // listeners instead.
    run("watch('next', ad.load());");
    m_host->sendObjectMessage(ad, "_error", R"({"errCode":1004})");
    step(2);
    EXPECT_EQ(text("settled.next"), "rejected undefined");
    // The refused show() and load() above left no entry: they reject their own promise and do not
    // count as an error event.
    EXPECT_EQ(json("events"), R"(["load","close true","error {\"errCode\":1004}"])");
}

TEST_F(MiniGameHostTest, InterstitialAdsAreManyAndEndAtDestroy)
{
    startGame();
    run("var a = wx.createInterstitialAd({ adUnitId: 'i' }); var b = wx.createInterstitialAd({ adUnitId: 'i' });");
    std::vector<int> ids = m_host->objectIds("InterstitialAd");
    // Equal adUnitIds still make two ads, each with its own host object, unlike the rewarded ad
    // above.
    ASSERT_EQ(ids.size(), 2u);
    m_host->sendObjectMessage(ids[0], "load", "{}");
    step();
    run("watch('shown', a.show()); watch('busy', a.load()); a.destory(); watch('gone', a.show());"
        "watch('goneLoad', a.load());");
    step();
    EXPECT_EQ(text("settled.shown"), "resolved");
    EXPECT_EQ(text("settled.busy"), R"x(rejected {"errMsg":"can't invoke load() while interstitial-ad is showed"})x");
    // After `destory` both calls reject without a reason, while the refused load() before it
    // carries an errMsg. The show() made before it stays resolved.
    EXPECT_EQ(text("settled.gone + ' ' + settled.goneLoad"), "rejected undefined rejected undefined");
    EXPECT_EQ(m_host->values("RTObjDestroy"), (Messages {"{\"obj\":" + std::to_string(ids[0]) + "}"}));
    // The host's messages for a destroyed ad reach nobody.
    run("var late = 0; b.onClose(function () { late++; });");
    m_host->sendObjectMessage(ids[0], "close", "{}");
    m_host->sendObjectMessage(ids[1], "close", "{}");
    step();
    EXPECT_EQ(text("late"), "1");
    // Neither the calls after `destory` nor the late close sent anything for this ad, so its list
    // still ends at the show.
    EXPECT_EQ(m_host->objectMessages(ids[0]), (Messages {"load {}", "show {}"}));
}

TEST_F(MiniGameHostTest, BannerShowWaitsForLoadAndHideEndsTheWait)
{
    startGame();
    run("var banner = wx.createBannerAd({ adUnitId: 'b', style: { left: 5, width: 300 } });"
        "var p = watch('show', banner.show()); GameGlobal.samePending = p === banner.show();");
    int banner = onlyObject("BannerAd");
    // Only left and width were given; top and height are filled in as 0, so the host is sent a
    // complete rectangle.
    EXPECT_EQ(m_host->values("RTObjCreate").back(),
              R"({"type":"BannerAd","obj":)" + std::to_string(banner)
                  + R"(,"data":{"adUnitId":"b","style":{"left":5,"top":0,"width":300,"height":0}}})");
    // Freezing is shallow: the banner's own members are fixed, but the members of banner.style can
    // still be set, as the style checks below rely on.
    EXPECT_TRUE(truth("GameGlobal.samePending && Object.isFrozen(banner)"));
    step(3);
    EXPECT_EQ(text("settled.show"), "pending");
    // The waiting show() is kept in the layer; the host hears of it only when the ad has loaded.
    EXPECT_TRUE(m_host->objectMessages(banner).empty());

    // "load" shows the ad once and settles the waiting show; a later show sends nothing.
    run("var loads = 0; banner.onLoad(function () { loads++; });");
    m_host->sendObjectMessage(banner, "load", "{}");
    step();
    run("watch('second', banner.show());");
    step();
    EXPECT_EQ(text("settled.show + ' ' + settled.second + ' ' + loads"), "resolved resolved 1");
    EXPECT_EQ(m_host->objectMessages(banner), (Messages {"show {}"}));

    // A hide before "load" rejects the waiting show; the later "load" shows nothing.
    run("var other = wx.createBannerAd({ adUnitId: 'c' }); watch('hidden', other.show()); other.hide();");
    // Two banners exist by now, so onlyObject would fail; the last id is the one just made.
    int other = m_host->objectIds("BannerAd").back();
    step();
    EXPECT_EQ(text("settled.hidden"), "rejected undefined");
    m_host->sendObjectMessage(other, "load", "{}");
    step();
    // hide() sent nothing either, because this ad was not on show at the host.
    EXPECT_TRUE(m_host->objectMessages(other).empty());

    // Style: the same value sends nothing; resize sets the real size.
    run("banner.style.width = 300; banner.style.width = 320;");
    // 300 is the width given at creation, so only 320 goes out, and it does so at the assignment
    // without waiting for a frame.
    EXPECT_EQ(m_host->objectMessages(banner), (Messages {"show {}", R"(style {"prop":"width","value":320})"}));
    m_host->sendObjectMessage(banner, "resize", R"({"width":320,"height":50})");
    step();
    // The size the host reports is kept apart from the size the game asked for.
    EXPECT_EQ(text("banner.style.realWidth + 'x' + banner.style.realHeight"), "320x50");

    // Hide, destroy: later changes stay here, shows are rejected.
    run("banner.hide(); banner.destroy(); banner.style.top = 9; watch('dead', banner.show()); banner.hide();");
    step();
    EXPECT_EQ(text("banner.style.top + ' ' + settled.dead"), "9 rejected undefined");
    // The list also shows that the resize from the host was not echoed as a style message, and
    // that the second hide(), after destroy(), stayed silent.
    EXPECT_EQ(m_host->objectMessages(banner),
              (Messages {"show {}", R"(style {"prop":"width","value":320})", "hide {}"}));
    EXPECT_EQ(m_host->values("RTObjDestroy").size(), 1u);
}

TEST_F(MiniGameHostTest, ButtonsAnnounceTheirImageAndForwardTaps)
{
    HttpTestServer images;
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    // The original image is read from the source tree, so the test cannot run without this
    // variable.
    ASSERT_TRUE(source);
    std::string png = fileBytes(std::string(source) + "/tests/ios/fixtures/minigame/images/button.png");
    // One route serves the same bytes under any name below /img/, so the two downloads are told
    // apart by the request path and not by their content.
    images.server().Get(R"(/img/.*)", [png](const httplib::Request&, httplib::Response& response) {
        response.set_content(png, "image/png");
    });
    startGame();

    // A package image is announced by its disk path, at once.
    run("var packaged = wx.createUserInfoButton({ type: 'image', image: 'images/button.png', style: { left: 1,"
        " top: 2, width: 3, height: 4, color: '#fff', fontSize: 16 } });");
    int first = onlyObject("Button");
    std::string announced = m_host->values("RTObjCreate").back();
    // Script keeps reading the path it set; the path on disk is for the host alone.
    EXPECT_EQ(text("packaged.image"), "images/button.png");
    std::size_t image = announced.find(R"("image":")");
    ASSERT_NE(image, std::string::npos) << announced;
    // The marker is 9 characters long, so the path starts at image + 9 and ends before the next
    // quote. This relies on a path without characters that JSON escapes.
    std::string path = announced.substr(image + 9, announced.find('"', image + 9) - image - 9);
    // The package is a zip, so a path that opens as the plain image shows that the entry's
    // unpacked bytes are in a file of their own by the time the button is announced.
    EXPECT_EQ(fileBytes(path), png) << path;
    EXPECT_NE(announced.find(R"("style":{"left":1,"top":2,"width":3,"height":4,"color":"#fff",)"
                             R"("fontSize":16})"),
              std::string::npos)
        << announced;

    // A URL is announced empty and sent once downloaded; a new URL downloads that one.
    run("var remote = wx.createFeedbackButton({ type: 'text', text: 'Go', image: '" + images.url("/img/one.png")
        + "', style: {} });");
    int second = m_host->objectIds("Button").back();
    EXPECT_NE(m_host->values("RTObjCreate").back().find(R"("image":"")"), std::string::npos);
    // The download takes real time, not a known number of frames, so the test waits for the
    // message itself.
    ASSERT_TRUE(stepUntil([&] { return m_host->objectMessages(second).size() == 1; }));
    EXPECT_EQ(images.lastRequest("/img/one.png").path, "/img/one.png");
    std::string sent = m_host->objectMessages(second).back();
    std::size_t value = sent.find(R"("value":")");
    ASSERT_NE(value, std::string::npos) << sent;
    EXPECT_EQ(fileBytes(sent.substr(value + 9, sent.find('"', value + 9) - value - 9)), png);
    run("remote.image = '" + images.url("/img/two.png") + "'");
    ASSERT_TRUE(stepUntil([&] { return m_host->objectMessages(second).size() == 2; }));
    EXPECT_EQ(images.lastRequest("/img/two.png").path, "/img/two.png");

    // Text, type and style: a change sends, the same value does not.
    run("remote.text = 'Go'; remote.text = 'Stop'; remote.style.width = 80; remote.style.width = 80;");
    Messages messages = m_host->objectMessages(second);
    // Two image messages, then the text and the width. 'Go' is the text from creation and the
    // second 80 repeats the first, so neither is sent. The fixed indices below rely on both images
    // having arrived.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2], R"(prop {"prop":"text","value":"Stop"})");
    EXPECT_EQ(messages[3], R"(style {"prop":"width","value":80})");

    // A tap: the host's "click" makes the button's call; its answer reaches every tap listener.
    run("var taps = []; packaged.onTap(function (r) { taps.push(r.userInfo); });");
    m_host->sendObjectMessage(first, "click", "{}");
    step();
    std::vector<int> tapCalls = m_host->objectIds("UserInfoButtonTap@");
    ASSERT_EQ(tapCalls.size(), 1u);
    EXPECT_NE(m_host->values("RTObjCreate").back().find(R"("data":{"lang":"zh_CN"})"), std::string::npos);
    // Answered with "fail" on purpose: the tap listeners are given the host's data whichever way
    // the call ends. The 'zh_CN' above was filled in, as the button was made without a language.
    m_host->sendObjectMessage(tapCalls[0], "fail", R"({"userInfo":"none"})");
    step();
    EXPECT_EQ(json("taps"), R"(["none"])");

    // After destroy: changes are kept here and not sent, methods do nothing.
    run("remote.destroy(); remote.text = 'Later'; remote.show();");
    EXPECT_EQ(text("remote.text"), "Later");
    EXPECT_EQ(m_host->objectMessages(second).size(), 4u);
    run("packaged.show(); packaged.hide();");
    // Destroying the other button left this one working.
    EXPECT_EQ(m_host->objectMessages(first), (Messages {"show {}", "hide {}"}));
}

} // namespace
} // namespace ostrel::test
