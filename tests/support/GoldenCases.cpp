/*
 * Finds the reference cases on disk and reports how drawn pictures compare with them. goldenCases
 * reads each case's kind, size and libraries from the first two lines of its script, and
 * expectGoldenMatches hands such a case to the picture comparison. goldenAssetsScript embeds image
 * files, read through readGoldenFile, in script text. Paths start at goldenDirectory, which reads
 * the environment anew on each call.
 */
#include "tests/support/GoldenCases.h"

#include "runtime/core/PlatformUtils.h"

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
    return goldenDirectory() + "/" + folder + "/" + name + ".png";
}

std::string goldenDirectory()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    // Unset and empty both mean the working directory.
    std::string root = source && *source ? source : ".";
    return root + "/tests/graphics/golden";
}

std::vector<GoldenCase> goldenCases(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<GoldenCase> cases;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(goldenDirectory() + "/" + folder, error)) {
        if (entry.path().extension() != ".js")
            continue;
        GoldenCase golden;
        golden.name = entry.path().stem().string();
        golden.folder = folder;
        // The picture makes a script a case, so helper scripts can sit in the same folder.
        if (!fs::exists(golden.referencePng()))
            continue;
        // "// 2d 160x120: ...", "// 2d 200x120 text: ..." or "// webgl 120x90: ..."
        std::ifstream script(entry.path());
        std::string header;
        std::getline(script, header);
        char kind[16] = {};
        // %15s leaves room for the terminator in 16 bytes. "// webgl 120x90: ..." fills all three
        // values; a header that yields fewer drops the case without a message.
        if (std::sscanf(header.c_str(), "// %15s %dx%d", kind, &golden.width, &golden.height) != 3)
            continue;
        golden.webgl = std::string(kind) == "webgl";
        golden.text = header.find(" text:") != std::string::npos;
        // "// libs: pixi.js/dist/pixi.min.js ..."
        std::string second;
        // If there is no second line, the string is empty and the case has no libraries.
        std::getline(script, second);
        const std::string libsPrefix = "// libs:";
        if (second.rfind(libsPrefix, 0) == 0) {
            std::istringstream paths(second.substr(libsPrefix.size()));
            for (std::string path; paths >> path;)
                golden.libs.push_back(path);
        }
        cases.push_back(golden);
    }
    // Directory iteration has no set order, so sorting keeps runs comparable.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return cases;
}

PictureComparison expectGoldenMatches(const platform::ScreenImage& actual, const GoldenCase& golden,
                                      const std::string& variant, std::source_location where)
{
    // The location is passed on because its default argument was evaluated at the caller, so it
    // names the test's line and not this one.
    PictureComparison result = expectPictureMatches(actual, golden.referencePng(), golden.name + variant, golden.mode(),
                                                    where);
    // A separate stream keeps the fixed four-digit format from sticking to std::cout; a share of
    // 0.98764 prints as 0.9876.
    std::ostringstream line;
    line << "golden " << golden.name << variant << ": ";
    line << (result.pass ? "pass" : "FAIL") << ", share " << std::fixed << std::setprecision(4) << result.share;
    std::cout << line.str() << std::endl;
    return result;
}

std::string readGoldenFile(const std::string& relativePath)
{
    // Binary mode keeps image bytes unchanged. An unreadable file inserts nothing, which leaves
    // the result empty.
    std::ifstream in(goldenDirectory() + "/" + relativePath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

// Makes a single-quoted JavaScript literal: it's becomes 'it\'s'. Line breaks are copied as they
// are, so the text must have none.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace

std::string goldenAssetsScript()
{
    std::string urls;
    for (const char* name : {"checker-alpha.png", "photo.jpg"}) {
        std::string bytes = readGoldenFile(std::string("assets/") + name);
        std::string mime = std::string(name).find(".png") != std::string::npos ? "image/png" : "image/jpeg";
        // Each entry maps a name to its data URL, with a comma before every entry but the first.
        urls += std::string(urls.empty() ? "" : ",") + quoted(name) + ": "
            + quoted("data:" + mime + ";base64," + base64Encode(bytes.data(), bytes.size()));
    }
    return "var assetUrls = {" + urls
        + "};"
          "var assets = { image: function (name) { return new Promise(function (resolve, reject) {"
          "  var image = new Image(); image.onload = function () { resolve(image); };"
          "  image.onerror = function () { reject(new Error('asset ' + name)); };"
          "  image.src = assetUrls[name]; }); } };";
}

} // namespace ostrel::test
