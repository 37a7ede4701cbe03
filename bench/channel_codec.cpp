// The operator API's body codec on a 300-byte and a 4 KB parameter dictionary:
// DecodeGzipBase64 encoding a request and decoding a reply of the same
// dictionary, against a bare loop doing the same layers in the same process
// (RapidJSON, a plain Base64 table, the alphabet shift with the decimal
// frame, zlib's deflate and inflate). Prints each size's ratio to the bare
// loop, and plain JSON + gzip beside it as information.

#include <benchmark/benchmark.h>

#include "sdk/channel/core/net/DecodeGzipBase64.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/Value.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using ostrel::channel::DecodeGzipBase64;
using ostrel::channel::Value;
using Bytes = std::vector<std::uint8_t>;

// Used in both directions: base64 indexes it by value, and unbase64 builds its reverse table from
// it.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A request-like dictionary of about the given JSON size: short keys, texts and numbers.
Value dictionaryOf(std::size_t jsonBytes)
{
    Value dictionary = Value::dictionary();
    // The JSON is measured again before each addition, so the loop stops at the first dictionary
    // that reaches the size, overshooting by less than one entry. Every third value is a number:
    // k1 holds a text starting "value-7919" and k2 holds 2026. Nothing is random, so the
    // benchmarks for one size get equal dictionaries.
    for (int i = 0; dictionary.toJson()->size() < jsonBytes; ++i) {
        std::string key = "k" + std::to_string(i);
        if (i % 3 == 2)
            dictionary.set(key, i * 1013);
        else
            dictionary.set(key, "value-" + std::to_string(i * 7919) + "-玩家");
    }
    return dictionary;
}

// Encodes three bytes at a time into four characters. A single left-over byte gives two characters
// and two '=': "A" becomes "QQ==". With lines set, the output is broken into rows of 64
// characters.
std::string base64(const std::string& bytes, bool lines)
{
    std::string out;
    // Room for the characters, for a two-byte break per 48 input bytes (hence the division by 24),
    // and a little for padding.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 24 + 8);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte keeps bytes of 128 and above from being sign-extended into
        // the other bits of the chunk.
        std::uint32_t chunk = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            chunk |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            chunk |= static_cast<std::uint8_t>(bytes[i + 2]);
        // The break is written before the group that would start a new row, so there is none at
        // the end. 48 bytes give one full row and no break, and the 49th brings one.
        if (lines && column == 64) {
            out += "\r\n";
            column = 0;
        }
        out += kBase64[(chunk >> 18) & 63];
        out += kBase64[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
        column += 4;
    }
    return out;
}

// Turns each character into a decimal number, its byte value plus the alphabet entry at its
// position modulo 64, joined by '_' between 'x' and 'y'. With entries 100 and 200, "QQ" (81, 81)
// becomes "x181_281y". Line breaks in the text are shifted and counted like other characters. The
// alphabet must have at least 64 entries.
std::string frame(const std::string& text, const std::u16string& alphabet)
{
    std::string out = "x";
    out.reserve(text.size() * 4 + 2);
    // Large enough: a byte plus a 16-bit unit is at most 255 + 65535 = 65790, five digits.
    char number[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i)
            out += '_';
        auto end = std::to_chars(number, number + sizeof number,
                                 static_cast<int>(static_cast<unsigned char>(text[i])) + alphabet[i % 64])
                       .ptr;
        out.append(number, end);
    }
    out += 'y';
    return out;
}

Bytes deflateGzip(const std::string& text)
{
    z_stream stream {};
    // A window setting of 31 is 15, the largest window, plus 16, which asks zlib for a gzip header
    // and trailer.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    Bytes out(static_cast<std::size_t>(text.size() * 1.01 + 21));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The whole text goes through one Z_FINISH call, so the buffer sized above has to hold the
    // full result. total_out then gives the length to keep.
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string inflateAny(const Bytes& bytes)
{
    z_stream stream {};
    // 47 is 15 plus 32, which makes zlib detect a gzip or zlib header by itself.
    inflateInit2(&stream, 47);
    std::string out(bytes.size() * 8, '\0');
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // The first guess is eight times the input, doubled whenever it is full: 100 bytes start
        // with 800, then 1600. Resizing can move the string, so the output pointer is worked out
        // again on each pass.
        if (stream.total_out == out.size())
            out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        // Any status but Z_OK ends the loop, both the end of the stream and an error. After an
        // error the caller gets what was unpacked so far, and the round-trip check in
        // BM_BareLayers compares the parsed result.
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Reverses frame(), whose output it expects, leaving out the first and last characters. from_chars
// stops at the '_' after a number, and the loop steps over it. With entries 100 and 200,
// "x181_281y" gives back 81 and 81, "QQ".
std::string unframe(const std::string& framed, const std::u16string& alphabet)
{
    std::string text;
    text.reserve(framed.size() / 3);
    const char* cursor = framed.data() + 1;
    const char* end = framed.data() + framed.size() - 1;
    for (std::size_t i = 0; cursor < end; ++i) {
        int number = 0;
        cursor = std::from_chars(cursor, end, number).ptr;
        text += static_cast<char>(number - alphabet[i % 64]);
        if (cursor < end && *cursor == '_')
            ++cursor;
    }
    return text;
}

// Decodes up to the first character outside the alphabet, which may be padding or a line break, so
// the input has to be a single unbroken row. fixtureFor encodes the reply without breaks for that
// reason.
std::string unbase64(const std::string& text)
{
    static const auto table = [] {
        std::array<int, 256> values {};
        values.fill(-1);
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(kBase64[i])] = i;
        return values;
    }();
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = table[static_cast<unsigned char>(c)];
        if (value < 0)
            break;
        // Six bits are added per character and a byte is taken whenever eight are waiting. "QQ"
        // brings 12 bits: the first eight are 65, "A", and the other four are dropped. Old bits
        // run off the top of the unsigned buffer without harm.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

struct Sizes {
    std::size_t jsonBytes;
    const char* name;
};
// jsonBytes is also the key into g_figures, so these sizes must match the Arg values given where
// the benchmarks are registered.
const Sizes kSizes[] = {{300, "300 B"}, {4096, "4 KB"}};

// Best times in nanoseconds. main divides them by 1e3 to print microseconds.
struct Figures {
    double codec = 0;
    double bare = 0;
    double plain = 0;
};
std::map<std::size_t, Figures> g_figures;

struct Fixture {
    Value dictionary;
    rapidjson::Document document;
    Bytes replyBody;
    std::string json;
};

// Prepares one size outside the timed loop. The reply is made with the bare helpers in this file,
// so the codec has to decode a body it did not encode itself, and both sides decode the same
// bytes.
Fixture fixtureFor(std::size_t jsonBytes)
{
    Fixture fixture;
    fixture.dictionary = dictionaryOf(jsonBytes);
    fixture.json = *fixture.dictionary.toJson();
    fixture.document.Parse(fixture.json.data(), fixture.json.size());
    fixture.replyBody = deflateGzip(
        frame(base64(fixture.json, false), ostrel::channel::ChannelSettings::shared().alphabet));
    return fixture;
}

// Returns the fastest single round, which is less affected by interruptions than a mean. Zero
// means no round has been timed yet. Objects local to the round are destroyed before the second
// clock reading, so freeing them is included.
template<typename Round>
double nanosecondsPerRound(benchmark::State& state, Round round)
{
    double best = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        round();
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = best == 0 ? ns : std::min(best, ns);
    }
    return best;
}

void BM_Codec(benchmark::State& state)
{
    std::size_t size = static_cast<std::size_t>(state.range(0));
    Fixture fixture = fixtureFor(size);
    const ostrel::channel::ChannelSettings& settings = ostrel::channel::ChannelSettings::shared();
    g_figures[size].codec = nanosecondsPerRound(state, [&] {
        auto body = DecodeGzipBase64::codingJSON(settings, fixture.dictionary);
        Value reply = DecodeGzipBase64::decodingJSON(settings, fixture.replyBody);
        benchmark::DoNotOptimize(body);
        benchmark::DoNotOptimize(reply);
        // Compares the number of entries, not their values, which keeps the check cheap as it is
        // inside the timed round. A failure marks the benchmark as an error.
        if (!body || reply.size() != fixture.dictionary.size())
            state.SkipWithError("the codec did not round-trip");
    });
}

void BM_BareLayers(benchmark::State& state)
{
    std::size_t size = static_cast<std::size_t>(state.range(0));
    Fixture fixture = fixtureFor(size);
    const std::u16string& alphabet = ostrel::channel::ChannelSettings::shared().alphabet;
    g_figures[size].bare = nanosecondsPerRound(state, [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        fixture.document.Accept(writer);
        // The layers are applied from the inside out: Base64 with line breaks, then the frame,
        // then gzip. The line breaks lengthen the text that is framed and compressed.
        Bytes body = deflateGzip(frame(base64(std::string(buffer.GetString(), buffer.GetSize()), true), alphabet));
        rapidjson::Document reply;
        // Undoes the layers in the opposite order: inflate, unframe, then Base64.
        std::string text = unbase64(unframe(inflateAny(fixture.replyBody), alphabet));
        reply.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(body);
        benchmark::DoNotOptimize(reply);
        if (!reply.IsObject() || reply.MemberCount() != fixture.document.MemberCount())
            state.SkipWithError("the bare loop did not round-trip");
    });
}

// Information only: what the same work costs as plain JSON in gzip.
void BM_PlainJsonGzip(benchmark::State& state)
{
    std::size_t size = static_cast<std::size_t>(state.range(0));
    Fixture fixture = fixtureFor(size);
    // The reply here is the JSON compressed directly, with no Base64 or frame, and is prepared
    // once before timing.
    Bytes plainReply = deflateGzip(fixture.json);
    g_figures[size].plain = nanosecondsPerRound(state, [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        fixture.document.Accept(writer);
        Bytes body = deflateGzip(std::string(buffer.GetString(), buffer.GetSize()));
        rapidjson::Document reply;
        std::string text = inflateAny(plainReply);
        reply.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(body);
        benchmark::DoNotOptimize(reply);
    });
}

} // namespace

// MinTime asks for at least a second of rounds per benchmark, which gives the minimum many chances
// to settle.
BENCHMARK(BM_Codec)->Arg(300)->Arg(4096)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareLayers)->Arg(300)->Arg(4096)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PlainJsonGzip)->Arg(300)->Arg(4096)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nbest round, encode a request + decode a reply (microseconds)\n");
    std::printf("%-8s %12s %12s %8s %18s\n", "size", "codec", "bare loop", "ratio", "plain JSON+gzip");
    for (const Sizes& size : kSizes) {
        const Figures& f = g_figures[size.jsonBytes];
        // A bare time of 0 means that benchmark did not run, for instance because of a filter, and
        // the ratio then prints as 0. A codec time of 30 against 25 prints 1.200.
        std::printf("%-8s %12.2f %12.2f %8.3f %18.2f\n", size.name, f.codec / 1e3, f.bare / 1e3,
                    f.bare > 0 ? f.codec / f.bare : 0.0, f.plain / 1e3);
    }
    std::printf("target: ratio at most 1.5\n");
    return 0;
}
