#pragma once

// Where the bytes of one media file are, for the sound and video decoders: a file on disk, or
// bytes in memory (a file the disk could not keep). Each open reads from the start with a
// position of its own, so a sound's decoder and its stream threads read it apart. `keep` holds
// whatever the caller needs kept for as long as the source may be read. Immutable; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class MediaSource {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    static std::shared_ptr<const MediaSource> file(std::string path, std::shared_ptr<const void> keep = {});
    // name: what the bytes are called in logs and by their callers.
    static std::shared_ptr<const MediaSource> memory(Bytes bytes, std::string name,
                                                     std::shared_ptr<const void> keep = {});

    // The file's path, or the name of the bytes.
    const std::string& name() const { return m_name; }
    bool inMemory() const { return m_bytes != nullptr; }
    // Null for a file.
    const Bytes& bytes() const { return m_bytes; }

private:
    MediaSource(std::string name, Bytes bytes, std::shared_ptr<const void> keep)
        : m_name(std::move(name))
        , m_bytes(std::move(bytes))
        , m_keep(std::move(keep))
    {
    }

    std::string m_name;
    Bytes m_bytes;
    std::shared_ptr<const void> m_keep;
};

} // namespace ostrel::platform
