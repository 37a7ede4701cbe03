/*
 * Builds a full-screen picture with snow in it, fades it and takes it down. InitLoading creates
 * the picture and snow that the other methods work on; showing and hiding change only the opacity,
 * while DistroyLoading also drops both objects once its fade has finished. Each fade captures its
 * own shared pointer to the picture, which keeps the view alive even if the member is reset
 * meanwhile.
 */
#include "app/PHView.h"

#include "app/Snow.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "runtime/core/Log.h"

namespace ostrel::app {

namespace {

constexpr double kFadeDuration = 0.5;

} // namespace

// Nothing here deletes the instance, and the completion in DistroyLoading relies on that: it
// captures a bare this and runs after the call has returned.
PHView& PHView::getInstance()
{
    // A function-local static is made once, also under concurrent first calls.
    static PHView* instance = new PHView();
    return *instance;
}

void PHView::InitLoading(platform::View& view)
{
    m_imageView = std::make_shared<platform::ImageView>(platform::Image::imageNamed("Resources.bundle/bg.jpg"));
    // Transparent before it joins the view, so the picture does not appear at full strength ahead
    // of the fade.
    m_imageView->setAlpha(0);
    m_imageView->setFrame(platform::Screen::main().bounds());
    view.addSubview(m_imageView);
    // The snow goes into the picture's own layer, so it fades with the picture.
    m_snow = std::make_shared<Snow>();
    m_snow->Init(*m_imageView);
    std::shared_ptr<platform::ImageView> imageView = m_imageView;
    platform::Animation::animateWithDuration(kFadeDuration, [imageView] { imageView->setAlpha(1); });
}

// Brings back a picture hidden by HideLoading and creates nothing; without a picture the fade
// changes nothing.
void PHView::ShowLoading()
{
    std::shared_ptr<platform::ImageView> imageView = m_imageView;
    platform::Animation::animateWithDuration(kFadeDuration, [imageView] {
        if (imageView)
            imageView->setAlpha(1);
    });
}

void PHView::HideLoading()
{
    nativeLog(LogLevel::Info, "PHSDK HideLoading");
    std::shared_ptr<platform::ImageView> imageView = m_imageView;
    platform::Animation::animateWithDuration(
        kFadeDuration,
        [imageView] {
            if (imageView)
                imageView->setAlpha(0);
        },
        [](bool) {});
}

void PHView::DistroyLoading()
{
    nativeLog(LogLevel::Info, "PHSDK DistoryLoading");
    std::shared_ptr<platform::ImageView> imageView = m_imageView;
    platform::Animation::animateWithDuration(
        kFadeDuration,
        [imageView] {
            if (imageView)
                imageView->setAlpha(0);
        },
        [this](bool finished) {
            // An interrupted fade leaves the screen as it is.
            if (!finished)
                return;
            // The completion works on the members, not on the captured pointer, so it takes down
            // whatever they hold when the fade ends.
            if (m_imageView)
                m_imageView->removeFromSuperview();
            if (m_snow) {
                m_snow->removeFromSuperview();
                m_snow->Release();
            }
            m_snow.reset();
            // Clearing the image lets go of the bitmap even if someone else still holds the view.
            if (m_imageView)
                m_imageView->setImage(nullptr);
            m_imageView.reset();
        });
}

void PHView::resetForTesting()
{
    // Uses the pointer stored by the constructor, because getInstance would create an instance
    // just to reset it.
    if (PHView* made = s_made.load()) {
        made->m_imageView.reset();
        made->m_snow.reset();
    }
}

} // namespace ostrel::app
