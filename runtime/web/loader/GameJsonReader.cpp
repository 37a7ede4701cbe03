/*
 * Reads string members of the mounted package's game.json, loading and parsing the file at the
 * first question and answering later ones from the kept document.
 */
#include "runtime/web/loader/GameJsonReader.h"

#include "platform/foundation/BoundedJson.h"
#include "runtime/core/FileUtils.h"

namespace ostrel {

void GameJsonReader::load()
{
    // Set before reading, so a missing or broken file is tried once per reader and later calls
    // answer nullopt at once.
    m_loaded = true;
    ByteBuffer bytes = FileUtils::readFile("game.json");
    if (bytes.empty()) {
        m_failed = true;
        return;
    }
    m_bytes.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    m_failed = !platform::parseBoundedJson(m_document, m_bytes) || !m_document.IsObject();
}

std::optional<std::string> GameJsonReader::getString(const char* name)
{
    if (!m_loaded)
        load();
    if (m_failed || !name)
        return std::nullopt;
    auto member = m_document.FindMember(name);
    // A number or boolean is not converted; it counts as absent.
    if (member == m_document.MemberEnd() || !member->value.IsString())
        return std::nullopt;
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

} // namespace ostrel
