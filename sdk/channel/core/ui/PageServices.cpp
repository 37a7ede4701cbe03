/*
 * Reads single fields of a decoded reply; replyText turns dictionaries, arrays and nulls into an
 * empty text instead of describing them.
 */
#include "sdk/channel/core/ui/PageServices.h"

namespace ostrel::channel {

long long replyInt(const Value& reply, const char* key)
{
    return reply[key].integerValue();
}

std::string replyText(const Value& reply, const char* key)
{
    const Value& value = reply[key];
    return value.isString() || value.type() == Value::Type::Integer || value.type() == Value::Type::Real
        ? value.description()
        : std::string();
}

} // namespace ostrel::channel
