// The mini-game file manager over the fs object: the checks before a call, the
// answers and their texts, the synchronous forms and what they throw.

#include "runtime/core/StorageQuota.h"
#include "runtime/core/ZipArchive.h"
#include "tests/core/fixtures/ZipBuilder.h"
#include "tests/ios/MiniGameFixture.h"

#include <string>

namespace ostrel::test {
namespace {

// Starts the game and gives its script three helpers. rec() builds a parameter object whose
// callbacks push "ok" with the result or "fail" with errMsg to answers; thrown() returns the
// message of an exception, or "none" if nothing was thrown.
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
        // A timeout is reported with the answers that did come, and the rest still runs. Clearing
        // the list afterwards lets the next call count from zero again.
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
    // The directory is made synchronously first, so the asynchronous mkdir is certain to find it
    // there. In the expected texts the first "fail" comes from rec() and the second from errMsg
    // itself. A failure with two paths names both, joined by an arrow, and the sorted order is
    // alphabetical rather than the order of the calls.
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
    // access(undefined) passes no callbacks, so its failure can show only in the log; that is why
    // three calls give two answers. The list is read without waiting, which holds only while the
    // parameter checks call fail before the method returns.
    run("fsm.access(rec({ path: '' })); fsm.access(undefined); fsm.copyFile(rec({ srcPath: 'a', destPath: 5 }));");
    EXPECT_EQ(json("answers"),
              R"(["fail access:fail parameter error: parameter.path should be String instead of string;",)"
              R"("fail copyFile:fail parameter error: parameter.destPath should be String instead of number;"])");
    EXPECT_EQ(m_harness->countLogLines("access:fail parameter error: parameter should be Object instead of undefined;"),
              1u);
    EXPECT_EQ(text("thrown(function () { fsm.unlinkSync(''); })"), "filePathmust be a string");
    EXPECT_EQ(text("thrown(function () { fsm.renameSync('a', 3); })"), "newPathmust be a string");
    EXPECT_TRUE(truth("wx.getFileSystemManager() === fsm && wx.readFile === fsm.readFile"));
    // Object.keys lists such names in the order they were added, so index 27 is the last of 28.
    // Adding a method to the manager, or moving writeFileSync from the end, changes this text.
    EXPECT_EQ(text("Object.keys(fsm).length + ' ' + Object.keys(fsm)[27]"), "28 writeFileSync");
}

TEST_F(MiniGameFilesTest, ReadEncodingsDifferBetweenTheAsyncAndSyncForms)
{
    run("fsm.writeFileSync('user://user/t.txt', 'héllo');"
        "fsm.writeFile(rec({ filePath: 'user://user/b.bin', data: new Uint8Array([1, 2, 255]).buffer }));");
    // The answer itself is not looked at; waiting for it makes sure that b.bin is written before
    // its bytes are compared.
    answersAfter(1);
    EXPECT_EQ(fileBytes(m_work + "user/t.txt"), "h\xc3\xa9llo");
    EXPECT_EQ(fileBytes(m_work + "user/b.bin"), std::string("\x01\x02\xff", 3));
    run("var got = []; fsm.readFile({ filePath: 'user://user/t.txt', encoding: 'binary',"
        "  success: function (r) { got.push(typeof r.data); } });"
        "fsm.readFile({ filePath: 'user://user/t.txt', success: function (r) { got.push(r.data instanceof "
        "ArrayBuffer); } });");
    ASSERT_TRUE(waitFor("got.length == 2"));
    // The two reads may finish in either order. sort() compares values as text, so "string" comes
    // before true whichever was pushed first.
    EXPECT_EQ(json("got.sort()"), R"(["string",true])");
    // The same encoding that gives the asynchronous form a string gives the synchronous form an
    // ArrayBuffer.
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
    // Entries are named relative to the directory that was asked for, and that directory itself is
    // "/" at the end of the list. The synchronous form keeps the same order, so pop() below takes
    // the directory.
    EXPECT_EQ(text("list.map(function (e) { return e.path + ':' + e.stats.isDirectory(); }).join()"),
              "f.txt:false,/:true");
    EXPECT_EQ(text("fsm.statSync('user://user/s', true).pop().path"), "/");
}

TEST_F(MiniGameFilesTest, UnzipLeavingTheTargetWritesNothing)
{
    // Unpacked into user/out, the first entry would land in user/escape.txt. The second stays
    // within the target, but must not be written either once the archive is refused.
    std::string zip = ZipBuilder().add("../escape.txt", "out").add("inside.txt", "in").buildString();
    // The file stream does not create directories, so user has to exist before the archive is
    // written. The stream is a temporary and closes at the end of its statement, which puts the
    // whole archive on disk before the script opens it.
    std::filesystem::create_directories(m_work + "user");
    std::ofstream(m_work + "user/evil.zip", std::ios::binary) << zip;
    run("fsm.mkdirSync('user://user/out');"
        "fsm.unzip(rec({ zipFilePath: 'user://user/evil.zip', targetPath: 'user://user/out' }));");
    std::string answer = answersAfter(1);
    EXPECT_EQ(answer, R"(["fail fail permission denied , unzip user://user/evil.zip -> user://user/out"])");
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/out/inside.txt"));
}

// An entry the package cannot give whole is a failed read, never an empty success: the
// asynchronous forms fail with the text, the synchronous ones throw it.
TEST_F(MiniGameFilesTest, UnreadablePackageEntriesFailTheRead)
{
    std::string package = m_work + "damaged.zip";
    // One entry for each outcome: bad.txt carries a wrong checksum, big.txt is sound but needs
    // 8192 bytes against a budget of 4096, and fine.txt must stay readable beside them.
    std::ofstream(package, std::ios::binary) << ZipBuilder()
                                                    .add("bad.txt", "damaged", ZipBuilder::Options {.badCrc = true})
                                                    .add("big.txt", std::string(8192, 'b'))
                                                    .add("fine.txt", "fine")
                                                    .buildString();
    ASSERT_TRUE(FileUtils::mountPackage(package));
    // The budget is a static setting of ZipArchive. The guard reads the old value when it is made,
    // so it must stand before the call that lowers it, and it restores that value however the test
    // ends.
    struct BudgetGuard {
        std::uint64_t saved = ZipArchive::decompressionBudget();
        ~BudgetGuard() { ZipArchive::setDecompressionBudget(saved); }
    } guard;
    // Less than big.txt needs.
    ZipArchive::setDecompressionBudget(4096);

    for (const char* name : {"bad.txt", "big.txt"}) {
        SCOPED_TRACE(name);
        std::string path = name;
        // Each entry is read once as bytes and once as text. Both failures carry the same text, so
        // their order in the answers does not matter.
        run("fsm.readFile(rec({ filePath: '" + path + "' })); fsm.readFile(rec({ filePath: '" + path
            + "', encoding: 'utf8' }));");
        std::string failure = "fail file could not be read " + path;
        EXPECT_EQ(answersAfter(2), R"([")" + ("fail " + failure) + R"(",")" + ("fail " + failure) + R"("])");
        EXPECT_EQ(text("thrown(function () { fsm.readFileSync('" + path + "'); })"), failure);
        EXPECT_EQ(text("thrown(function () { fsm.readFileSync('" + path + "', 'utf8'); })"), failure);
    }
    // The failed reads before this leave neither the package nor the budget in a state that stops
    // a small, sound entry from being read.
    EXPECT_EQ(text("fsm.readFileSync('fine.txt', 'utf8')"), "fine");
    // An empty user file is still an empty success.
    run("fsm.writeFileSync('user://user/empty.txt', '');");
    // With an encoding an empty file reads as null, without one as an ArrayBuffer of length 0.
    // String() makes the null comparable as text.
    EXPECT_EQ(text("String(fsm.readFileSync('user://user/empty.txt', 'utf8'))"), "null");
    EXPECT_EQ(text("String(fsm.readFileSync('user://user/empty.txt').byteLength)"), "0");
}

// The game's files have a quota, set by "fs.quotaMB": a write that would pass it fails through
// the manager with its own text and writes nothing.
class MiniGameQuotaTest : public MiniGameFixture {
protected:
    void SetUp() override
    {
        // The option is set after the base SetUp and before start(), so the game starts with the
        // limit in place; the test reads it back as 1 << 20 bytes. Here rec() records a plain "ok"
        // without the result, and kb(n) makes a buffer of n * 1024 bytes.
        MiniGameFixture::SetUp();
        setOptionValue("fs.quotaMB", "1");
        start();
        run("var fsm = wx.getFileSystemManager(); var answers = [];"
            "function rec(extra) { var o = { success: function () { answers.push('ok'); },"
            "  fail: function (r) { answers.push('fail ' + r.errMsg); } };"
            "  for (var k in extra) o[k] = extra[k]; return o; }"
            "function kb(n) { return new Uint8Array(n * 1024).buffer; }"
            "function thrown(f) { try { f(); return 'none'; } catch (x) { return x.message; } }");
    }
    void TearDown() override
    {
        MiniGameFixture::TearDown();
        // The limit is static and would otherwise still hold the next test's files to 1 MB.
        StorageQuota::setLimit(0);
    }

    // Waits for exactly one answer and empties the list, so the steps run strictly one after the
    // other and each sees the space the previous one left.
    std::string answer()
    {
        EXPECT_TRUE(waitFor("answers.length == 1"));
        std::string first = text("answers[0]");
        run("answers = []");
        return first;
    }
};

TEST_F(MiniGameQuotaTest, WritesPastTheQuotaFailWithItsText)
{
    EXPECT_EQ(StorageQuota::limit(), 1u << 20);
    const std::string over = "fail storage quota exceeded ";
    const std::string failed = "fail " + over;
    // The steps build on each other, against 1024 KB in all. 600 fits; 600 more in the cache would
    // make 1200. Rewriting a.bin at 900 adds only 300. Appending 200 would make 1100, a copy 1800,
    // and the text, one byte short of 200 KB because join() puts 'x' only between the elements,
    // about 1100 again. The directories user, cache and tmp share the one limit, and after the
    // unlink 600 fits once more.
    struct Step {
        const char* call;
        std::string expected;
    } steps[] = {
        {"fsm.writeFile(rec({ filePath: 'user://user/a.bin', data: kb(600) }))", "ok"},
        {"fsm.writeFile(rec({ filePath: 'user://cache/b.bin', data: kb(600) }))", failed + "user://cache/b.bin"},
        // Replacing a file counts only what it grows by.
        {"fsm.writeFile(rec({ filePath: 'user://user/a.bin', data: kb(900) }))", "ok"},
        {"fsm.appendFile(rec({ filePath: 'user://user/a.bin', data: kb(200) }))", failed + "user://user/a.bin"},
        {"fsm.copyFile(rec({ srcPath: 'user://user/a.bin', destPath: 'user://user/c.bin' }))",
         failed + "user://user/a.bin -> user://user/c.bin"},
        {"fsm.writeFile(rec({ filePath: 'user://tmp/t.txt', data: new Array(200 * 1024).join('x') }))",
         failed + "user://tmp/t.txt"},
        // Room again once a file goes.
        {"fsm.unlink(rec({ filePath: 'user://user/a.bin' }))", "ok"},
        {"fsm.writeFile(rec({ filePath: 'user://cache/b.bin', data: kb(600) }))", "ok"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.call);
        run(step.call);
        EXPECT_EQ(answer(), step.expected);
    }
    // b.bin holds 600 KB from the last step, so 600 more passes the limit both as a new file and
    // as an append. The synchronous text lacks the leading "fail " that rec() adds.
    EXPECT_EQ(text("thrown(function () { fsm.writeFileSync('user://user/d.bin', kb(600)); })"),
              over + "user://user/d.bin");
    EXPECT_EQ(text("thrown(function () { fsm.appendFileSync('user://cache/b.bin', kb(600)); })"),
              over + "user://cache/b.bin");
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/d.bin"));
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/c.bin"));
    // The refused append left the file at its former size, so no part of the data was written.
    EXPECT_EQ(std::filesystem::file_size(m_work + "cache/b.bin"), 600u * 1024);
}

} // namespace
} // namespace ostrel::test
