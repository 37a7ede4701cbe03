#include "tests/support/GoldenCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace ostrel::test {

std::string GoldenCase::referencePng() const
{
    return goldenDirectory() + "/cases/" + name + ".png";
}

std::string goldenDirectory()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    std::string root = source && *source ? source : ".";
    return root + "/tests/graphics/golden";
}

std::vector<GoldenCase> goldenCases()
{
    namespace fs = std::filesystem;
    std::vector<GoldenCase> cases;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(goldenDirectory() + "/cases", error)) {
        if (entry.path().extension() != ".js")
            continue;
        GoldenCase golden;
        golden.name = entry.path().stem().string();
        if (!fs::exists(golden.referencePng()))
            continue;
        // "// 2d 160x120: ...", "// 2d 200x120 text: ..." or "// webgl 120x90: ..."
        std::ifstream script(entry.path());
        std::string header;
        std::getline(script, header);
        char kind[16] = {};
        if (std::sscanf(header.c_str(), "// %15s %dx%d", kind, &golden.width, &golden.height) != 3)
            continue;
        golden.webgl = std::string(kind) == "webgl";
        golden.text = header.find(" text:") != std::string::npos;
        cases.push_back(golden);
    }
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return cases;
}

PictureComparison expectGoldenMatches(const platform::ScreenImage& actual, const GoldenCase& golden,
                                      const std::string& variant, std::source_location where)
{
    PictureComparison result = expectPictureMatches(actual, golden.referencePng(), golden.name + variant, golden.mode(),
                                                    where);
    std::ostringstream line;
    line << "golden " << golden.name << variant << ": ";
    if (result.pass)
        line << "pass";
    else
        line << "share " << std::fixed << std::setprecision(4) << result.share;
    std::cout << line.str() << std::endl;
    return result;
}

} // namespace ostrel::test
