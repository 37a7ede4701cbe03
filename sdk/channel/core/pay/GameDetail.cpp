/*
 * Maps the game's details to members through dotted keys, which reach fields nested inside the
 * reply's "data" object.
 */
#include "sdk/channel/core/pay/GameDetail.h"

namespace ostrel::channel {

std::span<const ReplyField<GameDetail>> GameDetail::fields()
{
    static const ReplyField<GameDetail> kFields[] = {
        {"data.z", &GameDetail::iconURL},
        {"data.b", &GameDetail::desc},
        {"data.e", &GameDetail::downLoadURL},
        {"data.f", &GameDetail::gameName},
    };
    return kFields;
}

} // namespace ostrel::channel
