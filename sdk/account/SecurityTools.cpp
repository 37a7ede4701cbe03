/*
 * Turns text into Base64, through CharacterTools, or into an MD5 digest written as 32 lowercase
 * hex digits.
 */
#include "sdk/account/SecurityTools.h"

#include "sdk/account/CharacterTools.h"

#include <nettle/md5.h>

namespace ostrel {

std::string SecurityTools::encodeBase64(std::string_view text)
{
    return CharacterTools::encodeBase64(text);
}

std::string SecurityTools::encodeMD5(std::string_view text)
{
    // Hashing ends before the first NUL, as with a C string; without one, find gives npos and
    // substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

} // namespace ostrel
