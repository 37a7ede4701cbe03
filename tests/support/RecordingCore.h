// Stands in for ostrel_native: records the page-side calls in order, one line
// each ("name" or "name argument"), into a journal the test owns.
#pragma once

#include "runtime/core/RuntimeSystem.h"

#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

struct RecordingCore final : ICoreObject {
    explicit RecordingCore(std::vector<std::string>& journal)
        : journal(journal)
    {
    }
    void callMethod(const char* name) override { journal.push_back(name); }
    bool callBoolMethod(const char* name, double) override
    {
        journal.push_back(name);
        return true;
    }
    void callStringMethod(const char* name, const std::string& argument) override
    {
        journal.push_back(std::string(name) + " " + argument);
    }
    void callNumbersMethod(const char* name, double first, double second) override
    {
        std::ostringstream line;
        line << name << " " << first << " " << second;
        journal.push_back(line.str());
    }
    std::vector<std::string>& journal;
};

} // namespace ostrel::test
