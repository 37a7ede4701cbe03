// The mini-game file manager over the fs object: the checks before a call, the
// answers and their texts, the synchronous forms and what they throw.

#include "tests/core/fixtures/ZipBuilder.h"
#include "tests/ios/MiniGameFixture.h"

#include <string>

namespace ostrel::test {
namespace {

class MiniGameFilesTest : public MiniGameFixture {
protected:
    void SetUp() override
    {
        MiniGameFixture::SetUp();
        start();
        run("var fsm = wx.getFileSystemManager(); var answers = [];"
            "function rec(extra) { var o = { success: function (r) { answers.push('ok ' + JSON.stringify(r)); },"
            "  fail: function (r) { answers.push('fail ' + r.errMsg); } };"
            "  for (var k in extra) o[k] = extra[k]; return o; }"
            "function thrown(f) { try { f(); return 'none'; } catch (x) { return x.message; } }");
    }

    // The answers of the asynchronous calls made so far, once they have all come, sorted: the
    // workers finish in no fixed order.
    std::string answersAfter(int count)
    {
        EXPECT_TRUE(waitFor("answers.length >= " + std::to_string(count))) << json("answers");
        std::string all = json("answers.sort()");
        run("answers = []");
        return all;
    }
};

TEST_F(MiniGameFilesTest, GameSavesReadsAndStatsThroughTheManager)
{
    EXPECT_EQ(m_harness->countLogLines("minigame: files ok"), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_work + "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_work + "../escape.txt"));
    EXPECT_EQ(text("fsm.readFileSync('user://user/save.json', 'utf8')"), R"({"level":3})");
}

TEST_F(MiniGameFilesTest, FailuresCarryTheCodeTextAndTheirSuffix)
{
    run("fsm.mkdirSync('user://user/d');"
        "fsm.readFile(rec({ filePath: 'user://user/missing.txt' }));"
        "fsm.mkdir(rec({ dirPath: 'user://user/d' }));"
        "fsm.copyFile(rec({ srcPath: 'user://user/none', destPath: 'user://user/to' }));"
        "fsm.rename(rec({ oldPath: 'user://user/d', newPath: 'game.js' }));");
    EXPECT_EQ(answersAfter(4),
              R"(["fail fail file already exists user://user/d",)"
              R"("fail fail no such file or directory user://user/missing.txt",)"
              R"("fail fail no such file or directory user://user/none -> user://user/to",)"
              R"("fail fail permission denied , rename user://user/d -> game.js"])");
    EXPECT_EQ(text("thrown(function () { fsm.mkdirSync('user://user/d'); })"),
              "fail file already exists user://user/d");
    EXPECT_EQ(text("thrown(function () { fsm.accessSync('user://user/nothing'); })"),
              "fail no such file or directory user://user/nothing");
    EXPECT_EQ(text("fsm.accessSync('user://user/d')"), "true");
}

TEST_F(MiniGameFilesTest, ParameterChecksAnswerAtOnce)
{
    m_harness->clearLog();
    run("fsm.access(rec({ path: '' })); fsm.access(undefined); fsm.copyFile(rec({ srcPath: 'a', destPath: 5 }));");
    EXPECT_EQ(json("answers"),
              R"(["fail access:fail parameter error: parameter.path should be String instead of string;",)"
              R"("fail copyFile:fail parameter error: parameter.destPath should be String instead of number;"])");
    EXPECT_EQ(m_harness->countLogLines("access:fail parameter error: parameter should be Object instead of undefined;"),
              1u);
    EXPECT_EQ(text("thrown(function () { fsm.unlinkSync(''); })"), "filePathmust be a string");
    EXPECT_EQ(text("thrown(function () { fsm.renameSync('a', 3); })"), "newPathmust be a string");
    EXPECT_TRUE(truth("wx.getFileSystemManager() === fsm && wx.readFile === fsm.readFile"));
    EXPECT_EQ(text("Object.keys(fsm).length + ' ' + Object.keys(fsm)[27]"), "28 writeFileSync");
}

TEST_F(MiniGameFilesTest, ReadEncodingsDifferBetweenTheAsyncAndSyncForms)
{
    run("fsm.writeFileSync('user://user/t.txt', 'héllo');"
        "fsm.writeFile(rec({ filePath: 'user://user/b.bin', data: new Uint8Array([1, 2, 255]).buffer }));");
    answersAfter(1);
    EXPECT_EQ(fileBytes(m_work + "user/t.txt"), "h\xc3\xa9llo");
    EXPECT_EQ(fileBytes(m_work + "user/b.bin"), std::string("\x01\x02\xff", 3));
    run("var got = []; fsm.readFile({ filePath: 'user://user/t.txt', encoding: 'binary',"
        "  success: function (r) { got.push(typeof r.data); } });"
        "fsm.readFile({ filePath: 'user://user/t.txt', success: function (r) { got.push(r.data instanceof "
        "ArrayBuffer); } });");
    ASSERT_TRUE(waitFor("got.length == 2"));
    EXPECT_EQ(json("got.sort()"), R"(["string",true])");
    EXPECT_TRUE(truth("fsm.readFileSync('user://user/t.txt', 'binary') instanceof ArrayBuffer"));
    EXPECT_TRUE(truth("fsm.readFileSync('user://user/t.txt') instanceof ArrayBuffer"));
    // The encoding is refused before anything is read: a missing file makes no difference.
    EXPECT_EQ(text("thrown(function () { fsm.readFileSync('user://user/none', 'ascii'); })"),
              "readFileSync with encoding(ascii) not support");
}

TEST_F(MiniGameFilesTest, StatGivesStatsAndTheDirectoryLast)
{
    run("fsm.mkdirSync('user://user/s'); fsm.writeFileSync('user://user/s/f.txt', 'x');"
        "fsm.stat(rec({ path: 'user://user/s/f.txt' }));"
        "var list; fsm.stat({ path: 'user://user/s', recursive: true, success: function (r) { list = r.stats; } });");
    ASSERT_TRUE(waitFor("answers.length == 1 && list !== undefined"));
    EXPECT_TRUE(truth("var s = fsm.statSync('user://user/s/f.txt'); s.isFile() && !s.isDirectory() && s.size === 1"));
    EXPECT_EQ(text("list.map(function (e) { return e.path + ':' + e.stats.isDirectory(); }).join()"),
              "f.txt:false,/:true");
    EXPECT_EQ(text("fsm.statSync('user://user/s', true).pop().path"), "/");
}

TEST_F(MiniGameFilesTest, UnzipLeavingTheTargetWritesNothing)
{
    std::string zip = ZipBuilder().add("../escape.txt", "out").add("inside.txt", "in").buildString();
    std::filesystem::create_directories(m_work + "user");
    std::ofstream(m_work + "user/evil.zip", std::ios::binary) << zip;
    run("fsm.mkdirSync('user://user/out');"
        "fsm.unzip(rec({ zipFilePath: 'user://user/evil.zip', targetPath: 'user://user/out' }));");
    std::string answer = answersAfter(1);
    EXPECT_EQ(answer, R"(["fail fail permission denied , unzip user://user/evil.zip -> user://user/out"])");
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/out/inside.txt"));
}

} // namespace
} // namespace ostrel::test
