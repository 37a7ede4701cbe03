#pragma once

// The base of the reply models the account and pay requests hand their callers; each reads
// its own field table (state/ReplyField.h). Values are kept as they came (a status may be the
// number 1 or the text "1"); a missing key leaves its field nil. Never log a model: LoginResult
// echoes the password.

#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/state/Value.h"

namespace ostrel::channel {

struct CVBaseResponse {
    Value code;
    Value mesage;

    // Always an empty model, whatever it is given.
    static CVBaseResponse responseWithDic(const Value&) { return {}; }
};

// The base of every model but CVBaseResponse itself: responseWithDic reads the model's table.
template<class Model>
struct ReplyModel : CVBaseResponse {
    static Model responseWithDic(const Value& reply) { return readModel<Model>(reply); }
};

} // namespace ostrel::channel
