#pragma once

// One game comment (or a reply to one), as the comment pages read it from a reply
// dictionary: every property from the key of its name, `Id` from "id". Numbers keep the
// value the server sent and are read with Foundation's rules.

#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ostrel::channel {

class CVPingModel {
public:
    // The comment's header on the detail page: its text's height plus the fixed parts.
    static constexpr double kHeadFixedHeight = 147.5;

    static std::span<const ReplyField<CVPingModel>> fields();
    // None when the reply is no dictionary.
    static std::shared_ptr<CVPingModel> fromReply(const Value& dictionary);
    // One model per dictionary of the array; anything else is skipped, no array gives none.
    static std::vector<std::shared_ptr<CVPingModel>> modelsFromReply(const Value& array);

    std::string full_name;
    std::string content;
    std::string createtime;
    std::string plpic;
    std::string avatar;
    Value number_reply;
    Value good;
    Value isgood;
    Value level;
    Value goldcoin;
    Value Id;
    std::string vippic;
    Value paypic;

    // Measured on the first read, at the main screen's width less 32 in the 13-point system
    // font, and kept; only a stored 0 measures again.
    double headH();
    void setHeadH(double height) { m_headH = height; }
    // How often the text was measured, for the tests of the measure-once rule.
    int headMeasurements() const { return m_headMeasurements; }

private:
    double m_headH = 0;
    int m_headMeasurements = 0;
};

} // namespace ostrel::channel
