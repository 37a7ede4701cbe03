#pragma once

// Captures the runtime's log lines while it lives (one at a time; main thread).

#include "runtime/core/SystemLog.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        s_lines().clear();
        m_previous = ostrel::setSystemLogSink(&capture);
    }
    ~LogCapture() { ostrel::setSystemLogSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return s_lines(); }
    bool contains(std::string_view text) const
    {
        return std::any_of(s_lines().begin(), s_lines().end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    static std::vector<std::string>& s_lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void capture(std::string_view line)
    {
        // The first line of a thread announces the thread; only the messages count.
        if (line.find("OstrelNative:thread") == std::string_view::npos)
            s_lines().emplace_back(line);
    }

    ostrel::SystemLogSink m_previous = nullptr;
};
