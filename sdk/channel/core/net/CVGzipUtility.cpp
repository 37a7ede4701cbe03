/*
 * Packs and unpacks whole buffers with zlib in memory, each call owning its stream from init to
 * end. Packing writes into one area sized up front and gives up when that is full. Unpacking can't
 * know the final size, so it grows its area in steps up to a cap set by the caller. Both give none
 * on failure, and the stream has to be ended on each path that leaves after a successful init, or
 * its internal state leaks.
 */
#include "sdk/channel/core/net/CVGzipUtility.h"

#include "sdk/channel/core/state/ChannelLog.h"

#include <zlib.h>

#include <string>

namespace ostrel::channel {

namespace {

const char* kGzipName = "+[CVGzipUtility gzipData:]";

const char* initErrorText(int code)
{
    switch (code) {
    case Z_STREAM_ERROR:
        return "Invalid parameter passed in to function.";
    case Z_MEM_ERROR:
        return "Insufficient memory.";
    case Z_VERSION_ERROR:
        return "The version of zlib.h and the version of the library linked do not match.";
    default:
        return "Unknown error code.";
    }
}

const char* deflateErrorText(int code)
{
    switch (code) {
    case Z_ERRNO:
        return "Error occured while reading file.";
    case Z_STREAM_ERROR:
        return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
    case Z_DATA_ERROR:
        return "The deflate data was invalid or incomplete.";
    case Z_MEM_ERROR:
        return "Memory could not be allocated for processing.";
    case Z_BUF_ERROR:
        return "Ran out of output buffer for writing compressed bytes.";
    case Z_VERSION_ERROR:
        return "The version of zlib.h and the version of the library linked do not match.";
    default:
        return "Unknown error code.";
    }
}

// zlib leaves msg null when it has nothing to add, and a std::string can't be built from a null
// pointer.
std::string zlibMessage(const z_stream& stream)
{
    return stream.msg ? stream.msg : "(null)";
}

} // namespace

std::optional<CVGzipUtility::Bytes> CVGzipUtility::gzipData(const std::optional<Bytes>& data)
{
    if (!data || data->empty()) {
        channelLog(std::string(kGzipName) + ": Error: Can't compress an empty or nil NSData object");
        return std::nullopt;
    }
    z_stream stream {};
    stream.next_in = const_cast<Bytef*>(data->data());
    stream.avail_in = static_cast<uInt>(data->size());
    // Window bits 31: 15 with the gzip wrapper.
    int init = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (init != Z_OK) {
        channelLog("initError的值 = " + std::to_string(init) + " " + kGzipName + ": \"" + initErrorText(init)
                   + "\" Message: \"" + zlibMessage(stream) + "\"");
        return std::nullopt;
    }
    // One area, never grown: input that would compress past it fails as a buffer error.
    Bytes output(static_cast<std::size_t>(static_cast<double>(data->size()) * 1.01 + 21));
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        // All input is present from the start, so Z_FINISH is right on the first call.
        // Z_STREAM_END is the only status that means the trailer was written too; the check after
        // the loop treats anything else as failure.
        status = deflate(&stream, Z_FINISH);
        if (status == Z_OK && stream.avail_out != 0)
            continue;
        if (status == Z_OK) {
            // No room left and not finished: the next call could only answer a buffer error.
            status = Z_BUF_ERROR;
        }
    }
    if (status != Z_STREAM_END) {
        channelLog(std::string(kGzipName) + ":zlib error while attempting compression: \"" + deflateErrorText(status)
                   + "\" Message: \"" + zlibMessage(stream) + "\"");
        deflateEnd(&stream);
        return std::nullopt;
    }
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

std::optional<CVGzipUtility::Bytes> CVGzipUtility::uncompressZippedData(const std::optional<Bytes>& data,
                                                                        std::size_t maxOutput)
{
    if (!data || data->empty())
        return data;
    // The area grows by half the packed size. A one-byte input would give a step of 0 and an area
    // that never grows, hence the minimum of 1.
    std::size_t step = data->size() / 2;
    if (step == 0)
        step = 1;
    // With 100 packed bytes and a cap of 1000, the area starts at 150 and grows by 50 at a time
    // until it stops at 1001.
    Bytes output(std::min(data->size() + step, maxOutput + 1));
    z_stream stream {};
    stream.next_in = const_cast<Bytef*>(data->data());
    stream.avail_in = static_cast<uInt>(data->size());
    // Window bits 47: 15 with a gzip or zlib header, whichever it is.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out >= output.size()) {
            // The area is full and already one byte over the cap, so the data is certainly too
            // long.
            if (output.size() > maxOutput) {
                channelLog("CVGzipUtility: inflated reply larger than " + std::to_string(maxOutput) + " bytes refused");
                inflateEnd(&stream);
                return std::nullopt;
            }
            // One byte past the cap tells a reply of exactly the cap from a longer one.
            output.resize(std::min(output.size() + step, maxOutput + 1));
        }
        // Set again on each round, because resize may have moved the buffer.
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        // Input that stops too early can't loop forever: once no progress is possible, inflate
        // answers Z_BUF_ERROR, which ends the loop and gives none below.
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    // The stream may also end exactly on the extra byte, without another round through the check
    // in the loop.
    if (status == Z_STREAM_END && stream.total_out > maxOutput) {
        channelLog("CVGzipUtility: inflated reply larger than " + std::to_string(maxOutput) + " bytes refused");
        inflateEnd(&stream);
        return std::nullopt;
    }
    bool ended = inflateEnd(&stream) == Z_OK;
    if (status != Z_STREAM_END || !ended)
        return std::nullopt;
    output.resize(stream.total_out);
    return output;
}

} // namespace ostrel::channel
