#pragma once

// The browser-made reference cases of tests/graphics/golden/ (cases/, and engines/cases/ drawn by
// public engines): each case's kind and size as its script's header line gives them, the
// engine scripts it loads, and a comparison that reports one line per case.

#include "tests/support/PictureCompare.h"

#include <source_location>
#include <string>
#include <vector>

namespace ostrel::test {

struct GoldenCase {
    std::string name; // "01-fill-colours"
    bool webgl = false;
    bool text = false; // glyphs: compared with the text threshold
    int width = 0;
    int height = 0;
    // The folder under goldenDirectory() holding the case: "cases" or "engines/cases".
    std::string folder = "cases";
    // Its "// libs: " line: scripts under an npm node_modules folder, loaded before the case.
    std::vector<std::string> libs;

    std::string referencePng() const;
    // The case's script relative to goldenDirectory(): "cases/01-fill-colours.js".
    std::string script() const { return folder + "/" + name + ".js"; }
    PictureMode mode() const { return text ? PictureMode::Text : PictureMode::Shapes; }
};

// tests/graphics/golden under the source tree (OSTREL_SOURCE_DIR).
std::string goldenDirectory();
// Every case of a folder ("cases", "engines/cases") with a reference picture, in name order.
std::vector<GoldenCase> goldenCases(const std::string& folder = "cases");
// The bytes of a file under goldenDirectory() ("cases/golden.js"); empty when it cannot be read.
std::string readGoldenFile(const std::string& relativePath);
// A page script defining assets.image(name): a promise of a loaded Image of assets/NAME, given
// as a data URL so that no file roots or server are involved.
std::string goldenAssetsScript();

// Compares as expectPictureMatches does and prints "golden <case><variant>: pass" (or FAIL)
// with the share of matching pixels, so a run shows where every case stands and how close. variant tells apart
// several pictures of one case (".webgl", ".skewed").
PictureComparison expectGoldenMatches(const platform::ScreenImage& actual, const GoldenCase& golden,
                                      const std::string& variant = {},
                                      std::source_location where = std::source_location::current());

} // namespace ostrel::test
