/*
 * Exercises the codec that turns a JSON dictionary into a request body and a reply back into a
 * Value. On the way out the JSON becomes Base64, each character is added to the alphabet entry at
 * its position modulo 64, and the sums are joined with underscores between "x" and "y" and
 * gzipped; replies take the reverse path. The tests compare with a stored vector, undo the shift
 * by hand, and feed in broken or oversized replies. The alphabet and the size cap come from the
 * shared ChannelSettings, so they must be set before coding starts.
 */
#include "sdk/channel/core/net/DecodeGzipBase64.h"

#include "sdk/channel/core/net/CVGzipUtility.h"
#include "tests/sdk/channel/ChannelFixture.h"
#include "tests/support/FakeChannelServer.h"

#include <zlib.h>

#include <chrono>
#include <ctime>

namespace ostrel::test {
namespace {

using channel::CVGzipUtility;
using channel::DecodeGzipBase64;
using channel::Value;
using Bytes = std::vector<std::uint8_t>;

// Decodes UTF-8 by hand and appends one unit per character, so it holds for code points below
// U+10000. The input must be well formed, since continuation bytes are read without a bounds
// check.
std::u16string utf16Of(const std::string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // Masks off the length bits of the lead byte. For the bytes E4 B8 AD the length is 3, the
        // mask is 0x0F and the start value 4; the loop then gives 0x138 and finally 0x4E2D.
        char32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (std::size_t j = 1; j < length; ++j)
            code = (code << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        out += static_cast<char16_t>(code);
        i += length;
    }
    return out;
}

class DecodeGzipBase64Test : public ChannelTest {
protected:
    // The numbers of the framed text inside a request body.
    static std::vector<int> numbersOf(const Bytes& body)
    {
        auto framed = CVGzipUtility::uncompressZippedData(body, 1 << 20);
        EXPECT_TRUE(framed);
        std::string text(framed->begin(), framed->end());
        EXPECT_EQ(text.front(), 'x');
        EXPECT_EQ(text.back(), 'y');
        std::vector<int> numbers;
        std::string inner = text.substr(1, text.size() - 2);
        for (std::size_t start = 0; start < inner.size();) {
            // For the last number find returns npos, so substr runs to the end of the text and
            // start jumps to the size, which ends the loop. With "65_66", start goes 0, 3, 5.
            auto end = inner.find('_', start);
            numbers.push_back(std::stoi(inner.substr(start, end - start)));
            start = end == std::string::npos ? inner.size() : end + 1;
        }
        return numbers;
    }

    std::size_t jsonErrorLines() const
    {
        // rfind with position 0 can match only at the start of a line, which makes it a prefix
        // test that does not search the rest.
        std::size_t count = 0;
        for (const auto& line : logLines)
            count += line.rfind("JSON序列化失败----", 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(DecodeGzipBase64Test, TheGoldenVectorDecodesAndReEncodes)
{
    std::string source = std::getenv("OSTREL_SOURCE_DIR") ? std::getenv("OSTREL_SOURCE_DIR") : "";
    auto vector = Value::fromJson(readFile(source + "/tests/sdk/channel/core/net/codec_vector.json"));
    ASSERT_TRUE(vector) << "codec_vector.json is missing";
    // Replaces the shared alphabet with the vector's own; the expected texts match only under it.
    // It needs 64 units because positions are taken modulo 64.
    channel::ChannelSettings::shared().alphabet = utf16Of(*(*vector)["alphabet"].string());
    ASSERT_EQ(channel::ChannelSettings::shared().alphabet.size(), 64u);
    // A request breaks its Base64 into lines; a reply carries none.
    std::string request = *(*vector)["request"].string();
    std::string reply = *(*vector)["reply"].string();
    auto expected = Value::fromJson(*(*vector)["json"].string());
    ASSERT_TRUE(expected);

    // The vector stores the framed text uncompressed, so it is gzipped here first.
    Value decoded = DecodeGzipBase64::decodingJSON(settings(), FakeChannelServer::gzip(reply));
    EXPECT_EQ(decoded, *expected);
    EXPECT_EQ(decoded["n"].type(), Value::Type::Integer);

    auto body = DecodeGzipBase64::codingJSON(settings(), *expected);
    ASSERT_TRUE(body);
    // The inflated text is compared, not the gzip bytes, because compressed output may differ
    // between zlib builds while the content is the same.
    auto reframed = CVGzipUtility::uncompressZippedData(*body, 1 << 20);
    ASSERT_TRUE(reframed);
    EXPECT_EQ(std::string(reframed->begin(), reframed->end()), request);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(DecodeGzipBase64Test, AnEmptyDictionaryGivesFourNumbers)
{
    auto body = DecodeGzipBase64::codingJSON(settings(), Value::dictionary());
    ASSERT_TRUE(body);
    auto numbers = numbersOf(*body);
    ASSERT_EQ(numbers.size(), 4u);
    // "{}" is "e30=" in Base64.
    auto alphabet = channel::ChannelSettings::shared().alphabet;
    // The first number, for example, is 101, the code of "e", plus the first alphabet entry.
    const std::string base64 = "e30=";
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(numbers[i], base64[i] + alphabet[i]);
}

TEST_F(DecodeGzipBase64Test, LineBreaksTakePositionsAndTheAlphabetWrapsEvery64)
{
    Value parameters = Value::dictionary();
    // Two hundred letters give roughly 280 Base64 characters, enough for several lines of 64 and
    // for positions beyond 128.
    parameters.set("text", std::string(200, 'q'));
    auto body = DecodeGzipBase64::codingJSON(settings(), parameters);
    ASSERT_TRUE(body);
    auto numbers = numbersOf(*body);
    auto alphabet = channel::ChannelSettings::shared().alphabet;
    ASSERT_GT(numbers.size(), 200u);
    // The first line fills positions 0 to 63, so its CR sits at 64 and uses entry 0 again. The
    // second break comes after 64 + 2 + 64 = 130 positions, and 130 modulo 64 is 2.
    EXPECT_EQ(numbers[64] - alphabet[0], '\r');
    EXPECT_EQ(numbers[65] - alphabet[1], '\n');
    EXPECT_EQ(numbers[130] - alphabet[2], '\r');
    EXPECT_EQ(numbers[131] - alphabet[3], '\n');
    // Undone with the entry of i mod 64, every number gives back a Base64 character or a
    // break; an alphabet index that did not wrap at 64 and 128 would leave other values.
    std::u16string lines;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        lines += static_cast<char16_t>(numbers[i] - alphabet[i % 64]);
    EXPECT_EQ(lines.find_first_not_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
              std::u16string::npos);
    // These four characters are the Base64 of the JSON's first three bytes, an opening brace, a
    // quote and "t".
    EXPECT_EQ(lines.substr(0, 4), u"eyJ0");
    EXPECT_EQ(lines.substr(64, 2), u"\r\n");
    EXPECT_EQ(DecodeGzipBase64::getArray(settings()).size(), 64u);
}

TEST_F(DecodeGzipBase64Test, RepliesInflateFromZlibAsFromGzip)
{
    FakeChannelServer server(channel::ChannelSettings::shared().alphabet);
    auto gzipBody = server.encode(R"({"z":1,"x":"ok"})");
    // Unwraps the gzip body so that the very same framed text can be packed again as a zlib
    // stream.
    auto framed = FakeChannelServer::gunzip(gzipBody);
    ASSERT_TRUE(framed);
    // Starts as the worst-case size; compress2 overwrites it with the real one, which is why the
    // buffer is resized afterwards.
    uLongf length = compressBound(framed->size());
    Bytes zlibBody(length);
    ASSERT_EQ(compress2(zlibBody.data(), &length, reinterpret_cast<const Bytef*>(framed->data()), framed->size(), 6),
              Z_OK);
    zlibBody.resize(length);
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(settings(), gzipBody)["x"].string(), "ok");
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(settings(), zlibBody)["z"].intValue(), 1);
}

TEST_F(DecodeGzipBase64Test, BadRepliesGiveNilAndOnlyReaderErrorsAreLogged)
{
    FakeChannelServer server(channel::ChannelSettings::shared().alphabet);
    Bytes truncated = server.encode("{}");
    // Cuts off the length field that ends a gzip stream. The compressed data itself is still
    // whole, yet the reply must be refused.
    truncated.resize(truncated.size() - 4);
    // A reply whose Base64 carries a line break: shifted by hand around a CR LF.
    auto framedOf = [&](const std::string& base64) {
        std::string framed = "x";
        auto alphabet = channel::ChannelSettings::shared().alphabet;
        for (std::size_t i = 0; i < base64.size(); ++i)
            framed += (i ? "_" : "") + std::to_string(static_cast<int>(base64[i]) + alphabet[i % 64]);
        return framed + "y";
    };
    struct Case {
        const char* name;
        Bytes body;
        bool logged;
    };
    // The flag tells whether the JSON error line is expected. The first four bodies inflate to a
    // framed text and fail later, "bm90IGpzb24=" for instance decoding to "not json". The others
    // are empty, too short to hold a frame, or do not inflate, and give nil without that line.
    const Case cases[] = {
        {"line break", FakeChannelServer::gzip(framedOf("e30=\r\ne30=")), true},
        {"stray character", FakeChannelServer::gzip(framedOf("e3*=")), true},
        {"not JSON", FakeChannelServer::gzip(framedOf("bm90IGpzb24=")), true},
        {"digits past 32 bits", FakeChannelServer::gzip("x99999999999999_1_1_1y"), true},
        {"empty body", {}, false},
        {"empty inflated text", FakeChannelServer::gzip(""), false},
        {"one character", FakeChannelServer::gzip("x"), false},
        {"not gzip", Bytes {'h', 'e', 'l', 'l', 'o'}, false},
        {"truncated gzip", truncated, false},
    };
    for (const auto& c : cases) {
        // Clears the log per case, so that an earlier case's line is not counted again.
        logLines.clear();
        EXPECT_TRUE(DecodeGzipBase64::decodingJSON(settings(), c.body).isNil()) << c.name;
        EXPECT_EQ(jsonErrorLines(), c.logged ? 1u : 0u) << c.name;
    }
}

TEST_F(DecodeGzipBase64Test, ARepliesInflatingPastTheCapIsRefusedEarly)
{
    // About 1 MB of gzip that inflates to hundreds of megabytes.
    z_stream stream {};
    // Window bits of 31 are 15 plus 16, which asks zlib for a gzip wrapper; level 1 keeps building
    // the body quick.
    ASSERT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes zeros(1 << 20, 0);
    // Twice the size at which the loop stops, leaving room for the rest of the output when
    // Z_FINISH has to complete in one call.
    Bytes body(2 << 20);
    stream.next_out = body.data();
    stream.avail_out = static_cast<uInt>(body.size());
    // total_out counts compressed bytes, so the same megabyte of zeros is fed in until about 1 MB
    // of output exists.
    while (stream.total_out < (1u << 20)) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(zeros.size());
        ASSERT_EQ(deflate(&stream, Z_NO_FLUSH), Z_OK);
    }
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    body.resize(stream.total_out);
    deflateEnd(&stream);

    // The thread's CPU time, not the wall clock: a loaded machine must not fail this.
    auto cpuNow = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    auto started = cpuNow();
    EXPECT_TRUE(DecodeGzipBase64::decodingJSON(settings(), body).isNil());
    // Inflates the body a second time to test the cap directly, so the time limit below covers
    // both attempts.
    EXPECT_FALSE(CVGzipUtility::uncompressZippedData(body, channel::ChannelSettings::shared().maxInflatedReply));
    EXPECT_TRUE(logContains("larger than 16777216 bytes"));
    // Stopping at the cap takes a fraction of inflating the whole.
    EXPECT_LT(cpuNow() - started, std::chrono::seconds(5));
}

TEST_F(DecodeGzipBase64Test, GzipOfNothingIsRefusedWithItsLogLine)
{
    EXPECT_FALSE(CVGzipUtility::gzipData(Bytes {}));
    EXPECT_FALSE(CVGzipUtility::gzipData(std::nullopt));
    EXPECT_EQ(
        logLines,
        (std::vector<std::string> {"+[CVGzipUtility gzipData:]: Error: Can't compress an empty or nil NSData object",
                                   "+[CVGzipUtility gzipData:]: Error: Can't compress an empty or nil NSData object"}));
    // Inflating is not the mirror of compressing: empty input gives empty bytes here, and only a
    // missing input gives no result.
    EXPECT_EQ(CVGzipUtility::uncompressZippedData(Bytes {}, 10), Bytes {});
    EXPECT_FALSE(CVGzipUtility::uncompressZippedData(std::nullopt, 10));
    auto roundTrip = CVGzipUtility::uncompressZippedData(*CVGzipUtility::gzipData(Bytes {'a', 'b'}), 10);
    EXPECT_EQ(roundTrip, (Bytes {'a', 'b'}));
}

TEST_F(DecodeGzipBase64Test, ArraysFromTextsAreUtf16CodeUnits)
{
    EXPECT_TRUE(DecodeGzipBase64::getArrayFromStr("").empty());
    // One unit each for "a" and the Chinese character and two for the emoji, a surrogate pair,
    // make four.
    auto units = DecodeGzipBase64::getArrayFromStr("a中\xF0\x9F\x98\x80");
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[1], u"中");
}

TEST_F(DecodeGzipBase64Test, KvdDecodingIsGunzipAndJsonOnly)
{
    EXPECT_EQ(DecodeGzipBase64::kvd_decodingJSON(settings(), FakeChannelServer::gzip(R"({"a":1})"))["a"].intValue(), 1);
    EXPECT_TRUE(DecodeGzipBase64::kvd_decodingJSON(settings(), std::nullopt).isNil());
    // A missing body gives nil silently; only text that fails to parse, as below, adds a log line.
    EXPECT_TRUE(logLines.empty());
    EXPECT_TRUE(DecodeGzipBase64::kvd_decodingJSON(settings(), FakeChannelServer::gzip("not json")).isNil());
    EXPECT_EQ(jsonErrorLines(), 1u);
}

} // namespace
} // namespace ostrel::test
