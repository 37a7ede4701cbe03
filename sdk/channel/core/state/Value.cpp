#include "sdk/channel/core/state/Value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace ostrel::channel {

namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Leading white space, a sign and digits, saturated at [low, high].
std::int64_t leadingInteger(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number so the lowest bound fits.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (!saturated && value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            saturated = true;
        if (!saturated)
            value = value * 10 - digit;
    }
    if (saturated)
        return negative ? low : high;
    if (negative)
        return value < low ? low : value;
    if (value == std::numeric_limits<std::int64_t>::min())
        return high;
    return -value > high ? high : -value;
}

std::int64_t clampedReal(double real, std::int64_t low, std::int64_t high)
{
    if (std::isnan(real))
        return 0;
    if (real <= static_cast<double>(low))
        return low;
    if (real >= static_cast<double>(high))
        return high;
    return static_cast<std::int64_t>(real);
}

std::string shortestReal(double real)
{
    if (std::isnan(real))
        return "nan";
    if (std::isinf(real))
        return real > 0 ? "inf" : "-inf";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, real);
    return std::string(buffer, result.ptr);
}

const Value& nilValue()
{
    static const Value nil;
    return nil;
}

// Replies are small dictionaries; a document nested deeper than this is not one.
constexpr std::size_t kMaxDepth = 256;

// The reading below is the one every stored and received reply has been read with so far,
// down to its quirks, so that a reply reads as the same value it always did: digits are
// gathered into a double and scaled by one or two powers of ten (a long decimal may miss the
// nearest double by its last bit), an integer that fits 64 bits stays an integer, a text is
// taken up to its first NUL byte, leading byte-order-mark bytes are skipped, and the text of
// a string is kept byte for byte (no UTF-8 check).

enum class JsonError {
    Empty,
    RootNotSingular,
    ValueInvalid,
    MissName,
    MissColon,
    MissCommaOrCurlyBracket,
    MissCommaOrSquareBracket,
    BadHex,
    BadSurrogate,
    BadEscape,
    MissQuotationMark,
    NumberTooBig,
    MissFraction,
    MissExponent,
};

const char* messageOf(JsonError error)
{
    switch (error) {
    case JsonError::Empty:
        return "The document is empty.";
    case JsonError::RootNotSingular:
        return "The document root must not be followed by other values.";
    case JsonError::ValueInvalid:
        return "Invalid value.";
    case JsonError::MissName:
        return "Missing a name for object member.";
    case JsonError::MissColon:
        return "Missing a colon after a name of object member.";
    case JsonError::MissCommaOrCurlyBracket:
        return "Missing a comma or '}' after an object member.";
    case JsonError::MissCommaOrSquareBracket:
        return "Missing a comma or ']' after an array element.";
    case JsonError::BadHex:
        return "Incorrect hex digit after \\u escape in string.";
    case JsonError::BadSurrogate:
        return "The surrogate pair in string is invalid.";
    case JsonError::BadEscape:
        return "Invalid escape character in string.";
    case JsonError::MissQuotationMark:
        return "Missing a closing quotation mark in string.";
    case JsonError::NumberTooBig:
        return "Number too big to be stored in double.";
    case JsonError::MissFraction:
        return "Miss fraction part in number.";
    case JsonError::MissExponent:
        return "Miss exponent in number.";
    }
    return "";
}

struct JsonFailure {
    JsonError error;
    std::size_t offset;
};

// 10^n for n in [0, 308], each the double nearest to it.
double powerOfTen(std::int64_t n)
{
    static const auto table = [] {
        std::array<double, 309> powers {};
        for (std::size_t i = 0; i < powers.size(); ++i) {
            const std::string text = "1e" + std::to_string(i);
            std::from_chars(text.data(), text.data() + text.size(), powers[i]);
        }
        return powers;
    }();
    return table[static_cast<std::size_t>(n)];
}

double scaledByPowerOfTen(double significand, std::int64_t exponent)
{
    auto scale = [](double value, std::int64_t power) {
        if (power < -308)
            return 0.0;
        return power >= 0 ? value * powerOfTen(power) : value / powerOfTen(-power);
    };
    if (exponent < -308)
        return scale(scale(significand, -308), exponent + 308);
    return scale(significand, exponent);
}

void appendUtf8(std::string& out, unsigned codepoint)
{
    if (codepoint < 0x80) {
        out += static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        out += static_cast<char>(0xC0 | (codepoint >> 6));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codepoint >> 12));
        out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codepoint >> 18));
        out += static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    }
}

// Reads one JSON text without recursion: open arrays and objects wait on a stack of their own,
// so the depth of the text costs memory, never the call stack.
class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : m_text(text.substr(0, text.find('\0')))
    {
        for (unsigned char mark : {0xEF, 0xBB, 0xBF}) {
            if (m_at < m_text.size() && static_cast<unsigned char>(m_text[m_at]) == mark)
                ++m_at;
        }
    }

    std::optional<Value> read(std::string* error);

private:
    // Where the text stands, which says what may come next and what is missing when it does not.
    enum class State {
        Start,
        Finish,
        ObjectInitial,
        MemberKey,
        KeyValueDelimiter,
        MemberValue,
        MemberDelimiter,
        ArrayInitial,
        Element,
        ElementDelimiter,
    };
    // An array or object still open: its entries so far, and the key of the value to come.
    struct Open {
        bool isArray = false;
        Value::Array items;
        Value dictionary;
        std::string key;
    };

    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
    int takeDigit() { return m_text[m_at++] - '0'; }
    bool consume(char expected)
    {
        if (peek() != expected)
            return false;
        ++m_at;
        return true;
    }
    void skipWhiteSpace()
    {
        while (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')
            ++m_at;
    }
    JsonFailure failure(JsonError error) const { return {error, m_at}; }
    static JsonError missingIn(State state);

    std::variant<Value, JsonFailure> literal(const char* word, Value value);
    std::variant<std::string, JsonFailure> string();
    std::variant<unsigned, JsonFailure> hex4(std::size_t escapeOffset);
    std::variant<Value, JsonFailure> number();
    std::variant<Value, JsonFailure> scalar();
    // Places a finished value in the open container (or as the root) and says what follows.
    State place(Value value);
    // Ends the innermost open array or object and places it.
    State close();

    std::string_view m_text;
    std::size_t m_at = 0;
    std::vector<Open> m_open;
    bool m_tooDeep = false;
    std::optional<Value> m_root;
};

JsonError JsonReader::missingIn(State state)
{
    switch (state) {
    case State::Start:
        return JsonError::Empty;
    case State::Finish:
        return JsonError::RootNotSingular;
    case State::ObjectInitial:
    case State::MemberDelimiter:
        return JsonError::MissName;
    case State::MemberKey:
        return JsonError::MissColon;
    case State::MemberValue:
        return JsonError::MissCommaOrCurlyBracket;
    case State::Element:
        return JsonError::MissCommaOrSquareBracket;
    case State::KeyValueDelimiter:
    case State::ArrayInitial:
    case State::ElementDelimiter:
        break;
    }
    return JsonError::ValueInvalid;
}

std::variant<Value, JsonFailure> JsonReader::literal(const char* word, Value value)
{
    ++m_at;
    for (const char* rest = word + 1; *rest; ++rest) {
        if (!consume(*rest))
            return failure(JsonError::ValueInvalid);
    }
    return value;
}

std::variant<unsigned, JsonFailure> JsonReader::hex4(std::size_t escapeOffset)
{
    unsigned codepoint = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = peek();
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return JsonFailure {JsonError::BadHex, escapeOffset};
        codepoint = codepoint << 4 | digit;
        ++m_at;
    }
    return codepoint;
}

std::variant<std::string, JsonFailure> JsonReader::string()
{
    ++m_at;
    std::string text;
    for (;;) {
        const char c = peek();
        if (c == '"') {
            ++m_at;
            return text;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return failure(c == '\0' ? JsonError::MissQuotationMark : JsonError::BadEscape);
        if (c != '\\') {
            text += c;
            ++m_at;
            continue;
        }
        const std::size_t escapeOffset = m_at++;
        static constexpr std::string_view kEscaped = "\"\\/bfnrt";
        static constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
        if (const std::size_t which = kEscaped.find(peek()); peek() != '\0' && which != std::string_view::npos) {
            text += kMeaning[which];
            ++m_at;
            continue;
        }
        if (!consume('u'))
            return JsonFailure {JsonError::BadEscape, escapeOffset};
        auto high = hex4(escapeOffset);
        if (auto* failed = std::get_if<JsonFailure>(&high))
            return *failed;
        unsigned codepoint = std::get<unsigned>(high);
        if (codepoint >= 0xD800 && codepoint <= 0xDBFF) {
            if (!consume('\\') || !consume('u'))
                return JsonFailure {JsonError::BadSurrogate, escapeOffset};
            auto low = hex4(escapeOffset);
            if (auto* failed = std::get_if<JsonFailure>(&low))
                return *failed;
            const unsigned second = std::get<unsigned>(low);
            if (second < 0xDC00 || second > 0xDFFF)
                return JsonFailure {JsonError::BadSurrogate, escapeOffset};
            codepoint = (((codepoint - 0xD800) << 10) | (second - 0xDC00)) + 0x10000;
        }
        appendUtf8(text, codepoint);
    }
}

std::variant<Value, JsonFailure> JsonReader::number()
{
    const std::size_t start = m_at;
    const bool minus = consume('-');
    // The integer part goes into 32 bits, then 64 bits, then a double, as it grows.
    std::uint32_t small = 0;
    std::uint64_t large = 0;
    bool uses64 = false;
    bool usesDouble = false;
    double real = 0;
    int significantDigits = 0;
    if (peek() == '0') {
        ++m_at;
    } else if (peek() >= '1' && peek() <= '9') {
        small = static_cast<std::uint32_t>(takeDigit());
        const std::uint32_t limit = minus ? 214748364 : 429496729;
        const char lastDigit = minus ? '8' : '5';
        while (isDigit()) {
            if (small >= limit && (small != limit || peek() > lastDigit)) {
                large = small;
                uses64 = true;
                break;
            }
            small = small * 10 + static_cast<std::uint32_t>(takeDigit());
            ++significantDigits;
        }
    } else {
        return failure(JsonError::ValueInvalid);
    }
    if (uses64) {
        const std::uint64_t limit = minus ? 0x0CCCCCCCCCCCCCCCull : 0x1999999999999999ull;
        const char lastDigit = minus ? '8' : '5';
        while (isDigit()) {
            if (large >= limit && (large != limit || peek() > lastDigit)) {
                real = static_cast<double>(large);
                usesDouble = true;
                break;
            }
            large = large * 10 + static_cast<std::uint64_t>(takeDigit());
            ++significantDigits;
        }
    }
    if (usesDouble) {
        while (isDigit()) {
            if (real >= 1.7976931348623157e307)
                return JsonFailure {JsonError::NumberTooBig, start};
            real = real * 10 + takeDigit();
        }
    }
    std::int64_t fractionExponent = 0;
    if (consume('.')) {
        if (!isDigit())
            return failure(JsonError::MissFraction);
        if (!usesDouble) {
            if (!uses64)
                large = small;
            // Exact while the digits fit a double's 53 bits.
            while (isDigit() && large <= 0x1FFFFFFFFFFFFFull) {
                large = large * 10 + static_cast<std::uint64_t>(takeDigit());
                --fractionExponent;
                if (large != 0)
                    ++significantDigits;
            }
            real = static_cast<double>(large);
            usesDouble = true;
        }
        while (isDigit()) {
            if (significantDigits >= 17) {
                ++m_at;
                continue;
            }
            real = real * 10.0 + takeDigit();
            --fractionExponent;
            if (real > 0.0)
                ++significantDigits;
        }
    }
    std::int64_t exponent = 0;
    if (consume('e') || consume('E')) {
        if (!usesDouble) {
            real = uses64 ? static_cast<double>(large) : static_cast<double>(small);
            usesDouble = true;
        }
        const bool negative = !consume('+') && consume('-');
        if (!isDigit())
            return failure(JsonError::MissExponent);
        exponent = takeDigit();
        const std::int64_t most = 308 - fractionExponent;
        while (isDigit()) {
            exponent = exponent * 10 + takeDigit();
            if (negative && exponent >= 214748364) {
                while (isDigit())
                    ++m_at;
            } else if (!negative && exponent > most) {
                return JsonFailure {JsonError::NumberTooBig, start};
            }
        }
        if (negative)
            exponent = -exponent;
    }
    if (usesDouble) {
        const double magnitude = scaledByPowerOfTen(real, exponent + fractionExponent);
        return Value(minus ? -magnitude : magnitude);
    }
    if (uses64) {
        if (minus)
            return Value(static_cast<std::int64_t>(~large + 1));
        if (large > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Value(static_cast<double>(large));
        return Value(static_cast<std::int64_t>(large));
    }
    if (minus)
        return Value(std::int64_t {static_cast<std::int32_t>(~small + 1)});
    return Value(std::int64_t {small});
}

std::variant<Value, JsonFailure> JsonReader::scalar()
{
    switch (peek()) {
    case 'n':
        return literal("null", Value::Null {});
    case 't':
        return literal("true", true);
    case 'f':
        return literal("false", false);
    case '"': {
        auto text = string();
        if (auto* failed = std::get_if<JsonFailure>(&text))
            return *failed;
        return Value(std::move(std::get<std::string>(text)));
    }
    default:
        return number();
    }
}

JsonReader::State JsonReader::place(Value value)
{
    if (m_open.empty()) {
        m_root = std::move(value);
        return State::Finish;
    }
    Open& parent = m_open.back();
    if (parent.isArray) {
        parent.items.push_back(std::move(value));
        return State::Element;
    }
    // A key given twice keeps its first place and its last value.
    parent.dictionary.set(parent.key, std::move(value));
    return State::MemberValue;
}

JsonReader::State JsonReader::close()
{
    Open open = std::move(m_open.back());
    m_open.pop_back();
    return place(open.isArray ? Value(std::move(open.items)) : std::move(open.dictionary));
}

std::optional<Value> JsonReader::read(std::string* error)
{
    State state = State::Start;
    std::optional<JsonFailure> failed;
    skipWhiteSpace();
    while (!failed && peek() != '\0') {
        const char c = peek();
        switch (state) {
        case State::Start:
        case State::KeyValueDelimiter:
        case State::ArrayInitial:
        case State::ElementDelimiter:
            if (c == ']' && state == State::ArrayInitial) {
                ++m_at;
                state = close();
            } else if (c == '[' || c == '{') {
                m_tooDeep = m_tooDeep || m_open.size() > kMaxDepth;
                ++m_at;
                m_open.push_back({c == '[', {}, Value::dictionary(), {}});
                state = c == '[' ? State::ArrayInitial : State::ObjectInitial;
            } else if (c == ']' || c == '}' || c == ',' || c == ':') {
                failed = failure(missingIn(state));
            } else {
                m_tooDeep = m_tooDeep || m_open.size() > kMaxDepth;
                auto value = scalar();
                if (auto* valueFailed = std::get_if<JsonFailure>(&value))
                    failed = *valueFailed;
                else
                    state = place(std::move(std::get<Value>(value)));
            }
            break;
        case State::ObjectInitial:
        case State::MemberDelimiter:
            if (c == '"') {
                auto key = string();
                if (auto* keyFailed = std::get_if<JsonFailure>(&key))
                    failed = *keyFailed;
                else
                    m_open.back().key = std::move(std::get<std::string>(key));
                state = State::MemberKey;
                break;
            }
            if (c != '}' || state == State::MemberDelimiter) {
                failed = failure(missingIn(state));
                break;
            }
            [[fallthrough]];
        case State::MemberValue:
        case State::Element:
            if (c == ',') {
                ++m_at;
                state = state == State::Element ? State::ElementDelimiter : State::MemberDelimiter;
            } else if (c == (state == State::Element ? ']' : '}')) {
                ++m_at;
                state = close();
            } else {
                failed = failure(missingIn(state));
            }
            break;
        case State::MemberKey:
            if (consume(':'))
                state = State::KeyValueDelimiter;
            else
                failed = failure(missingIn(state));
            break;
        case State::Finish:
            failed = failure(missingIn(state));
            break;
        }
        if (!failed)
            skipWhiteSpace();
    }
    if (!failed && state != State::Finish)
        failed = failure(missingIn(state));
    if (failed) {
        if (error)
            *error = std::string(messageOf(failed->error)) + " at offset " + std::to_string(failed->offset);
        return std::nullopt;
    }
    if (m_tooDeep) {
        if (error)
            *error = "nested too deeply";
        return std::nullopt;
    }
    return std::move(m_root);
}

// A real as JSON: the shortest digits that read back as the same double, laid out as
// 1234.0, 12.34, 0.001234, 1e30 or 1.234e33 by the decimal exponent.
void appendReal(std::string& out, double real)
{
    if (real == 0) {
        out += std::signbit(real) ? "-0.0" : "0.0";
        return;
    }
    if (real < 0) {
        out += '-';
        real = -real;
    }
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits(1, text[0]);
    if (e > 1)
        digits.append(text.substr(2, e - 2));
    int exponent = 0;
    const std::string_view power = text.substr(e + 1);
    std::from_chars(power.data() + (power[0] == '+' ? 1 : 0), power.data() + power.size(), exponent);
    const int length = static_cast<int>(digits.size());
    const int k = exponent - (length - 1);
    const int kk = exponent + 1;
    if (k >= 0 && kk <= 21) {
        out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
    } else if (kk > 0 && kk <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -6 && kk <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1)
            out += "." + digits.substr(1);
        out += "e" + std::to_string(kk - 1);
    }
}

void appendString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// False when the value holds a real that is no finite number, which JSON cannot carry.
bool appendJson(std::string& out, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Nil:
    case Value::Type::Null:
        out += "null";
        return true;
    case Value::Type::Boolean:
        out += value.boolValue() ? "true" : "false";
        return true;
    case Value::Type::Integer:
        out += std::to_string(value.integerValue());
        return true;
    case Value::Type::Real:
        if (!std::isfinite(value.doubleValue()))
            return false;
        appendReal(out, value.doubleValue());
        return true;
    case Value::Type::String:
        appendString(out, *value.string());
        return true;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : *value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            if (!appendJson(out, item))
                return false;
        }
        out += ']';
        return true;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : *value.asDictionary()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            if (!appendJson(out, item))
                return false;
        }
        out += '}';
        return true;
    }
    }
    return false;
}
} // namespace

Value::Value(const std::optional<std::string>& text)
{
    if (text)
        m_value = *text;
}

std::optional<std::string> Value::string() const
{
    if (const auto* text = std::get_if<std::string>(&m_value))
        return *text;
    return std::nullopt;
}

std::int64_t Value::integerValue() const
{
    constexpr auto low = std::numeric_limits<std::int64_t>::min();
    constexpr auto high = std::numeric_limits<std::int64_t>::max();
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_value) ? 1 : 0;
    case Type::Integer:
        return std::get<std::int64_t>(m_value);
    case Type::Real:
        return clampedReal(std::get<double>(m_value), low, high);
    case Type::String:
        return leadingInteger(std::get<std::string>(m_value), low, high);
    default:
        return 0;
    }
}

std::int32_t Value::intValue() const
{
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    switch (type()) {
    case Type::Integer: {
        // A number keeps its low 32 bits, as a C conversion does.
        auto bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::get<std::int64_t>(m_value)));
        return static_cast<std::int32_t>(bits);
    }
    case Type::Real:
        return static_cast<std::int32_t>(clampedReal(std::get<double>(m_value), low, high));
    case Type::String:
        return static_cast<std::int32_t>(leadingInteger(std::get<std::string>(m_value), low, high));
    default:
        return static_cast<std::int32_t>(integerValue());
    }
}

double Value::doubleValue() const
{
    switch (type()) {
    case Type::Real:
        return std::get<double>(m_value);
    case Type::String: {
        const std::string& text = std::get<std::string>(m_value);
        std::size_t i = 0;
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
        if (i < text.size() && text[i] == '+')
            ++i;
        double real = 0;
        std::from_chars(text.data() + i, text.data() + text.size(), real);
        return real;
    }
    default:
        return static_cast<double>(integerValue());
    }
}

bool Value::boolValue() const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_value);
    case Type::Integer:
        return std::get<std::int64_t>(m_value) != 0;
    case Type::Real:
        return std::get<double>(m_value) != 0;
    case Type::String:
        return boolValueOf(std::get<std::string>(m_value));
    default:
        return false;
    }
}

std::string Value::description() const
{
    switch (type()) {
    case Type::Nil:
        return "(null)";
    case Type::Null:
        return "<null>";
    case Type::Boolean:
        return std::get<bool>(m_value) ? "1" : "0";
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(m_value));
    case Type::Real:
        return shortestReal(std::get<double>(m_value));
    case Type::String:
        return std::get<std::string>(m_value);
    case Type::Array:
    case Type::Dictionary:
        return toJson().value_or("");
    }
    return {};
}

const Value& Value::operator[](std::string_view key) const
{
    if (const auto* dictionary = asDictionary()) {
        for (const auto& [name, value] : *dictionary) {
            if (name == key)
                return value;
        }
    }
    return nilValue();
}

void Value::set(std::string_view key, Value value)
{
    if (isNil())
        m_value = Dictionary {};
    auto* dictionary = std::get_if<Dictionary>(&m_value);
    if (!dictionary)
        return;
    for (auto it = dictionary->begin(); it != dictionary->end(); ++it) {
        if (it->first == key) {
            if (value.isNil())
                dictionary->erase(it);
            else
                it->second = std::move(value);
            return;
        }
    }
    if (!value.isNil())
        dictionary->emplace_back(std::string(key), std::move(value));
}

std::size_t Value::size() const
{
    if (const auto* dictionary = asDictionary())
        return dictionary->size();
    if (const auto* array = asArray())
        return array->size();
    return 0;
}

std::optional<std::string> Value::toJson() const
{
    if (isNil())
        return std::nullopt;
    std::string json;
    if (!appendJson(json, *this))
        return std::nullopt;
    return json;
}

std::optional<Value> Value::fromJson(std::string_view text, std::string* error)
{
    return JsonReader(text).read(error);
}

std::int32_t intValueOf(std::string_view text)
{
    return Value(text).intValue();
}

std::int64_t integerValueOf(std::string_view text)
{
    return Value(text).integerValue();
}

bool boolValueOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        // A four-byte sequence is a character beyond the basic plane: two units.
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string describe(const std::optional<std::string>& text)
{
    return text ? *text : std::string("(null)");
}

std::optional<std::string> optionalText(const Value& value)
{
    if (value.isNil() || value.type() == Value::Type::Null)
        return std::nullopt;
    if (auto text = value.string())
        return text;
    return value.description();
}

std::string descriptionOrEmpty(const Value& value)
{
    return value.isNil() ? std::string() : value.description();
}

std::string textOf(const Value& value)
{
    return value.isString() || value.isNumber() ? value.description() : std::string();
}

} // namespace ostrel::channel
