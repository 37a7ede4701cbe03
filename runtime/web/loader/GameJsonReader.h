#pragma once

// A read-once view of the mounted packages' "game.json": the file is read and
// parsed on the first lookup; a missing, empty or invalid file answers every
// lookup as absent.

#include <rapidjson/document.h>

#include <optional>
#include <string>

namespace ostrel {

class GameJsonReader {
public:
    // The member's text; absent when there is no such member or it is not a string.
    std::optional<std::string> getString(const char* name);

    bool failed() const { return m_failed; }

private:
    void load();

    bool m_loaded = false;
    bool m_failed = false;
    rapidjson::Document m_document;
    std::string m_bytes;
};

} // namespace ostrel
