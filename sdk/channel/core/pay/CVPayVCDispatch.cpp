#include "sdk/channel/core/pay/CVPayVC.h"

namespace ostrel::channel {

// Paying by the selected way comes with the pay dispatch; until then the button does
// nothing, as it does before the pay ways arrive.
void CVPayVC::doPay() {}

} // namespace ostrel::channel
