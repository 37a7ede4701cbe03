#pragma once

// The start-up logo. After the main canvas has been presented it draws the embedded
// logo over a cleared screen, fading in over a second and holding to two; once the
// game has drawn its first frame it fades out over one second. With option bit 1 it
// keeps its GL objects and shows the logo in the lower-left corner after each resume.
//
// It draws on the screen context behind the state record's back and puts GL back from
// the record afterwards, so the record stays true without recording anything.

#include "runtime/core/GraphicsServices.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace ostrel {

class GLContext;

class OstrelSplash : public ISplash {
public:
    static const char* const kFragmentSource;

    // options: the "ostrel.logo" value; bit 0 show at start, bit 1 keep and show again after
    // a resume.
    explicit OstrelSplash(std::int32_t options);
    ~OstrelSplash() override;
    OstrelSplash(const OstrelSplash&) = delete;
    OstrelSplash& operator=(const OstrelSplash&) = delete;

    // Once per frame, after the main canvas has been presented, with the screen context.
    void draw(IGLContext* root, float dt) override;
    bool showing() const override;
    void startFadeOut() override;
    void onPause() override { m_paused = true; }
    void onResume() override;
    void releaseResources();

    std::int32_t logoOption() const { return m_options; }
    bool fadingOut() const { return m_fadingOut; }
    bool paused() const { return m_paused; }
    bool clearScreen() const { return m_clearScreen; }
    double fade() const { return m_fade; }
    double elapsed() const { return m_elapsed; }
    GLuint texture() const { return m_texture; }
    GLuint program() const { return m_program; }
    float quadX() const { return m_quadX; }
    float quadY() const { return m_quadY; }
    float quadWidth() const { return m_quadWidth; }
    float quadHeight() const { return m_quadHeight; }

private:
    void drawLogo(GLContext& context, float alpha);
    void createResources();
    static GLuint createShader(GLenum type, const char* source);

    std::int32_t m_options;
    bool m_fadingOut = false;
    bool m_clearScreen = true;
    bool m_paused = false;
    // Double, though each frame's time is a float: summed in float, sixty frames of 1/60 s
    // fall short of a second, and the fade would end frames after the time it is given.
    double m_fade = 0;
    double m_elapsed;
    GLuint m_texture = 0;
    std::int32_t m_imageWidth = 0;
    std::int32_t m_imageHeight = 0;
    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    GLuint m_vertexBuffer = 0;
    GLint m_positionLocation = 0;
    GLint m_coordLocation = 0;
    GLint m_alphaLocation = 0;
    float m_quadWidth = 0;
    float m_quadHeight = 0;
    float m_quadX = 0;
    float m_quadY = 0;
};

} // namespace ostrel
