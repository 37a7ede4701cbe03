#pragma once

// The loading screen: a full-screen background picture with snow over it, laid
// over the root view and faded in and out. One instance per process, made on
// first use; the bridge hides it when the game is ready to be seen. Main thread
// only, apart from getInstance, which any thread may call.

#include <atomic>
#include <memory>

namespace ostrel::platform {
class ImageView;
class View;
}

namespace ostrel::app {

class Snow;

class PHView {
public:
    static PHView& getInstance();

    void Init(platform::View& view) { InitLoading(view); }
    // Builds the picture and its snow over the view and fades the picture in.
    void InitLoading(platform::View& view);
    void ShowLoading();
    // Fades the picture out and leaves everything in place.
    void HideLoading();
    // Fades the picture out, then, when the fade finished, takes the screen down.
    void DistroyLoading();

    const std::shared_ptr<platform::ImageView>& _imageView() const { return m_imageView; }
    void set_imageView(std::shared_ptr<platform::ImageView> view) { m_imageView = std::move(view); }
    const std::shared_ptr<Snow>& _snow() const { return m_snow; }
    void set_snow(std::shared_ptr<Snow> snow) { m_snow = std::move(snow); }

    // Forgets the picture and the snow of the instance, without touching the views they are
    // in; makes no instance when there is none yet.
    static void resetForTesting();

private:
    PHView() { s_made.store(this); }
    PHView(const PHView&) = delete;
    PHView& operator=(const PHView&) = delete;

    std::shared_ptr<platform::ImageView> m_imageView;
    std::shared_ptr<Snow> m_snow;
    // The instance once made, for the test hook alone.
    static inline std::atomic<PHView*> s_made {nullptr};
};

} // namespace ostrel::app
