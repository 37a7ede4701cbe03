// Text with NUL bytes and broken UTF-8 in it, met through ostrel-player as a game meets it: an
// answer read as text, a file read as text and a socket's text message keep every character a
// browser's decoder gives for their bytes, NULs included, and nothing after a NUL is lost.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// The 12 bytes of the answer with a NUL at index 3.
const std::string kNulAnswer("abc\0def-ghij", 12);
// A NUL, an e with acute, a byte no UTF-8 text holds and a sequence cut off by the end.
const std::string kBrokenAnswer("\0\xC3\xA9\xFF\xE2\x82", 6);

// The UTF-16 units of `bytes` as the Encoding Standard's UTF-8 decoder gives them, written from
// its algorithm here so that the player is held to a browser, not to its own decoder: each
// byte that cannot go on a sequence ends it as one U+FFFD and is read again, and a sequence
// cut off by the end is one U+FFFD.
std::u16string browserDecode(const std::string& bytes)
{
    std::u16string units;
    auto push = [&units](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    };
    char32_t point = 0;
    int needed = 0, seen = 0;
    unsigned lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            ++i;
            if (b <= 0x7F) {
                push(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                point = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
                point = b & 0xF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                point = b & 0x7;
            } else {
                push(0xFFFD);
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The byte is read again as the start of what follows.
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            push(0xFFFD);
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        point = point << 6 | (b & 0x3F);
        if (++seen == needed) {
            push(point);
            needed = seen = 0;
        }
    }
    if (needed)
        push(0xFFFD);
    return units;
}

// What the page's digest() gives for a text: its length and a hash of its units.
std::string digestOf(const std::u16string& units)
{
    std::uint32_t hash = 0;
    for (char16_t unit : units)
        hash = hash * 31 + unit;
    return std::to_string(units.size()) + ":" + std::to_string(hash);
}

constexpr const char* kDigestScript =
    "function digest(text) {"
    " var hash = 0; for (var i = 0; i < text.length; ++i) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0;"
    " return text.length + ':' + hash; }\n"
    "function codes(text) {"
    " var all = []; for (var i = 0; i < text.length; ++i) all.push(text.charCodeAt(i)); return all.join(','); }\n";

class PlayerTextAnswerTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        std::mt19937 random(122);
        m_randomAnswer.resize(64 * 1024);
        for (char& c : m_randomAnswer)
            c = static_cast<char>(random() & 0xFF);
        // Not a byte-order mark, which would make the text UTF-16.
        m_randomAnswer[0] = 'r';
        using Answers = std::vector<std::pair<std::string, std::string>>;
        for (const auto& [path, answer] :
             Answers {{"/nul.txt", kNulAnswer}, {"/broken.txt", kBrokenAnswer}, {"/random.txt", m_randomAnswer}}) {
            auto answerWith = [body = answer](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "text/plain");
            };
            m_server.server().Get(path, answerWith);
            m_server.server().Post(path, answerWith);
        }
        // A text in a charset of its own, decoded from it.
        m_server.server().Get("/latin1.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("caf\xE9\0x", 6), "text/plain; charset=ISO-8859-1");
        });
    }
    std::string m_randomAnswer;
};

// Each answer read as text, by every way a page reads one: asynchronous and synchronous GETs
// (read from the file the answer was kept in) and a POST (handed over from memory).
TEST_F(PlayerTextAnswerTest, AnAnswerReadAsTextKeepsEveryCharacter)
{
    servePage("/index.html", playingPage(std::string(kDigestScript) + R"(
var lines = [], reads = [];
['/nul.txt', '/broken.txt', '/latin1.txt', '/random.txt'].forEach(function (path) {
  reads.push(['GET', path, true], ['GET', path, false]);
  if (path !== '/latin1.txt') reads.push(['POST', path, true]); });
function describe(path, text) {
  if (path === '/nul.txt') return text.length + ' nul at ' + text.indexOf('\u0000') + ' ' + JSON.stringify(text);
  if (path === '/broken.txt' || path === '/latin1.txt') return codes(text);
  return digest(text);
}
function next(step) {
  if (step === reads.length) return report(lines.join('\n'));
  var method = reads[step][0], path = reads[step][1], async = reads[step][2];
  var request = new XMLHttpRequest(), name = method + (async ? '' : ' sync') + ' ' + path + ' ';
  request.open(method, path + '?' + step, async);
  request.onload = function () { lines.push(name + describe(path, request.responseText)); if (async) next(step + 1); };
  request.onerror = function () { lines.push(name + 'error'); if (async) next(step + 1); };
  request.send(method === 'POST' ? 'body' : undefined);
  if (!async) next(step + 1);
}
next(0);
)"));
    ProgramRun run = playPage("/index.html", "");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string nul = "12 nul at 3 \"abc\\u0000def-ghij\"";
    const std::string broken = "0,233,65533,65533";
    const std::string random = digestOf(browserDecode(m_randomAnswer));
    std::string expected;
    using Lines = std::vector<std::pair<std::string, std::string>>;
    for (const auto& [path, text] : Lines {{"/nul.txt", nul},
                                           {"/broken.txt", broken},
                                           {"/latin1.txt", "99,97,102,233,0,120"},
                                           {"/random.txt", random}}) {
        for (const char* way : {"GET ", "GET sync ", "POST "}) {
            // An answer handed over from memory is not decoded from its charset yet.
            if (path != "/latin1.txt" || way != std::string("POST "))
                expected += way + path + " " + text + "\n";
        }
    }
    expected.pop_back();
    EXPECT_EQ(report().value_or("(no report)"), expected) << run.output;
}

// A mini-game reads a file as text, gets a text answer and a socket's text message: each keeps
// its NUL and what follows it.
TEST_F(PlayerTextAnswerTest, AMiniGamesFileAnswerAndSocketTextsKeepEveryCharacter)
{
    ostrel::test::WebSocketTestServer sockets;
    ASSERT_TRUE(sockets.running());
    constexpr char kGame[] = R"(
var lines = [], files = wx.getFileSystemManager(), path = 'user://user/nul.txt';
function report() { wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('\n') }); }
files.writeFileSync(path, new Uint8Array([0x61, 0x00, 0x62, 0xC3, 0xA9, 0xFF, 0xE2, 0x82]).buffer);
lines.push('sync ' + codes(files.readFileSync(path, 'utf8')));
files.readFile({ filePath: path, encoding: 'utf8',
  success: function (r) { lines.push('async ' + codes(r.data)); request(); },
  fail: function (r) { lines.push('async fail ' + r.errMsg); request(); } });
function request() {
  wx.request({ url: ORIGIN + '/nul.txt', dataType: 'text',
    success: function (r) { lines.push('request ' + r.data.length + ' ' + r.data.indexOf('\u0000')); socket(); },
    fail: function (r) { lines.push('request fail ' + r.errMsg); socket(); } });
}
function socket() {
  var task = wx.connectSocket({ url: SOCKETS + 'echo' });
  task.onOpen(function () { task.send({ data: 'x\u0000y\u00e9\u0000' }); });
  task.onMessage(function (e) { lines.push('message ' + codes(e.data)); task.close(); });
  task.onError(function () { lines.push('socket error'); report(); });
  task.onClose(function () { report(); });
}
)";
    std::string game = "var ORIGIN = '" + m_server.url("") + "', SOCKETS = '" + sockets.url("/") + "';\n"
        + kDigestScript + kGame;
    std::string package = m_dir + "/game.zip";
    ostrel::test::writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option runtime.mode=1 " + shellQuoted(package),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or("(no report)"),
              "sync 97,0,98,233,65533,65533\n"
              "async 97,0,98,233,65533,65533\n"
              "request 12 3\n"
              "message 120,0,121,233,0")
        << run.output;
}

} // namespace
