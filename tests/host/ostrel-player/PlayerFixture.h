#pragma once

// What a test of ostrel-player on a page needs: a loopback HTTP server to serve the page
// and take the page's report, and a scratch directory for the player's home and the test's
// files.

#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PlayerFixture : public ::testing::Test {
public:
    // Gives a page report(text), which posts the text to "/report".
    static constexpr const char* kReportScript =
        "function report(text) {"
        " var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(text); }\n";

    // A page that draws a small stage every frame, so the game counts as running when the
    // player is stopped, and then runs `script`.
    static std::string playingPage(const std::string& script)
    {
        return std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n") + kReportScript
            + "var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;\n"
              "var stageContext = stage.getContext('2d'), frames = 0;\n"
              "function frame() { stageContext.fillRect(0, 0, 8, 8); ++frames; requestAnimationFrame(frame); }\n"
              "requestAnimationFrame(frame);\n"
            + script + "\n</script></body></html>\n";
    }

    // A zip of stored (uncompressed) entries: the package form the player runs a mini-game from.
    static void writeStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string out, directory;
        for (const auto& [name, body] : entries) {
            std::uint32_t offset = std::uint32_t(out.size()), crc = crc32Of(body), size = std::uint32_t(body.size());
            put32(out, 0x04034b50);
            put16(out, 10);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, crc);
            put32(out, size);
            put32(out, size);
            put16(out, std::uint32_t(name.size()));
            put16(out, 0);
            out += name + body;
            put32(directory, 0x02014b50);
            put16(directory, 20);
            put16(directory, 10);
            put16(directory, 0);
            put16(directory, 0);
            put32(directory, 0);
            put32(directory, crc);
            put32(directory, size);
            put32(directory, size);
            put16(directory, std::uint32_t(name.size()));
            put32(directory, 0); // no extra field, no comment
            put32(directory, 0); // disk 0, no internal attributes
            put32(directory, 0); // no external attributes
            put32(directory, offset);
            directory += name;
        }
        std::uint32_t directoryOffset = std::uint32_t(out.size());
        out += directory;
        put32(out, 0x06054b50);
        put32(out, 0);
        put16(out, std::uint32_t(entries.size()));
        put16(out, std::uint32_t(entries.size()));
        put32(out, std::uint32_t(directory.size()));
        put32(out, directoryOffset);
        put16(out, 0);
        std::ofstream(path, std::ios::binary) << out;
    }

protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.empty()) << "no scratch directory";
        m_server.server().Post("/report", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_reportMutex);
            m_report = request.body;
            response.set_content("ok", "text/plain");
        });
    }

    void servePage(const std::string& path, const std::string& html)
    {
        m_server.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    // What a page last posted to "/report".
    std::optional<std::string> report()
    {
        std::lock_guard lock(m_reportMutex);
        return m_report;
    }
    void forgetReport()
    {
        std::lock_guard lock(m_reportMutex);
        m_report.reset();
    }
    ostrel::test::HttpTestServer m_server;
    ostrel::test::ScratchDirectory m_scratch {"ostrel-player"};
    const std::string m_dir = m_scratch.path();

private:
    static std::uint32_t crc32Of(const std::string& bytes)
    {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    static void put16(std::string& out, std::uint32_t value)
    {
        out += char(value & 0xFF);
        out += char((value >> 8) & 0xFF);
    }
    static void put32(std::string& out, std::uint32_t value)
    {
        put16(out, value & 0xFFFF);
        put16(out, value >> 16);
    }

    std::mutex m_reportMutex;
    std::optional<std::string> m_report;
};
