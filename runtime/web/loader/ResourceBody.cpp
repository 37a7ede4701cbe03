/*
 * Builds a body from memory, a file or a held temporary file, and reads all three through one
 * call. Bytes in memory take precedence; otherwise the path is opened at the time of the read.
 */
#include "runtime/web/loader/ResourceBody.h"

#include "runtime/core/FileUtils.h"

namespace ostrel {

ResourceBody ResourceBody::fromMemory(Bytes bytes, std::string name, std::string charset)
{
    ResourceBody body;
    // Null bytes become an empty vector, so the body still counts as in memory and reads as zero
    // bytes, not as nothing.
    body.m_bytes = bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>();
    body.m_path = std::move(name);
    body.m_charset = std::move(charset);
    return body;
}

ResourceBody ResourceBody::fromFile(std::string path, std::string charset, HttpCacheBudget::Pin pin)
{
    ResourceBody body;
    body.m_path = std::move(path);
    body.m_charset = std::move(charset);
    body.m_pin = std::move(pin);
    return body;
}

ResourceBody ResourceBody::fromHeldFile(std::shared_ptr<const HeldFile> file, std::string charset)
{
    ResourceBody body;
    if (!file)
        return body;
    // The path is copied before the file is moved into the body.
    body.m_path = file->path();
    body.m_charset = std::move(charset);
    body.m_heldFile = std::move(file);
    return body;
}

std::optional<ByteBuffer> ResourceBody::read(bool raw) const
{
    // Null when raw or when no charset is known.
    const char* charset = raw || m_charset.empty() ? nullptr : m_charset.c_str();
    if (m_bytes) {
        ByteBuffer bytes;
        bytes.assign(m_bytes->data(), m_bytes->size());
        return raw ? std::move(bytes) : FileUtils::decodeText(std::move(bytes), charset, m_path);
    }
    if (m_path.empty() || !FileUtils::fileExists(m_path))
        return std::nullopt;
    return FileUtils::readFile(m_path, raw, charset);
}

} // namespace ostrel
