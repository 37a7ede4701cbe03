/*
 * Offers Base64 and MD5 of texts, leaving the Base64 work to CharacterTools.
 */
#include "sdk/account/values/SecurityTools.h"

#include "runtime/web/loader/HttpCacheName.h"
#include "sdk/account/values/CharacterTools.h"

namespace ostrel {

std::string SecurityTools::encodeBase64(std::string_view text)
{
    return CharacterTools::encodeBase64(text);
}

std::string SecurityTools::encodeMD5(std::string_view text)
{
    // Without a NUL, find gives npos and the whole text is kept.
    text = text.substr(0, text.find('\0'));
    return md5Hex(text.data(), text.size());
}

} // namespace ostrel
