#pragma once

// The start-up logo. For now it reads its option and keeps the phase the
// runtime puts it in; drawing comes with the graphics layer.

#include <cstdint>

#include "runtime/core/GraphicsServices.h"

namespace ostrel {

class OstrelSplash : public ISplash {
public:
    // Reads "ostrel.logo": bit 0 show at start, bit 1 keep and show again after a resume.
    OstrelSplash();

    void draw(IGLContext* root, float dt) override;
    void startFadeOut() override;
    void onPause() override { m_paused = true; }
    void onResume() override;

    std::int32_t logoOption() const { return m_logoOption; }
    bool fadingOut() const { return m_fadingOut; }
    bool paused() const { return m_paused; }
    float alpha() const { return m_alpha; }

private:
    std::int32_t m_logoOption = 0;
    float m_alpha = 0;
    bool m_fadingOut = false;
    bool m_paused = false;
};

} // namespace ostrel
