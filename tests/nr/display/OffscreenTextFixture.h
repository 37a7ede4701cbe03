/*
 * Gives text tests a real offscreen 2D context and a known font, so that layout can be compared
 * with widths measured by the same context. SetUp() copies the font into a temporary game
 * directory, builds the root context, the shared context and the 2D context on top of each other,
 * and hands the last to the scene tables that text fields measure through. TearDown() undoes this
 * in reverse order.
 */
#pragma once

#include "runtime/core/FileUtils.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/TextField.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::nr::test {

// Text fields measured by a real offscreen 2D context, every family drawn with one
// DejaVu file copied into the game's directory, so widths never depend on fontconfig.
class OffscreenTextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-text-XXXXXX").string();
        // mkdtemp() replaces the X characters in place, so the pattern holds the real directory
        // name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        FileUtils::setWorkDirectory(m_dir);
        std::filesystem::create_directories(m_dir + "/fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_dir + "/fonts/sans.ttf");
        m_fonts["Arial"] = m_dir + "/fonts/sans.ttf";
        m_fonts["Fixed"] = m_dir + "/fonts/sans.ttf";
        tables.customFonts = &m_fonts;

        m_root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
        ASSERT_TRUE(m_root->eaglContext());
        // Reference counted: TearDown() calls release() on it instead of deleting it.
        m_shared = new Shared2dContext(std::make_unique<GLContext>(m_root.get(), GLContext::KindShared2d));
        m_context = CanvasRenderingContext2D::create(nullptr, *m_shared, nullptr, &m_fontCache, nullptr);
        ASSERT_TRUE(m_context);
        tables.textContext = m_context.get();
    }
    void TearDown() override
    {
        tables.textContext = nullptr;
        m_context.reset();
        // Still null when an assertion ended SetUp() early, since TearDown() runs then too.
        if (m_shared)
            m_shared->release();
        m_root.reset();
        FileUtils::reset();
        std::filesystem::remove_all(m_dir);
    }

    // The width the context gives `text` at `size` in the test font.
    float width(const std::string& text, float size = 30)
    {
        // Measuring uses the context's current font, so path and size are set first; they stay set
        // after the call.
        m_context->nativeSetFontPath(m_fonts["Arial"]);
        m_context->nativeSetFontInfo(size, false, false);
        return m_context->nativeGetTextWidth(text);
    }
    static std::vector<std::string> lineTexts(const TextField& field)
    {
        std::vector<std::string> out;
        for (const TextLine& line : field.lines()) {
            std::string text;
            for (const TextPiece& piece : line.pieces)
                text += piece.text;
            out.push_back(text);
        }
        return out;
    }

    SceneTables tables;
    std::string m_dir;
    std::map<std::string, std::string> m_fonts;
    std::unique_ptr<GLContext> m_root;
    Shared2dContext* m_shared = nullptr;
    // Declared before m_context, which is given its address, so it is destroyed later.
    FontCache m_fontCache;
    ObjectRef<CanvasRenderingContext2D> m_context;
};

} // namespace ostrel::nr::test
