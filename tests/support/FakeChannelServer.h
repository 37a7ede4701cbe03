#pragma once

// A stand-in for the channel operator's API server, over HTTPS on 127.0.0.1
// with a certificate of the tests' CA. It speaks both transports: coded
// bodies through a small codec of its own, written from the body layers
// (gzip, "x" numbers "_" ... "y", alphabet shift, Base64, JSON), and plain
// form fields with JSON replies. It records every request (path, keys in the
// order they arrived, headers) and answers each path as the test scripted it:
// JSON, an empty body, an HTTP status, raw bytes, JSON after a delay, or an answer
// cut off after its first bytes; a path may also get one answer before its standing one,
// or have its answers held (the request recorded at once, the answer sent when the test
// releases it).
// Unscripted paths answer 404.
//
// With an order priced (pricePayOrder), the order payment paths recompute what
// the client must charge from the order amount, the coupon it names and the
// server's own discount, and refuse a request whose amounts differ, whatever
// the script says: the client proposes, the server decides.

#include "tests/support/HttpTestServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class FakeChannelServer {
public:
    struct Request {
        std::string path;
        // "coded" when the body went through the codec, else "form".
        std::string transport;
        // Keys in the order they arrived; values as texts (a JSON number by its digits).
        std::vector<std::pair<std::string, std::string>> fields;
        // The JSON type of each value ("string", "number", ...); empty for form fields.
        std::map<std::string, std::string> types;
        // Names lower-cased.
        std::map<std::string, std::string> headers;
        std::string method;
        bool decoded = false;
        // On an order payment path while an order is priced: whether its amounts matched.
        std::optional<bool> priceAccepted;

        std::vector<std::string> keys() const;
        std::optional<std::string> field(const std::string& key) const;
    };

    // The alphabet must be the one the SDK's settings hold.
    explicit FakeChannelServer(std::u16string alphabet);
    // Releases every held answer, so the server can stop.
    ~FakeChannelServer();
    FakeChannelServer(const FakeChannelServer&) = delete;
    FakeChannelServer& operator=(const FakeChannelServer&) = delete;

    // "https://127.0.0.1:<port>/sdkapicoupon2/"
    std::string baseUrl() const;

    // The JSON text, through the codec for coded requests, plain for form requests.
    void answerJson(const std::string& path, const std::string& json);
    // The JSON text for the requests of the path whose field `key` is `value`, before any other
    // answer of the path (several accounts logging in at one path, each with its own reply).
    void answerJsonWhen(const std::string& path, const std::string& key, const std::string& value,
                        const std::string& json);
    void answerEmpty(const std::string& path);
    void answerStatus(const std::string& path, int status, const std::string& body = "<html>error</html>");
    void answerBytes(const std::string& path, std::vector<std::uint8_t> bytes);
    void answerLate(const std::string& path, const std::string& json, std::chrono::milliseconds delay);
    // Starts a 200 answer and closes the connection after its first bytes.
    void answerCut(const std::string& path);
    // The JSON text for the next request of the path only (a refusal before the path's
    // standing answer, say); several queue up in order (one person's sends answered each in
    // its own words).
    void answerJsonOnce(const std::string& path, const std::string& json);
    // The path's requests are recorded as they come but answered only once releaseAnswers is
    // called (or the server goes, or after two minutes, a bound only a hung test reaches): the
    // operator holds a booked payment's reply.
    void holdAnswers(const std::string& path);
    void releaseAnswers(const std::string& path);

    // The order the payment paths check. Amounts are decimal texts in yuan; a
    // coupon id maps to the amount it takes off; discounts are rates ("0.9").
    struct OrderPricing {
        std::string money;
        std::string discount = "1";
        std::string billionDiscount = "1";
        std::map<std::string, std::string> coupons;
    };
    void pricePayOrder(OrderPricing pricing);
    // The refusal a mismatch gets, by path: "z" -7 with the text in "c" or "b",
    // or "code" -7 with "msg" on the WeChat H5 paths.
    static constexpr const char* kPriceRefusal = "金额校验失败";

    // The payment poll "Pay/getUserSuccess" answered per order, as the operator's server
    // does: {"z":1} when the poll's "x" names an order confirmed here, else {"z":0}. Takes
    // the place of a scripted answer for that path from the first call on.
    static constexpr const char* kPaymentPollPath = "Pay/getUserSuccess";
    void answerPaymentPollsByOrder();
    void confirmPayment(const std::string& orderNumber);

    std::vector<Request> requests() const;
    // The last request for the path; none when there was none.
    std::optional<Request> lastRequest(const std::string& path) const;

    // The server's codec, for tests that need a body by hand.
    std::vector<std::uint8_t> encode(const std::string& json) const;
    // The JSON text of a coded body; none when it does not decode.
    std::optional<std::string> decode(const std::vector<std::uint8_t>& body) const;

    static std::vector<std::uint8_t> gzip(const std::string& text);
    static std::optional<std::string> gunzip(const std::vector<std::uint8_t>& bytes);

private:
    struct Answer {
        enum class Kind { Json, Empty, Status, Bytes, Cut } kind = Kind::Json;
        std::string json;
        int status = 200;
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds delay {0};
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    // None when the path is no order payment or no order is priced; else the refusal JSON
    // when the request's amounts differ from the server's, "" when they match.
    std::optional<std::string> checkPrice(const Request& record) const;

    std::optional<OrderPricing> m_pricing;
    bool m_pollsByOrder = false;
    std::set<std::string> m_confirmedOrders;
    std::u16string m_alphabet;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    struct KeyedAnswer {
        std::string key;
        std::string value;
        Answer answer;
    };
    std::map<std::string, std::vector<KeyedAnswer>> m_keyedAnswers;
    std::map<std::string, std::vector<Answer>> m_onceAnswers;
    std::set<std::string> m_heldPaths;
    bool m_stopping = false;
    std::condition_variable m_released;
    std::vector<Request> m_requests;
    // Last, so it is destroyed first: its thread may still be handling a request, which
    // reads and writes the members above.
    HttpTestServer m_server;
};

} // namespace ostrel::test
