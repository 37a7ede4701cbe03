/*
 * Computes an MD5 digest and writes it as 32 lowercase hexadecimal characters.
 */
#include "sdk/channel/core/state/URLEncode.h"

#include <nettle/md5.h>

#include <cstdio>

namespace ostrel::channel {

std::string URLEncode::md5String(std::string_view text)
{
    // Hashing stops at the first NUL, as for a C string: the five bytes a, b, NUL, c, d hash as
    // "ab".
    auto end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    return stringFromBytes(digest, MD5_DIGEST_SIZE);
}

std::string URLEncode::stringFromBytes(const unsigned char* bytes, int length)
{
    std::string text;
    // Room for two digits and the terminating NUL; the padding in the format turns the byte 10
    // into "0a".
    char pair[3];
    for (int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace ostrel::channel
