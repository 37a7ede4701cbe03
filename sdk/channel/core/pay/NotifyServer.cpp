/*
 * Ties three one-letter reply keys to the model's members; the returned span views a
 * function-local static table, so it stays valid.
 */
#include "sdk/channel/core/pay/NotifyServer.h"

namespace ostrel::channel {

std::span<const ReplyField<NotifyServer>> NotifyServer::fields()
{
    static const ReplyField<NotifyServer> kFields[] = {
        {"b", &NotifyServer::messge},
        {"z", &NotifyServer::code},
        {"c", &NotifyServer::url},
    };
    return kFields;
}

} // namespace ostrel::channel
