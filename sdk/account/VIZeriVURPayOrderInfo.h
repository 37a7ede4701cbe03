/*
 * Collects one order as plain values for a payment: nine optional texts and two numbers, each
 * stored separately. Nothing is computed or checked between them, so setting the count or the unit
 * price leaves the amount as it was, and the caller must keep the three consistent. Copying the
 * object copies all its texts.
 */
#pragma once

// An order as the host hands it to a payment. amount is the price in yuan as
// a text with two decimals; price is a unit price the shell leaves at 0.
// Unset texts are not the empty text; unset numbers are 0.

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class VIZeriVURPayOrderInfo {
public:
    const std::optional<std::string>& goodsID() const { return m_goodsID; }
    void setGoodsID(std::optional<std::string> goodsID) { m_goodsID = std::move(goodsID); }
    const std::optional<std::string>& productName() const { return m_productName; }
    void setProductName(std::optional<std::string> productName) { m_productName = std::move(productName); }
    const std::optional<std::string>& cpOrderID() const { return m_cpOrderID; }
    void setCpOrderID(std::optional<std::string> cpOrderID) { m_cpOrderID = std::move(cpOrderID); }
    std::uint64_t count() const { return m_count; }
    // The parameter is unsigned, so a negative argument wraps: -1 becomes 18446744073709551615.
    // Check the sign before calling.
    void setCount(std::uint64_t count) { m_count = count; }
    const std::optional<std::string>& amount() const { return m_amount; }
    // Six yuan is passed as "6.00"; the text is kept exactly, and a differently formatted one such
    // as "6" is stored too.
    void setAmount(std::optional<std::string> amount) { m_amount = std::move(amount); }
    const std::optional<std::string>& productDesc() const { return m_productDesc; }
    void setProductDesc(std::optional<std::string> productDesc) { m_productDesc = std::move(productDesc); }
    const std::optional<std::string>& callbackUrl() const { return m_callbackUrl; }
    void setCallbackUrl(std::optional<std::string> callbackUrl) { m_callbackUrl = std::move(callbackUrl); }
    const std::optional<std::string>& extrasParams() const { return m_extrasParams; }
    void setExtrasParams(std::optional<std::string> extrasParams) { m_extrasParams = std::move(extrasParams); }
    float price() const { return m_price; }
    // A float holds many decimal prices only approximately, 0.1 for example, so it is no
    // substitute for the exact text in amount.
    void setPrice(float price) { m_price = price; }
    const std::optional<std::string>& quantifier() const { return m_quantifier; }
    void setQuantifier(std::optional<std::string> quantifier) { m_quantifier = std::move(quantifier); }
    const std::optional<std::string>& remarkInfo() const { return m_remarkInfo; }
    void setRemarkInfo(std::optional<std::string> remarkInfo) { m_remarkInfo = std::move(remarkInfo); }

private:
    std::optional<std::string> m_goodsID;
    std::optional<std::string> m_productName;
    std::optional<std::string> m_cpOrderID;
    // Unlike the optionals, plain numbers don't initialise themselves; without the 0 here and on
    // the price, a default-initialised order would hold indeterminate values. A reader can't tell
    // an unset count from a count set to 0.
    std::uint64_t m_count = 0;
    std::optional<std::string> m_amount;
    std::optional<std::string> m_productDesc;
    std::optional<std::string> m_callbackUrl;
    std::optional<std::string> m_extrasParams;
    float m_price = 0;
    std::optional<std::string> m_quantifier;
    std::optional<std::string> m_remarkInfo;
};

} // namespace ostrel
