// A mini-game's sockets in ostrel-player against a loopback server that closes with its own
// code, echoes what it receives and records the close frames it is sent. One socket after
// another: the server sends the game away, the game closes twice through closeSocket, the game
// sends every kind of buffer view, and the game asks for closes a browser refuses.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::WebSocketTestServer;
using ostrel::test::writeStoredZip;

// Each step opens its own socket and starts the next once that socket has closed; the last
// posts the lines to "/report".
constexpr char kSocketGame[] = R"(
var lines = [], gameCloses = 0;
function report() { wx.request({ url: ORIGIN + '/report', method: 'POST', data: lines.join('\n') }); }
function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
    return (b < 16 ? '0' : '') + b.toString(16); }).join('');
}
function answered(name, options) {
  options.success = function (r) { lines.push(name + ' ok ' + r.errMsg); };
  options.fail = function (r) { lines.push(name + ' fail ' + r.errMsg); };
  return options;
}
var steps = [
  function (next) {
    var task = wx.connectSocket({ url: SOCKETS + 'server' });
    task.onOpen(function () { task.send({ data: 'close 4001 bye-reason' }); });
    task.onClose(function (e) { lines.push('server close ' + e.code + ' ' + e.reason); next(); });
  },
  function (next) {
    wx.connectSocket({ url: SOCKETS + 'game' });
    wx.onSocketOpen(function () {
      wx.closeSocket(answered('first', { code: 4000, reason: 'done' }));
      wx.closeSocket(answered('second', { code: 4002, reason: 'again' }));
    });
    wx.onSocketClose(function (e) { ++gameCloses; lines.push('game close ' + e.code + ' ' + e.reason); next(); });
  },
  function (next) {
    var task = wx.connectSocket({ url: SOCKETS + 'send' }), echoes = [];
    task.onOpen(function () {
      var bytes = new Uint8Array([10, 11, 12, 13, 14, 15, 16, 17]);
      task.send(answered('subarray', { data: bytes.subarray(1, 4) }));
      task.send(answered('float32', { data: new Float32Array([1.5, -2]) }));
      task.send(answered('dataview', { data: new DataView(bytes.buffer, 1, 3) }));
      task.send(answered('uint16', { data: new Uint16Array(bytes.buffer, 2, 2) }));
      task.send(answered('buffer', { data: bytes.buffer.slice(6) }));
      task.send(answered('object', { data: { a: 1 } }));
      task.send(answered('number', { data: 42 }));
      // Messages come back in order: the text's echo follows every buffer's.
      task.send({ data: 'end' });
    });
    task.onMessage(function (e) {
      if (typeof e.data !== 'string')
        return echoes.push(hex(e.data));
      lines.push('echoes ' + echoes.join(' '));
      task.close();
    });
    task.onClose(function () { next(); });
  },
  function (next) {
    var task = wx.connectSocket({ url: SOCKETS + 'refused' });
    task.onOpen(function () {
      task.close(answered('code999', { code: 999 }));
      task.close(answered('code1005', { code: 1005 }));
      task.close(answered('code1001', { code: 1001 }));
      task.close(answered('long', { code: 4000, reason: '中'.repeat(42) }));
      lines.push('still ' + task.readyState);
      task.close(answered('fits', { code: 4003, reason: '中'.repeat(41) }));
    });
    task.onClose(function (e) { lines.push('fits close ' + e.code + ' ' + e.reason.length); next(); });
  },
  function () {
    lines.push('game closes ' + gameCloses);
    report();
  }
];
function run(index) { steps[index](function () { run(index + 1); }); }
run(0);
)";

class MiniGameSocketPageTest : public PlayerFixture { };

TEST_F(MiniGameSocketPageTest, CloseCodesAndEveryViewsBytesTravelBothWays)
{
    WebSocketTestServer sockets;
    ASSERT_TRUE(sockets.running());
    std::string game = "var ORIGIN = '" + m_server.url("") + "', SOCKETS = '" + sockets.url("/") + "';\n" + kSocketGame;
    std::string package = m_dir + "/game.zip";
    writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option runtime.mode=1 " + shellQuoted(package),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    std::string fitsReason;
    for (int i = 0; i < 41; ++i)
        fitsReason += "中";
    EXPECT_EQ(report().value_or(""),
              // The server's own code and reason reach the game.
              "server close 4001 bye-reason\n"
              // Both closes answer ok; the first one's code and reason stand, in one close event.
              "first ok closeSocket:ok\n"
              "second ok closeSocket:ok\n"
              "game close 4000 done\n"
              // Every view sends exactly its window on the buffer; a value with no bytes fails.
              "subarray ok sendSocket:ok\n"
              "float32 ok sendSocket:ok\n"
              "dataview ok sendSocket:ok\n"
              "uint16 ok sendSocket:ok\n"
              "buffer ok sendSocket:ok\n"
              "object fail sendSocket:fail data must be a string or an ArrayBuffer\n"
              "number fail sendSocket:fail data must be a string or an ArrayBuffer\n"
              "echoes 0b0c0d 0000c03f000000c0 0b0c0d 0c0d0e0f 1011\n"
              // What a browser's close() throws for fails here, and the socket stays open.
              "code999 fail closeSocket:fail code must be 1000 or between 3000 and 4999, not 999\n"
              "code1005 fail closeSocket:fail code must be 1000 or between 3000 and 4999, not 1005\n"
              "code1001 fail closeSocket:fail code must be 1000 or between 3000 and 4999, not 1001\n"
              "long fail closeSocket:fail reason must be at most 123 bytes of UTF-8\n"
              "still 1\n"
              "fits ok closeSocket:ok\n"
              "fits close 4003 41\n"
              "game closes 1")
        << run.output;
    // The game's codes and reasons went out in the close frames; a close without a code goes
    // as 1000, and a close the server started is not the game's.
    EXPECT_EQ(sockets.closeCodesReceived(), (std::vector<int> {4000, 1000, 4003})) << run.output;
    EXPECT_EQ(sockets.closeReasonsReceived(), (std::vector<std::string> {"done", "", fitsReason})) << run.output;
}

} // namespace
