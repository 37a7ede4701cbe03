/*
 * Runs the start-up update check: launch records the cache request, sends the information query
 * and, when the answer carries a usable address, shows a prompt whose button opens it. The address
 * is stored as received and filtered at each read by pendingUpdateUrl(), which gates both the
 * launch prompt and the tap. The prompt holds a plain reference to the utility, so the utility
 * must outlive it.
 */
#include "sdk/channel/core/startup/CVSdkInitUtil.h"

#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/UiLog.h"

namespace ostrel::channel {

void CVSdkInitUtil::resetForTesting()
{
    m_updateUrl.reset();
    m_urlCache.reset();
}

bool CVSdkInitUtil::isUpdateAddress(const std::string& text)
{
    // The address leaves the application: a javascript:, file: or other scheme must not.
    return URLEncode::isURL(text) && isWebAddress(text);
}

std::optional<std::string> CVSdkInitUtil::pendingUpdateUrl() const
{
    if (m_updateUrl && isUpdateAddress(*m_updateUrl))
        return m_updateUrl;
    return std::nullopt;
}

void CVSdkInitUtil::initDidFinishLaunchingWithOptions(const ChannelServices& services)
{
    m_urlCache = UrlCacheSettings {kMemoryCapacity, kDiskCapacity, "nsurlcache"};
    // The numbers are written out by hand (4 * 1024 * 1024 is 4194304), so a change to the
    // constants must be made here too.
    uiLog("shared URL cache requested: memory 4194304, disk 33554432, path nsurlcache");
    const auto& getSdkInfo = services.getSdkInfo;
    if (!getSdkInfo)
        return;
    getSdkInfo(
        [this](const Value& data) {
            CVSdkInitUtil& util = *this;
            const Value& url = data["url"];
            // A missing or null "url" clears an address kept from earlier.
            util.m_updateUrl = url.isNil() || url.type() == Value::Type::Null ? std::nullopt : url.string();
            if (util.pendingUpdateUrl())
                util.showAlterView();
        },
        [](const Value& message) { uiLog("errorStr = " + message.description()); });
}

void CVSdkInitUtil::showAlterView()
{
    auto key = platform::Application::shared().keyWindow();
    // Without a key window nothing is shown, but the address stays stored, so a later call can
    // still put the prompt up.
    if (!key)
        return;
    // A refused login brings the standing prompt forward instead of stacking another.
    for (const auto& view : key->subviews()) {
        if (std::dynamic_pointer_cast<CVUpdateView>(view)) {
            key->bringSubviewToFront(view);
            return;
        }
    }
    auto prompt = CVUpdateView::make(*this);
    platform::Rect screen = platform::Screen::main().bounds();
    prompt->setCenter({screen.width() / 2, screen.height() / 2});
    key->addSubview(prompt);
}

CVUpdateView::CVUpdateView(const CVSdkInitUtil& util)
    : View({0, 0, kWidth, kHeight})
    , m_util(util)
{
    setBackgroundColor(platform::Color::whiteColor());
    layer().cornerRadius = 8;
    m_titleL = std::make_shared<platform::Label>(platform::Rect {20, 30, kWidth - 40, 50});
    m_titleL->setText("发现新版本，请更新后进入游戏");
    addSubview(m_titleL);
    m_updateBtn = std::make_shared<platform::Button>(platform::Rect {40, 100, kWidth - 80, 40});
    m_updateBtn->setTitle("立即更新");
    addSubview(m_updateBtn);
}

std::shared_ptr<CVUpdateView> CVUpdateView::make(const CVSdkInitUtil& util)
{
    auto prompt = std::make_shared<CVUpdateView>(util);
    // The button belongs to the prompt, so a shared pointer in its tap block would form a cycle
    // and keep the prompt alive for good.
    std::weak_ptr<CVUpdateView> weak = prompt;
    prompt->m_updateBtn->addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->goToUrl();
    });
    return prompt;
}

void CVUpdateView::goToUrl()
{
    // The address is read at the tap, not when the prompt was built, so a later change or removal
    // takes effect.
    if (auto url = m_util.pendingUpdateUrl())
        openOutside(*url);
}

} // namespace ostrel::channel
