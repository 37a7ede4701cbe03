/*
 * Describes where media bytes come from, a path or a shared buffer, and opens either one as a
 * libavformat input. For a path libavformat does its own reading; for memory it reads through
 * callbacks over a small reader object with its own position, so several inputs can share one
 * buffer. An input opened here must be closed by closeMediaInput, since libavformat does not free
 * a caller's reader.
 */
#include "platform/media/MediaSource.h"

#include "platform/media/MediaSourceInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace ostrel::platform {

namespace {

constexpr int kReadBufferSize = 64 * 1024;

// One open's view of bytes in memory.
struct MemoryReader {
    MediaSource::Bytes bytes;
    std::int64_t position = 0;
};

// Gives what is left when less than asked remains: with 100000 bytes and position 65536, a request
// for 65536 returns 34464. At the end it answers AVERROR_EOF, as a count of 0 would not signal the
// end.
int readMemory(void* opaque, std::uint8_t* buffer, int size)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    auto total = static_cast<std::int64_t>(reader->bytes->size());
    if (reader->position >= total)
        return AVERROR_EOF;
    int count = static_cast<int>(std::min<std::int64_t>(size, total - reader->position));
    std::memcpy(buffer, reader->bytes->data() + reader->position, static_cast<std::size_t>(count));
    reader->position += count;
    return count;
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    auto total = static_cast<std::int64_t>(reader->bytes->size());
    // A question about the total size, which must leave the position where it is.
    if (whence & AVSEEK_SIZE)
        return total;
    std::int64_t target = 0;
    // The force flag may be combined with the origin and has no meaning for memory, so it is
    // masked off.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = reader->position + offset;
        break;
    case SEEK_END:
        target = total + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // A target equal to the size is allowed; the next read then reports the end. A refused seek
    // leaves the position unchanged.
    if (target < 0 || target > total)
        return AVERROR(EINVAL);
    reader->position = target;
    return target;
}

// Frees the reader, the buffer and the context, in that order, because the first two are reached
// through the context. The buffer is taken from there since libavformat may have replaced the one
// first allocated.
void freeReader(AVIOContext** io)
{
    if (!*io)
        return;
    delete static_cast<MemoryReader*>((*io)->opaque);
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}

} // namespace

std::shared_ptr<const MediaSource> MediaSource::file(std::string path, std::shared_ptr<const void> keep)
{
    return std::shared_ptr<const MediaSource>(new MediaSource(std::move(path), nullptr, std::move(keep)));
}

std::shared_ptr<const MediaSource> MediaSource::memory(Bytes bytes, std::string name, std::shared_ptr<const void> keep)
{
    // Null becomes an empty buffer, so the callbacks can use the pointer unchecked and the first
    // read reports the end.
    if (!bytes)
        bytes = std::make_shared<const std::vector<std::uint8_t>>();
    return std::shared_ptr<const MediaSource>(new MediaSource(std::move(name), std::move(bytes), std::move(keep)));
}

int openMediaInput(const MediaSource& source, AVFormatContext** format)
{
    *format = nullptr;
    if (!source.inMemory())
        return avformat_open_input(format, source.name().c_str(), nullptr, nullptr);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBufferSize));
    if (!buffer)
        return AVERROR(ENOMEM);
    // From here until the context exists, reader and buffer have no other owner and must be freed
    // by hand on failure.
    auto* reader = new MemoryReader {source.bytes(), 0};
    AVIOContext* io = avio_alloc_context(buffer, kReadBufferSize, 0, reader, readMemory, nullptr, seekMemory);
    if (!io) {
        delete reader;
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        freeReader(&io);
        return AVERROR(ENOMEM);
    }
    // With pb set, libavformat reads through it and does not open the name, which serves only as a
    // hint to the format.
    context->pb = io;
    // A failed open frees the context but never a reader of the caller's.
    int result = avformat_open_input(&context, source.name().c_str(), nullptr, nullptr);
    if (result < 0) {
        freeReader(&io);
        return result;
    }
    *format = context;
    return result;
}

void closeMediaInput(AVFormatContext** format)
{
    if (!*format)
        return;
    // Has to be fetched before closing, which frees the format context. The flag marks inputs
    // whose reader came from openMediaInput; for a path, libavformat closes its own.
    AVIOContext* io = ((*format)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*format)->pb : nullptr;
    avformat_close_input(format);
    freeReader(&io);
}

} // namespace ostrel::platform
