/*
 * A scripted HTTP server for tests: it records requests and sends back the answers a test has set
 * for their paths. Requests arrive in one of two transports, plain form fields or a coded body
 * (JSON in base64, shifted by an alphabet, framed and gzipped), and JSON answers go back in the
 * transport of the request. The handler decodes the request, then records it and picks the answer
 * under one mutex, which the scripting and reading methods also take. Answers must be set before
 * the request comes in, because a path without one gets a 404.
 */
#include "tests/support/FakeChannelServer.h"

#include "platform/foundation/PercentCoding.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ostrel::test {

namespace {

// Everything after this prefix is the path under which answers are set and requests are recorded.
const std::string kPrefix = "/sdkapicoupon2/";
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Turns three bytes into four characters. Bytes missing at the end count as 0 and their characters
// become "=": "A" is 65, which gives 16 and 16, so "QQ==".
std::string base64Encode(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned a = static_cast<unsigned char>(bytes[i]);
        unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += kBase64[a >> 2];
        out += kBase64[((a & 3) << 4) | (b >> 4)];
        out += i + 1 < bytes.size() ? kBase64[((b & 15) << 2) | (c >> 6)] : '=';
        out += i + 2 < bytes.size() ? kBase64[c & 63] : '=';
    }
    return out;
}

// Lenient on the way in: line breaks are skipped, as a server reading requests does.
std::optional<std::string> base64Decode(const std::string& text)
{
    std::string out;
    // Holds the bits read so far; the lowest `bits` of them have not been written yet. For "QQ==",
    // two times 16 gives 1040 with 12 bits, 1040 >> 4 is 65, "A", and the 4 bits left over are
    // dropped at the "=".
    unsigned buffer = 0;
    int bits = 0;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n')
            continue;
        if (ch == '=')
            break;
        // strchr also finds the terminating zero of the table, so a zero byte in the text has to
        // be refused separately.
        const char* at = std::strchr(kBase64, ch);
        if (!at || ch == '\0')
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string percentDecode(const std::string& text)
{
    return platform::percentDecodeLenient(text, true);
}

// Keeps the order and any repeated names, which a map would lose. The text is split before it is
// decoded, so an escaped & or = stays inside its value. "a=1&b" gives a with "1" and b with an
// empty value.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        std::string field = body.substr(start, end - start);
        auto equals = field.find('=');
        fields.emplace_back(percentDecode(field.substr(0, equals)),
                            equals == std::string::npos ? std::string() : percentDecode(field.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

// The server's own exact arithmetic: decimal texts as integers in units of 1/10000.
std::optional<long long> scaled(const std::optional<std::string>& text)
{
    // Missing, empty, signed or otherwise non-decimal texts give no value. "9.5" gives whole 9 and
    // fraction 5, padded to 5000, so 95000.
    if (!text || text->empty())
        return std::nullopt;
    long long whole = 0, fraction = 0;
    int digits = 0;
    bool point = false;
    for (char c : *text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point) {
                // A fifth decimal would not fit the unit, so the text is refused rather than
                // rounded.
                if (++digits > 4)
                    return std::nullopt;
                fraction = fraction * 10 + (c - '0');
            } else if ((whole = whole * 10 + (c - '0')) > 1000000000LL) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    // Brings the fraction to four digits, so "0.9" and "0.90" both end as 9000 and compare equal.
    for (; digits < 4; ++digits)
        fraction *= 10;
    return whole * 10000 + fraction;
}

// Rounds up, for values from 0 and a positive divisor: 9499 by 100 gives 95, and 9500 by 100 gives
// 95 too.
long long ceilDiv(long long value, long long by)
{
    return (value + by - 1) / by;
}

} // namespace

// Switches price checking on; until this is called, checkPrice has no opinion on any request.
void FakeChannelServer::pricePayOrder(OrderPricing pricing)
{
    std::lock_guard lock(m_mutex);
    m_pricing = std::move(pricing);
}

// Has three outcomes: no value when the path is not a payment or no pricing is set, an empty
// string when the price is right, and otherwise the JSON refusal to send. It takes no lock, so the
// caller must hold m_mutex, as handle does.
std::optional<std::string> FakeChannelServer::checkPrice(const Request& record) const
{
    enum class Way { Coins, Balance, External, WxH5 };
    static const std::map<std::string, Way> paths = {
        {"TtbpayBillion/ttbnew", Way::Coins},
        {"TtbpayBillion/djqpay", Way::Balance},
        {"TtbpayBillion/starcoinpay", Way::Balance},
        {"AlipayappBillion/apppay", Way::External},
        {"AlipayappotherBillion/apppay", Way::External},
        {"Wxh5Billion/h5pay", Way::WxH5},
        {"Wxh5otherBillion/h5pay", Way::WxH5},
    };
    auto path = paths.find(record.path);
    if (path == paths.end() || !m_pricing)
        return std::nullopt;
    Way way = path->second;
    const OrderPricing& pricing = *m_pricing;
    // The refusal has to use the field names of its payment way: code and msg, z and b, or z and
    // c.
    std::string refusal = way == Way::WxH5 ? std::string(R"({"code":-7,"msg":")") + kPriceRefusal + "\"}"
        : way == Way::External             ? std::string(R"({"z":-7,"b":")") + kPriceRefusal + "\"}"
                                           : std::string(R"({"z":-7,"c":")") + kPriceRefusal + "\"}";
    auto order = scaled(pricing.money);
    long long coupon = 0;
    // A request without a coupon is priced without one, but a coupon id the pricing does not know
    // is refused.
    if (auto cid = record.field("cid")) {
        auto found = pricing.coupons.find(*cid);
        if (found == pricing.coupons.end())
            return refusal;
        auto amount = scaled(found->second);
        if (!amount)
            return refusal;
        coupon = *amount;
    }
    // The field sb chooses which discount applies. The rate sent in xx must equal it by value, not
    // by spelling, since both are scaled first.
    auto rate = scaled(record.field("sb") == "1" ? pricing.billionDiscount : pricing.discount);
    if (!order || !rate || scaled(record.field("xx")) != rate)
        return refusal;
    // A coupon worth more than the order brings the price to zero, not below. Price and rate are
    // both in 1/10000, so dividing their product by 1000000 leaves cents: 99.99 at 0.95 is 999900
    // * 9500 / 1000000, which is 9499.
    long long after = std::max(0LL, *order - coupon);
    // Rounded down to the cent, as the price display does.
    long long dueCents = after * *rate / 1000000;
    // A missing or malformed amount gives no value, which equals no number, so it ends in a
    // refusal.
    auto money = scaled(record.field("p"));
    auto realMoney = scaled(record.field("b"));
    bool matches = false;
    switch (way) {
    case Way::Coins:
        // Ten coins to the unit, rounded up to whole coins. An order of 99.99 must send p = 1000,
        // and 9499 cents due must send b = 950. The factor 10000 brings the coin counts back to
        // the scale of the parsed fields.
        matches = money == ceilDiv(*order, 1000) * 10000 && realMoney == ceilDiv(dueCents, 10) * 10000;
        break;
    case Way::Balance:
        // The amount due is rounded up to whole units: 9499 cents must be sent as 95.
        matches = money == order && realMoney == ceilDiv(dueCents, 100) * 10000;
        break;
    case Way::External:
    case Way::WxH5:
        // The exact cents are expected here: 9499 * 100 is 949900, the scaled form of 94.99.
        matches = money == order && realMoney == dueCents * 100;
        break;
    }
    return matches ? std::string() : refusal;
}

// Names come in the order they were sent, repeats included, so a test can check both.
std::vector<std::string> FakeChannelServer::Request::keys() const
{
    std::vector<std::string> names;
    for (const auto& [key, value] : fields)
        names.push_back(key);
    return names;
}

// Gives the first value when a name is repeated. No value means the field was not sent, which is
// not the same as sent but empty.
std::optional<std::string> FakeChannelServer::Request::field(const std::string& key) const
{
    for (const auto& [name, value] : fields) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

// The alphabet must not be empty, because encode and decode take positions modulo its length. The
// handlers keep a pointer to this object, so it has to stay where it is while the server runs.
FakeChannelServer::FakeChannelServer(std::u16string alphabet)
    : m_alphabet(std::move(alphabet))
    , m_server(HttpTestServer::Tls::TestCa)
{
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    // One request per connection: a kept-alive connection would hold the server's shutdown
    // for its whole idle time.
    m_server.server().set_keep_alive_max_count(1);
    // POST bodies are read here: the library itself answers 413 to a form body past 8 KiB, and
    // a long comment is far more than that once percent-encoded.
    m_server.server().Post(kPrefix + "(.*)",
                           [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
                               // The request is const, so the body is collected in a copy. The
                               // copied match still points into the path of the original request,
                               // which lives until this handler returns.
                               httplib::Request whole = request;
                               whole.body.clear();
                               const bool read = reader([&whole](const char* data, std::size_t length) {
                                   whole.body.append(data, length);
                                   return true;
                               });
                               // A body that breaks off is answered here and never reaches handle,
                               // so it does not show up among the recorded requests.
                               if (!read) {
                                   response.status = 400;
                                   return;
                               }
                               handle(whole, response);
                           });
    m_server.server().Get(kPrefix + "(.*)", handler);
}

std::string FakeChannelServer::baseUrl() const
{
    return m_server.url(kPrefix);
}

std::vector<std::uint8_t> FakeChannelServer::gzip(const std::string& text)
{
    z_stream stream {};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that a single deflate call with Z_FINISH can write everything;
    // the vector is cut to the real length afterwards.
    std::vector<std::uint8_t> out(deflateBound(&stream, text.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::optional<std::string> FakeChannelServer::gunzip(const std::vector<std::uint8_t>& bytes)
{
    z_stream stream {};
    // Adding 32 makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    // The loop stops on the first status other than Z_OK. Input that is damaged, empty or cut
    // short never gets to Z_STREAM_END, so partial output is not returned.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Writes each base64 character as its code plus the alphabet unit at the same position, the
// alphabet repeating when it runs out. With the alphabet "ab", "QQ==" gives 81 + 97, 81 + 98, 61 +
// 97 and 61 + 98, so "x178_179_158_159y" before gzip.
std::vector<std::uint8_t> FakeChannelServer::encode(const std::string& json) const
{
    std::string base64 = base64Encode(json);
    std::string framed = "x";
    for (std::size_t i = 0; i < base64.size(); ++i) {
        if (i)
            framed += '_';
        framed += std::to_string(static_cast<unsigned>(base64[i]) + m_alphabet[i % m_alphabet.size()]);
    }
    return gzip(framed + "y");
}

// Undoes encode step by step with the same alphabet. No value is returned when the gzip, the
// frame, a number or the base64 is not as expected.
std::optional<std::string> FakeChannelServer::decode(const std::vector<std::uint8_t>& body) const
{
    auto framed = gunzip(body);
    if (!framed || framed->size() < 2 || framed->front() != 'x' || framed->back() != 'y')
        return std::nullopt;
    std::string base64;
    std::string inner = framed->substr(1, framed->size() - 2);
    std::size_t index = 0;
    // The end is included so that the number after the last "_" is read too. An empty frame "xy"
    // also makes one pass: the number is 0, and taking a non-zero alphabet unit from it gives a
    // negative result, which is refused.
    for (std::size_t start = 0; start <= inner.size();) {
        std::size_t end = inner.find('_', start);
        if (end == std::string::npos)
            end = inner.size();
        long number = std::strtol(inner.substr(start, end - start).c_str(), nullptr, 10);
        long unit = number - static_cast<long>(m_alphabet[index++ % m_alphabet.size()]);
        // Base64 is plain ASCII, so a result outside 0 to 127 means that the numbers were not made
        // with this alphabet.
        if (unit < 0 || unit > 127)
            return std::nullopt;
        base64 += static_cast<char>(unit);
        start = end + 1;
    }
    return base64Decode(base64);
}

// Stays in place for all later requests to the path and replaces the answer set there before, of
// whatever kind.
void FakeChannelServer::answerJson(const std::string& path, const std::string& json)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = Answer {Answer::Kind::Json, json, 200, {}, {}};
}

// Keyed answers are tried in the order they were added and the first match wins, so adding the
// same key and value again does not replace the earlier one.
void FakeChannelServer::answerJsonWhen(const std::string& path, const std::string& key, const std::string& value,
                                       const std::string& json)
{
    std::lock_guard lock(m_mutex);
    m_keyedAnswers[path].push_back({key, value, Answer {Answer::Kind::Json, json, 200, {}, {}}});
}

// Queued answers are used up one per request, in order, and go before the keyed and the lasting
// ones. Once the queue is empty, those apply again.
void FakeChannelServer::queueJson(const std::string& path, const std::string& json)
{
    std::lock_guard lock(m_mutex);
    m_queuedAnswers[path].push_back(Answer {Answer::Kind::Json, json, 200, {}, {}});
}

void FakeChannelServer::answerEmpty(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = Answer {Answer::Kind::Empty, {}, 200, {}, {}};
}

// The body goes out as it is, even to a coded request, as an error page would.
void FakeChannelServer::answerStatus(const std::string& path, int status, const std::string& body)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = Answer {Answer::Kind::Status, body, status, {}, {}};
}

// The bytes are not encoded, so a test can send a damaged or hand-made body.
void FakeChannelServer::answerBytes(const std::string& path, std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = Answer {Answer::Kind::Bytes, {}, 200, std::move(bytes), {}};
}

void FakeChannelServer::answerCut(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = Answer {Answer::Kind::Cut, {}, 200, {}, {}};
}

void FakeChannelServer::answerLate(const std::string& path, const std::string& json, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = Answer {Answer::Kind::Json, json, 200, {}, delay};
}

void FakeChannelServer::answerPaymentPollsByOrder()
{
    std::lock_guard lock(m_mutex);
    m_pollsByOrder = true;
}

// Also switches the polls to answering by order, so this call is enough without
// answerPaymentPollsByOrder. An order stays confirmed from then on.
void FakeChannelServer::confirmPayment(const std::string& orderNumber)
{
    std::lock_guard lock(m_mutex);
    m_pollsByOrder = true;
    m_confirmedOrders.insert(orderNumber);
}

// Returns a copy, since requests may still be coming in on the server's threads.
std::vector<FakeChannelServer::Request> FakeChannelServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::optional<FakeChannelServer::Request> FakeChannelServer::lastRequest(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Searched from the newest backwards.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return std::nullopt;
}

void FakeChannelServer::handle(const httplib::Request& request, httplib::Response& response)
{
    Request record;
    record.path = request.matches[1];
    record.method = request.method;
    record.headers = HttpTestServer::lowerCasedHeaders(request.headers);
    std::string contentType = request.get_header_value("Content-Type");
    // The content type has to match exactly; with a charset added, the body would be read as form
    // fields.
    bool coded = request.method == "POST" && contentType == "text/html";
    record.transport = coded ? "coded" : "form";
    if (coded) {
        auto json = decode(std::vector<std::uint8_t>(request.body.begin(), request.body.end()));
        rapidjson::Document document;
        // When a stage of the decoding fails, the request is still recorded, with decoded left
        // unset and no fields, so a test can see that it arrived.
        if (json && !document.Parse(json->data(), json->size()).HasParseError() && document.IsObject()) {
            record.decoded = true;
            for (const auto& member : document.GetObject()) {
                std::string key(member.name.GetString(), member.name.GetStringLength());
                std::string value;
                if (member.value.IsString()) {
                    value.assign(member.value.GetString(), member.value.GetStringLength());
                    record.types[key] = "string";
                } else {
                    // Values that are not strings are kept as their JSON text: 5 becomes "5" with
                    // type "number", and true becomes "true" with type "other".
                    rapidjson::StringBuffer buffer;
                    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                    member.value.Accept(writer);
                    value = buffer.GetString();
                    record.types[key] = member.value.IsNumber() ? "number" : "other";
                }
                record.fields.emplace_back(key, value);
            }
        }
    } else {
        // A GET carries its fields after the "?" of the target; without one the text is empty and
        // there are no fields.
        std::string form = request.method == "GET"
            ? request.target.substr(request.target.find('?') == std::string::npos ? request.target.size()
                                                                                  : request.target.find('?') + 1)
            : request.body;
        record.fields = formFields(form);
        record.decoded = true;
    }
    Answer answer;
    bool scripted = false;
    {
        // Recording and choosing happen under one lock and before anything is sent, so a test that
        // has received its reply finds the request in the list.
        std::lock_guard lock(m_mutex);
        auto refusal = checkPrice(record);
        if (refusal)
            record.priceAccepted = refusal->empty();
        m_requests.push_back(record);
        // A wrong price goes before any scripted answer. A right one falls through, so the test
        // still has to script the reply to the payment.
        if (refusal && !refusal->empty()) {
            answer = Answer {Answer::Kind::Json, *refusal, 200, {}, {}};
            scripted = true;
        } else if (m_pollsByOrder && record.path == kPaymentPollPath) {
            auto order = record.field("x");
            // A poll without an order number counts as unpaid.
            const bool paid = order && m_confirmedOrders.count(*order);
            answer = Answer {
                Answer::Kind::Json, paid ? R"({"z":1,"b":"支付成功"})" : R"({"z":0,"b":"未支付"})", 200, {}, {}};
            scripted = true;
        } else if (auto queued = m_queuedAnswers.find(record.path);
                   queued != m_queuedAnswers.end() && !queued->second.empty()) {
            answer = std::move(queued->second.front());
            queued->second.pop_front();
            scripted = true;
        } else {
            if (auto keyed = m_keyedAnswers.find(record.path); keyed != m_keyedAnswers.end()) {
                for (const auto& candidate : keyed->second) {
                    // A field that was not sent matches no candidate, not even one with an empty
                    // value.
                    if (record.field(candidate.key) == candidate.value) {
                        answer = candidate.answer;
                        scripted = true;
                        break;
                    }
                }
            }
            // The lasting answer of the path is the fallback, used when no keyed one matched.
            if (auto it = m_answers.find(record.path); !scripted && it != m_answers.end()) {
                answer = it->second;
                scripted = true;
            }
        }
    }
    if (!scripted) {
        response.status = 404;
        return;
    }
    // The lock is released by now, so a late answer holds up neither other requests nor the test
    // itself.
    if (answer.delay.count() > 0)
        std::this_thread::sleep_for(answer.delay);
    switch (answer.kind) {
    case Answer::Kind::Json:
        // The transport decides the encoding here, so a test scripts plain JSON without knowing
        // which one the client will use.
        if (coded) {
            auto body = encode(answer.json);
            response.set_content(std::string(body.begin(), body.end()), "text/html");
        } else {
            response.set_content(answer.json, "application/json");
        }
        break;
    case Answer::Kind::Empty:
        response.set_content("", coded ? "text/html" : "application/json");
        break;
    case Answer::Kind::Status:
        response.status = answer.status;
        response.set_content(answer.json, "text/html");
        break;
    case Answer::Kind::Bytes:
        response.set_content(std::string(answer.bytes.begin(), answer.bytes.end()), "text/html");
        break;
    case Answer::Kind::Cut:
        // A length of 1000 is declared, 10 bytes go out, then the connection closes.
        response.set_content_provider(1000, "text/html", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The second call comes with offset 10, and returning false makes the library give up
            // the response.
            if (offset > 0)
                return false;
            sink.write("x123_4567_", 10);
            return true;
        });
        break;
    }
}

} // namespace ostrel::test
