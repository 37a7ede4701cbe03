#pragma once

// Writes down the GL calls the code under test makes, in order, while a GlCallLog
// lives. The test binary defines the state-changing GL entry points itself: each
// forwards to the driver's and, while logging, appends "name arg,arg,...".

#include <string>
#include <vector>

class GlCallLog {
public:
    GlCallLog();
    ~GlCallLog();
    GlCallLog(const GlCallLog&) = delete;
    GlCallLog& operator=(const GlCallLog&) = delete;

    const std::vector<std::string>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

    static void append(std::string call);

private:
    std::vector<std::string> m_calls;
};
