#pragma once

// Where a reader's bytes come from: an answer the disk did not keep, handed over from memory
// or in a temporary file of its own, or a file. The resource locator decides it for every reader of what the network
// answered (page scripts, readResource, images, packages, sounds, videos), so each reads an answer the same way. A file
// of the HTTP cache stays while the body is held, so a reader that opens it later (on a worker, in a later frame) still
// finds it. Made on the main thread; held and read on any.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/ByteBuffer.h"
#include "runtime/web/loader/HttpCacheBudget.h"
#include "runtime/web/loader/UnstoredBodies.h"

namespace ostrel {

class ResourceBody {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    ResourceBody() = default;
    // name: the path its answer named, by which a reader that keeps sounds or pictures knows it.
    static ResourceBody fromMemory(Bytes bytes, std::string name, std::string charset);
    static ResourceBody fromFile(std::string path, std::string charset, HttpCacheBudget::Pin pin);
    // An answer no cache keeps, in a temporary file that lives as long as a body holds it.
    static ResourceBody fromHeldFile(std::shared_ptr<const HeldFile> file, std::string charset);

    // Nothing to read: the reader may not read the name, or nothing answers it.
    bool empty() const { return !m_bytes && m_path.empty(); }
    bool inMemory() const { return m_bytes != nullptr; }
    // The file to read; for a body in memory, the name its answer gave it.
    const std::string& path() const { return m_path; }
    const Bytes& bytes() const { return m_bytes; }
    // The body belongs to its readers alone (in memory, or a temporary file): a reader that
    // reads it again later (an image decoding its picture) keeps this body, for nothing else
    // keeps the bytes. A cache file is the cache's, and may go once read.
    bool heldByReaders() const { return m_bytes || m_heldFile; }
    const std::string& charset() const { return m_charset; }

    // The whole body: raw bytes, or text turned into UTF-8 from its charset. Nothing when there
    // is no file to read.
    std::optional<ByteBuffer> read(bool raw) const;

private:
    std::string m_path;
    Bytes m_bytes;
    std::string m_charset;
    HttpCacheBudget::Pin m_pin;
    std::shared_ptr<const HeldFile> m_heldFile;
};

} // namespace ostrel
