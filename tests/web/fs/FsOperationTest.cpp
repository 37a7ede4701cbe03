#include "tests/web/fs/FsFixture.h"

#include "runtime/core/FileUtils.h"
#include "tests/core/fixtures/ZipBuilder.h"

#include <cstdio>
#include <map>
#include <sys/fsuid.h>
#include <unistd.h>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

namespace stdfs = std::filesystem;

// Adds a mounted package and a rebuildable directory tree to the runtime fixture. The package is
// mounted once per test, whereas `resetAreas()` may run many times within one, so package reads
// have to keep working after the `package` folder on disk has been emptied.
class FsOperationTest : public FsFixture {
protected:
    void SetUp() override
    {
        // The base step starts the runtime and loads the recorder script, so it comes before the
        // mount and before any `run()`.
        FsFixture::SetUp();
        std::string package = m_container.path() + "/game.zip";
        ZipBuilder zip;
        // pkg.txt is five bytes: a three-byte UTF-8 mark and "pk". That is why its stat row
        // expects size 5, while its text read expects 3 characters, the first being 65279
        // (U+FEFF). The package read keeps the mark, whereas the read of user/bom.txt drops it.
        zip.add("pkg.txt", "\xEF\xBB\xBFpk").add("res/a.txt", "res");
        writeBytes(package, zip.buildString());
        // A fatal failure here makes GoogleTest skip the test body, so no case runs without its
        // package.
        ASSERT_TRUE(FileUtils::mountPackage(package));
    }

    // Creates missing parent folders, then replaces the file. The length comes from the string,
    // not from a terminator, so zero bytes are written too. The assertion needs a void function
    // and leaves only this helper: the caller carries on after a failed open.
    static void writeBytes(const std::string& path, const std::string& bytes)
    {
        stdfs::create_directories(stdfs::path(path).parent_path());
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // The same starting tree for every case.
    void resetAreas()
    {
        // Whole areas are removed, not just known files, because a case may leave behind new files
        // or folders, such as user/new or cache/t.bin, that would change the next case's answer.
        for (const char* area : {"user", "cache", "tmp", "package"}) {
            stdfs::remove_all(work(area));
            stdfs::create_directories(work(area));
        }
        writeBytes(work("user/file.txt"), "hello");
        writeBytes(work("user/empty.txt"), "");
        // The explicit length 5 keeps the bytes after the zero; built from the literal alone, the
        // string would end at "ab".
        writeBytes(work("user/nul.txt"), std::string("ab\0cd", 5));
        writeBytes(work("user/bom.txt"), "\xEF\xBB\xBFhi");
        // The .js files are here to be hidden: statFile on this one expects error 1, and the
        // listing of user/full must name b.png but not a.js.
        writeBytes(work("user/main.js"), "js");
        stdfs::create_directories(work("user/dir"));
        writeBytes(work("user/full/a.js"), "js");
        writeBytes(work("user/full/b.png"), "png");
        // The quotes in the name make readDir prove that it escapes names, since the view for that
        // row parses the answer as JSON.
        writeBytes(work("user/one/x \"q\".txt"), "1");
        writeBytes(work("tmp/t.bin"), "temp");
        writeBytes(work("cache/saved.dat"), "s");
    }
};

// One table row. Rows are filled by position, so a row that sets a late member has to write out
// the earlier ones, often as `{}`. Members left off the end keep their defaults.
struct Case {
    // A call on fs with the callbacks object r; ASYNC stands for the async flag.
    std::string call;
    // JSON of the expression `view` (by default every recorded answer).
    std::string expected;
    // Rows replace this when an answer holds values that vary, such as times, or is itself a JSON
    // string that reads better parsed.
    std::string view = "r.calls";
    // Paths under the work directory that must, and must not, exist afterwards.
    std::vector<std::string> present = {};
    // Paths are joined to the work directory as plain text, so "../x" checks the place beside it,
    // where an escaping write would land.
    std::vector<std::string> absent = {};
    // A file under the work directory and the content it must have afterwards.
    std::string file = {};
    // Compared only when `file` is set. A missing file reads as empty text, so a row expecting
    // empty content would also need the path in `present`.
    std::string content = {};
    // The function ignores the async flag and always answers later.
    bool alwaysAsync = false;
};

// Works on its own copy of the call. For example, "fs.access('a', r, ASYNC)" with true becomes
// "fs.access('a', r, true)". The search restarts from the beginning each time and still ends,
// because neither replacement contains the placeholder. A call without it comes back unchanged.
std::string withFlag(std::string call, bool async)
{
    for (std::size_t at = call.find("ASYNC"); at != std::string::npos; at = call.find("ASYNC"))
        call.replace(at, 5, async ? "true" : "false");
    return call;
}

// Reduces a stat answer to its stable parts: the kind, the key names in order, the size and the
// third callback argument. The time values differ from run to run, so only their keys are
// compared.
const char* kStatView = "r.calls.map(function (c) { var d = JSON.parse(c[1]); "
                        "return [c[0], Object.keys(d).join(), d.size, c[2]]; })";
// A listing is one flat array that alternates name and stat object, so even indices are the names
// and `a[1]` is the first entry's stat. For user/full this gives "b.png,/" and 3, the length of
// "png".
const char* kListView = "r.calls.map(function (c) { var a = JSON.parse(c[1]); "
                        "return [c[0], a.filter(function (x, i) { return i % 2 == 0; }).join(), a[1].size, c[2]]; })";

// Each row runs on a fresh tree, so rows are independent and can be reordered. The answer must
// have the same code and payload in both modes; only its timing differs. The Uint16Array row
// expects 0x6968 to be stored as "hi", that is 0x68 then 0x69, so it relies on a little-endian
// machine.
TEST_F(FsOperationTest, EveryOperationAnswersItsCodeAtOnceAndLater)
{
    // One row a line, as a table reads.
    // clang-format off
    const std::vector<Case> cases = {
        {"fs.access('user://user/file.txt', r, ASYNC)", R"([["ok"]])"},
        {"fs.access('user://user/dir', r, ASYNC)", R"([["ok"]])"},
        {"fs.access('user://user/nope', r, ASYNC)", R"([["err",1]])"},
        {"fs.access('pkg.txt', r, ASYNC)", R"([["ok"]])"},

        {"fs.mkdir('user://user/dir', false, r, ASYNC)", R"([["err",7]])"},
        {"fs.mkdir('user://user/missing/sub', false, r, ASYNC)", R"([["err",1]])", "r.calls", {}, {"user/missing"}},
        {"fs.mkdir('user://cache/x', false, r, ASYNC)", R"([["err",6]])", "r.calls", {}, {"cache/x"}},
        {"fs.mkdir('../x', true, r, ASYNC)", R"([["err",6]])"},
        {"fs.mkdir('user://user/new', false, r, ASYNC)", R"([["ok"]])", "r.calls", {"user/new"}},
        {"fs.mkdir('user://user/deep/er', true, r, ASYNC)", R"([["ok"]])", "r.calls", {"user/deep/er"}},

        {"fs.rmdir('user://user/full', false, r, ASYNC)", R"([["err",4]])", "r.calls", {"user/full/b.png"}},
        {"fs.rmdir('user://user/full', true, r, ASYNC)", R"([["ok"]])", "r.calls", {}, {"user/full"}},
        {"fs.rmdir('user://user/nope', true, r, ASYNC)", R"([["err",1]])"},
        {"fs.rmdir('user://cache/', true, r, ASYNC)", R"([["err",6]])", "r.calls", {"cache/saved.dat"}},

        {"fs.unlink('user://user/dir', r, ASYNC)", R"([["err",8]])", "r.calls", {"user/dir"}},
        {"fs.unlink('pkg.txt', r, ASYNC)", R"([["err",6]])"},
        {"fs.unlink('user://user/nope', r, ASYNC)", R"([["err",1]])"},
        {"fs.unlink('user://user/file.txt', r, ASYNC)", R"([["ok"]])", "r.calls", {}, {"user/file.txt"}},

        {"fs.readDir('user://user/file.txt', r, ASYNC)", R"([["err",3]])"},
        {"fs.readDir('user://user/nope', r, ASYNC)", R"([["err",1]])"},
        {"fs.readDir('user://tmp', r, ASYNC)", R"([["err",6]])"},
        {"fs.readDir('user://user/dir', r, ASYNC)", R"([["ok","[]"]])"},
        {"fs.readDir('user://user/one', r, ASYNC)", R"([["ok",["x \"q\".txt"]]])",
         "r.calls.map(function (c) { return [c[0], JSON.parse(c[1])]; })"},

        {"fs.statFile('user://user/file.txt', true, r, ASYNC)", R"([["err",1]])"},
        {"fs.statFile('user://user/file.txt', false, r, ASYNC)",
         R"([["ok","mode,size,lastAccessedTime,lastModifiedTime",5,false]])", kStatView},
        {"fs.statFile('user://user/full', true, r, ASYNC)", R"([["ok","b.png,/",3,true]])", kListView},
        {"fs.statFile('pkg.txt', false, r, ASYNC)", R"([["ok",33152,5,false]])",
         "r.calls.map(function (c) { var d = JSON.parse(c[1]); return [c[0], d.mode, d.size, c[2]]; })"},
        {"fs.statFile('user://user/main.js', false, r, ASYNC)", R"([["err",1]])"},

        {"fs.saveFile('user://tmp/t.bin', '', r, ASYNC)", R"([["ok","user://cache/t.bin"]])", "r.calls",
         {"cache/t.bin"}, {"tmp/t.bin"}},
        {"fs.saveFile('user://tmp/t.bin', 'user://cache/other.bin', r, ASYNC)", R"([["ok","user://cache/t.bin"]])",
         "r.calls", {"cache/t.bin"}, {"tmp/t.bin", "cache/other.bin"}},
        {"fs.saveFile('user://tmp/t.bin', 'user://user/kept.bin', r, ASYNC)", R"([["ok","user://user/kept.bin"]])",
         "r.calls", {"user/kept.bin"}, {"tmp/t.bin"}},
        {"fs.saveFile('user://tmp/t.bin', 'user://tmp/x', r, ASYNC)", R"([["err",6]])", "r.calls", {"tmp/t.bin"}},
        {"fs.saveFile('user://user/file.txt', '', r, ASYNC)", R"([["err",6]])"},
        {"fs.saveFile('user://tmp/none', '', r, ASYNC)", R"([["err",2]])"},

        {"fs.readFile('user://user/bom.txt', r, 0, ASYNC)", R"([["ok","hi"]])"},
        {"fs.readFile('pkg.txt', r, 0, ASYNC)", R"([["ok",3,65279]])",
         "r.calls.map(function (c) { return [c[0], c[1].length, c[1].charCodeAt(0)]; })"},
        // Raw bytes keep the mark: "AB:" and five bytes, the fourth character its first byte.
        {"fs.readFile('user://user/bom.txt', r, 1, ASYNC)", R"([["ok",8,239]])",
         "r.calls.map(function (c) { return [c[0], c[1].length, c[1].charCodeAt(3)]; })"},
        {"fs.readFile('user://user/file.txt', r, 1, ASYNC)", R"([["ok","AB:hello"]])"},
        {"fs.readFile('user://user/empty.txt', r, 0, ASYNC)", R"([["ok",null]])"},
        {"fs.readFile('user://user/empty.txt', r, 1, ASYNC)", R"([["ok","AB:"]])"},
        {"fs.readFile('user://user/nul.txt', r, 0, ASYNC)", R"([["ok","ab\u0000cd"]])"},
        {"fs.readFile('user://user/nope', r, 0, ASYNC)", R"([["err",1]])"},

        {"fs.writeFileString('user://user/w.txt', 'new', r, ASYNC)", R"([["ok"]])", "r.calls", {}, {}, "user/w.txt",
         "new"},
        {"fs.writeFileString('user://user/file.txt', '\\u00e9', r, ASYNC)", R"([["ok"]])", "r.calls", {}, {},
         "user/file.txt", "\xC3\xA9"},
        {"fs.writeFileString('../x', 'new', r, ASYNC)", R"([["err",6]])", "r.calls", {}, {"../x"}},
        {"fs.writeFileString('pkg.txt', 'new', r, ASYNC)", R"([["err",6]])", "r.calls", {}, {"package/pkg.txt"}},
        {"fs.writeFileString('user://user/nodir/w.txt', 'new', r, ASYNC)", R"([["err",6]])"},
        {"fs.writeFileString('user://user/dir', 'new', r, ASYNC)", R"([["err",6]])", "r.calls", {"user/dir"}},
        {"fs.writeFileBin('user://user/file.txt', new Uint8Array([104, 105]), r, ASYNC)", R"([["ok"]])", "r.calls",
         {}, {}, "user/file.txt", "hi"},
        {"fs.writeFileBin('user://tmp/b', new Uint16Array([0x6968]).buffer, r, ASYNC)", R"([["ok"]])", "r.calls", {},
         {}, "tmp/b", "hi"},

        {"fs.appendFileString('user://user/file.txt', ' world', r, ASYNC)", R"([["ok"]])", "r.calls", {}, {},
         "user/file.txt", "hello world"},
        {"fs.appendFileBin('user://user/file.txt', new Uint8Array([33]).buffer, r, ASYNC)", R"([["ok"]])", "r.calls",
         {}, {}, "user/file.txt", "hello!"},
        {"fs.appendFileString('user://user/dir', 'x', r, ASYNC)", R"([["err",5]])"},
        {"fs.appendFileString('user://user/nope', 'x', r, ASYNC)", R"([["err",1]])", "r.calls", {}, {"user/nope"}},
        {"fs.appendFileString('pkg.txt', 'x', r, ASYNC)", R"([["err",6]])", "r.calls", {}, {"package/pkg.txt"}},
        {"fs.appendFileString('../x', 'x', r, ASYNC)", R"([["err",6]])"},

        {"fs.renameFile('user://user/file.txt', 'user://cache/x', r, ASYNC)", R"([["err",6]])", "r.calls",
         {"user/file.txt"}},
        {"fs.renameFile('user://user/nope', 'user://user/x', r, ASYNC)", R"([["err",1]])"},
        {"fs.renameFile('user://user/file.txt', 'user://user/dir/r.txt', r, ASYNC)", R"([["ok"]])", "r.calls", {},
         {"user/file.txt"}, "user/dir/r.txt", "hello"},

        {"fs.copyFile('res/a.txt', 'user://user/c.txt', r, ASYNC)", R"([["ok"]])", "r.calls", {}, {}, "user/c.txt",
         "res"},
        {"fs.copyFile('user://user/file.txt', 'user://user/dir/c.txt', r, ASYNC)", R"([["ok"]])", "r.calls", {}, {},
         "user/dir/c.txt", "hello"},
        {"fs.copyFile('user://user/file.txt', 'user://user/nodir/c.txt', r, ASYNC)", R"([["err",1]])"},
        {"fs.copyFile('user://user/file.txt', 'user://cache/c.txt', r, ASYNC)", R"([["err",6]])", "r.calls", {},
         {"cache/c.txt"}},
        {"fs.copyFile('user://user/nope', 'user://user/c.txt', r, ASYNC)", R"([["err",1]])"},

        {"fs.removeSavedFile('user://user/file.txt', r)", R"([["err",2]])", "r.calls", {"user/file.txt"}, {}, {}, {},
         true},
        {"fs.removeSavedFile('user://cache/nope', r)", R"([["err",2]])", "r.calls", {}, {}, {}, {}, true},
        {"fs.removeSavedFile('user://cache/saved.dat', r)", R"([["ok"]])", "r.calls", {}, {"cache/saved.dat"}, {},
         {}, true},
        {"fs.getSavedFileList(r)", R"([["ok",["user://cache/saved.dat:1:number"]]])",
         "r.calls.map(function (c) { return [c[0], JSON.parse(c[1]).map(function (e) { "
         "return e.filePath + ':' + e.size + ':' + typeof e.createTime; })]; })",
         {}, {}, {}, {}, true},
    };
    // clang-format on

    for (const Case& c : cases) {
        // The synchronous pass goes first. Rows marked `alwaysAsync` have no flag to vary, so they
        // leave the loop after one pass.
        for (bool async : {false, true}) {
            resetAreas();
            std::string call = withFlag(c.call, async);
            SCOPED_TRACE(call);
            // Each pass binds `r` to a new recorder. The callbacks close over their own recorder
            // object, so a late answer to an earlier call cannot land in this one.
            run("var r = rec(); " + call);
            // In the synchronous pass nothing steps the runtime between the call and the
            // comparison below, so an answer that came late would show up as an empty list.
            if (async || c.alwaysAsync) {
                // Never before the call returns: the answer comes from the main-thread queue.
                EXPECT_EQ(m_harness->json("r.calls"), "[]");
                // Fatal on timeout: the rest of the table is not run, as there would be no answer
                // to compare.
                ASSERT_TRUE(waitFor("r.calls.length > 0"));
            }
            EXPECT_EQ(m_harness->json(c.view), c.expected);
            for (const std::string& path : c.present)
                EXPECT_TRUE(exists(work(path))) << path;
            for (const std::string& path : c.absent)
                EXPECT_FALSE(exists(work(path))) << path;
            if (!c.file.empty()) {
                EXPECT_EQ(contentOf(work(c.file)), c.content);
            }
            // Nothing but the one answer, even a few frames on.
            m_harness->step(2);
            // Catches a second answer, for instance both a success and an error, which the
            // comparison above could miss if it arrived in a later frame.
            EXPECT_EQ(number("r.calls.length"), 1);
            if (c.alwaysAsync)
                break;
        }
    }
}

TEST_F(FsOperationTest, SavedFileListWithoutCacheDirectoryAnswersErrorZero)
{
    resetAreas();
    // Has to follow `resetAreas()`, which creates the folder again.
    stdfs::remove_all(work("cache"));
    run("var r = rec(); fs.getSavedFileList(r)");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    EXPECT_EQ(m_harness->json("r.calls"), R"([["err",0]])");
}

// Root passes every permission check, and CI runs as root: for its scope this thread's
// file-system identity is an unprivileged one (setfsuid changes the calling thread's alone),
// and the folders above `path` let others through, so that only `path`'s own bits decide.
class UnprivilegedFileAccess {
public:
    explicit UnprivilegedFileAccess(const stdfs::path& path)
    {
        // For an ordinary user the permission bits already count, so nothing is changed and
        // `applies()` is true straight away.
        if (::geteuid() != 0)
            return;
        // Climbs from the parent to the root, leaving out `path` itself. For /t/work/user/dir it
        // visits /t/work/user, /t/work and /t. This has to be done before the identity changes,
        // because the unprivileged one may not change the mode of folders owned by root.
        for (stdfs::path folder = path.parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
            stdfs::perms perms = stdfs::status(folder).permissions();
            // Only folders lacking the bit are changed and remembered, so the destructor takes
            // away exactly what was added here.
            if ((perms & stdfs::perms::others_exec) == stdfs::perms::none) {
                stdfs::permissions(folder, stdfs::perms::others_exec, stdfs::perm_options::add);
                m_opened.push_back(folder);
            }
        }
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        // setfsuid reports no errors; it returns the previous identity whether or not it changed
        // anything. Passing the invalid id -1 changes nothing and so reads back the current one,
        // which shows whether the call above took effect.
        m_active = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
    }
    ~UnprivilegedFileAccess()
    {
        // Takes the same branch as the constructor, because setfsuid leaves the effective user id
        // alone.
        if (::geteuid() != 0)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
        // Runs after the root identity is back, since changing these folders' modes needs it.
        for (const stdfs::path& folder : m_opened)
            stdfs::permissions(folder, stdfs::perms::others_exec, stdfs::perm_options::remove);
    }
    // True when the checks now apply: not root, or root under the unprivileged identity.
    bool applies() const { return ::geteuid() != 0 || m_active; }

private:
    static constexpr uid_t kNobody = 65534;
    std::vector<stdfs::path> m_opened;
    bool m_active = false;
};

// Error 6 must be told apart from the "[]" that a readable empty directory answers in the table.
TEST_F(FsOperationTest, AnUnreadableDirectoryIsNoEmptyList)
{
    resetAreas();
    stdfs::permissions(work("user/dir"), stdfs::perms::none);
    {
        // The inner block bounds the unprivileged identity: it ends before the mode is restored
        // below, which needs the original identity. The readDir call is synchronous because the
        // identity belongs to this thread, and work handed to another thread would not have it.
        UnprivilegedFileAccess access(work("user/dir"));
        ASSERT_TRUE(access.applies());
        run("var r = rec(); fs.readDir('user://user/dir', r, false)");
    }
    // Gives the directory its bits back so that later clean-up by an ordinary user can get into
    // it.
    stdfs::permissions(work("user/dir"), stdfs::perms::owner_all);
    EXPECT_EQ(m_harness->json("r.calls"), R"([["err",6]])");
}

// The calls cover undefined, a string, null and an argument left out altogether. With a recorder,
// the same kinds of mkdir, write and unlink succeed in the table, so the unchanged tree here comes
// from the missing callbacks alone.
TEST_F(FsOperationTest, WithoutCallbacksNothingHappens)
{
    resetAreas();
    run("var results = ["
        "fs.mkdir('user://user/nc', false, undefined, false),"
        "fs.writeFileString('user://user/nc.txt', 'x', 'not an object', false),"
        "fs.unlink('user://user/file.txt', null, false),"
        "fs.unzipFile('user://user/a.zip', 'user://user/')]");
    // Steps a few frames so that work queued for later would have a chance to show before the tree
    // is checked.
    m_harness->step(3);
    // JSON writes an undefined array element as null, so this holds whether the calls return
    // undefined or null.
    EXPECT_EQ(m_harness->json("results"), "[null,null,null,null]");
    EXPECT_FALSE(exists(work("user/nc")));
    EXPECT_FALSE(exists(work("user/nc.txt")));
    EXPECT_TRUE(exists(work("user/file.txt")));
}

TEST_F(FsOperationTest, ToDiskPathNamesTheFileOrNothing)
{
    resetAreas();
    EXPECT_EQ(text("fs.toDiskPath('user://user/file.txt')"), work("user/file.txt"));
    // `resetAreas()` emptied the package folder after the mount, so the file checked on the next
    // line can only have been put there by this call: asking for the path of a package file
    // unpacks it.
    EXPECT_EQ(text("fs.toDiskPath('res/a.txt')"), work("package/res/a.txt"));
    EXPECT_EQ(contentOf(work("package/res/a.txt")), "res");
    EXPECT_EQ(text("fs.toDiskPath('user://user/nope')"), "");
    EXPECT_EQ(text("fs.toDiskPath()"), "");
}

TEST_F(FsOperationTest, TheObjectHoldsItsFunctionsInTableOrder)
{
    // Object.keys lists string keys in the order they were added, so adding, removing or moving a
    // function in the table means changing this list too.
    EXPECT_EQ(m_harness->json("Object.keys(fs)"),
              R"(["access","appendFileString","appendFileBin","writeFileString","writeFileBin","readFile",)"
              R"("renameFile","saveFile","statFile","unlink","mkdir","rmdir","readDir","getSavedFileList",)"
              R"("removeSavedFile","unzipFile","copyFile","downloadFile","downloadSubpack","uploadFile",)"
              R"("loadFileWithSrc","toDiskPath"])");
    // WebSocket shares the installer.
    EXPECT_EQ(text("typeof new ostrel_native.WebSocket().open"), "function");
    // `call` is found through Function.prototype, so this shows that the installed members behave
    // as real script functions.
    EXPECT_EQ(text("typeof fs.access.call"), "function");
}

// Writers and readers racing on one file: each write replaces the whole content, so every read
// and the final file are one writer's bytes, never a mix or a half file, and no temporary file
// is left beside it.
TEST_F(FsOperationTest, ConcurrentWritesNeverMix)
{
    resetAreas();
    // The first write is synchronous, so the file exists before any read is queued and a read
    // error is a real failure. The loop then queues 32 writes and 32 reads, cycling through four
    // contents. `whole` splits the text on its first letter: "aaa" gives 4 pieces, one more than
    // its length, and any foreign letter gives fewer. The length must also match that letter's
    // entry.
    run("var pending = 0, reads = [];"
        "var lengths = { a: 262144, b: 131072, c: 200000, d: 65536 };"
        "var contents = Object.keys(lengths).map(function (ch) { return new Array(lengths[ch] + 1).join(ch); });"
        "function whole(text) { return typeof text == 'string' && text.length == lengths[text[0]]"
        "                              && text.split(text[0]).length == text.length + 1; }"
        "function done() { --pending; }"
        "fs.writeFileString('user://user/race.txt', contents[0], rec(), false);"
        "for (var i = 0; i < 32; ++i) {"
        "  pending += 2;"
        "  fs.writeFileString('user://user/race.txt', contents[i % 4], { onSuccess: done, onError: done }, true);"
        "  fs.readFile('user://user/race.txt', { onSuccess: function (t) { reads.push(whole(t)); done(); },"
        "                                        onError: function (e) { reads.push('error ' + e); done(); } }, 0, "
        "true);"
        "}");
    // Sixty-four whole-file operations: under ThreadSanitizer on a busy machine they take longer
    // than the usual wait.
    ASSERT_TRUE(waitFor("pending == 0", std::chrono::seconds(90)));
    // Keeps whatever is not exactly true, so a failed read shows its "error" text in the message
    // and a mixed read shows "false".
    EXPECT_EQ(text("reads.filter(function (r) { return r !== true; }).join()"), "");
    std::string content = contentOf(work("user/race.txt"));
    // Fatal, because the checks below use the first character.
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "mixed content";
    // Mirrors `lengths` in the script above; the two have to change together. `at` throws if the
    // content starts with an unknown letter.
    const std::map<char, std::size_t> lengths = {{'a', 262144}, {'b', 131072}, {'c', 200000}, {'d', 65536}};
    EXPECT_EQ(content.size(), lengths.at(content[0]));
    // `rfind` with position 0 can match only at the start of the name, so npos means that the name
    // does not begin with the temporary prefix.
    for (const auto& entry : stdfs::directory_iterator(work("user")))
        EXPECT_EQ(entry.path().filename().string().rfind(".fs-write-", 0), std::string::npos) << entry.path();
}

// Large reads as ArrayBuffers reuse the storage of buffers the collector has freed; each read
// still answers exactly its own file.
TEST_F(FsOperationTest, LargeReadsAnswerTheirOwnBytes)
{
    resetAreas();
    // Each file gets its own size and fill byte, 65 to 68, so stale or foreign bytes are noticed.
    // Files 0 and 2 are read synchronously, 1 and 3 asynchronously, with a collection requested
    // after each turn. 399999 is one byte less than 400000, so a reused block of the first size
    // must still report the shorter length.
    run("var sizes = [400000, 300000, 399999, 1048576]; var answers = [];"
        "function fill(size, code) { var a = new Uint8Array(size); a.fill(code); return a; }"
        "function check(buffer, size, code) {"
        "  var a = new Uint8Array(buffer); if (a.length != size) return 'length ' + a.length;"
        "  for (var i = 0; i < a.length; ++i) if (a[i] != code) return 'byte ' + i;"
        "  return 'ok'; }"
        "sizes.forEach(function (size, i) {"
        "  fs.writeFileBin('user://user/big' + i, fill(size, 65 + i), rec(), false);"
        "  fs.readFile('user://user/big' + i, { onSuccess: function (b) { answers.push(check(b, size, 65 + i)); } },"
        "              1, i % 2 == 1);"
        "  ostrel_native.gc(); })");
    // These reads have no error callback, so a failed read shows up here as a timeout.
    ASSERT_TRUE(waitFor("answers.length == 4"));
    EXPECT_EQ(text("answers.join()"), "ok,ok,ok,ok");
}

// Gives each test an empty user/out to unpack into. The folder is made after `resetAreas()`, which
// would otherwise delete it, and it is not emptied between two `unzip()` calls in one test.
class FsUnzipTest : public FsOperationTest {
protected:
    void SetUp() override
    {
        FsOperationTest::SetUp();
        resetAreas();
        stdfs::create_directories(work("user/out"));
    }

    // Stores the bytes as user/a.zip, replacing the last archive, and returns all recorded answers
    // as JSON. It also checks that no answer comes before the call returns. `target` is pasted
    // into a quoted script string, so it must hold no quotes or backslashes.
    std::string unzip(const std::string& archiveBytes, const std::string& target = "user://user/out")
    {
        writeBytes(work("user/a.zip"), archiveBytes);
        run("var r = rec(); fs.unzipFile('user://user/a.zip', '" + target + "', r)");
        EXPECT_EQ(m_harness->json("r.calls"), "[]");
        EXPECT_TRUE(waitFor("r.calls.length > 0"));
        return m_harness->json("r.calls");
    }
};

TEST_F(FsUnzipTest, AGoodArchiveUnpacksWhole)
{
    ZipBuilder zip;
    // The entry for "sub/" comes after a file inside it, so unpacking has to create parent folders
    // by itself and then accept a directory that already exists.
    zip.add("a.txt", "alpha").add("sub/deeper/b.txt", "beta", {.deflate = true}).add("sub/", "");
    EXPECT_EQ(unzip(zip.buildString()), R"([["ok"]])");
    EXPECT_EQ(listTree(work("user/out")), "a.txt sub/ sub/deeper/ sub/deeper/b.txt");
    EXPECT_EQ(contentOf(work("user/out/sub/deeper/b.txt")), "beta");
    // Into the user directory itself; an empty target is "/", a package path.
    EXPECT_EQ(unzip(zip.buildString(), "user://user"), R"([["ok"]])");
    EXPECT_EQ(contentOf(work("user/a.txt")), "alpha");
    EXPECT_EQ(unzip(zip.buildString(), ""), R"([["err",6]])");
}

// In the first and third rows a good entry comes before the bad one, yet user/out must stay empty,
// so a bad name has to be found before anything is unpacked. The row with a zero byte passes its
// length, 15, to keep the part behind the zero. The last row is cut at 40 bytes, which loses the
// end record a zip reader needs.
TEST_F(FsUnzipTest, ArchivesThatLeaveTheTargetOrDoNotOpenWriteNothing)
{
    struct Row {
        std::string archive;
        std::string expected;
    } rows[] = {
        {ZipBuilder().add("good.txt", "g").add("../evil", "e").buildString(), R"([["err",6]])"},
        {ZipBuilder().add("/abs", "e").add("good.txt", "g").buildString(), R"([["err",6]])"},
        {ZipBuilder().add("good.txt", "g").add("a/../../evil", "e").buildString(), R"([["err",6]])"},
        {ZipBuilder().add(std::string("nul\0/../../evil", 15), "e").buildString(), R"([["err",6]])"},
        {"this is not a zip archive at all", R"([["err",8]])"},
        {ZipBuilder().add("good.txt", "g").buildString().substr(0, 40), R"([["err",8]])"},
    };
    for (const Row& row : rows) {
        // Rows are taken by reference, so the pointer difference is the row's index and tells
        // apart rows that expect the same code.
        SCOPED_TRACE(row.expected + " " + std::to_string(&row - rows));
        EXPECT_EQ(unzip(row.archive), row.expected);
        EXPECT_EQ(listTree(work("user/out")), "");
        // From user/out, "../evil" and "a/../../evil" both resolve to user/evil; climbing one
        // level further would reach evil in the work directory, checked next.
        EXPECT_FALSE(exists(work("user/evil")));
        EXPECT_FALSE(exists(work("evil")));
        EXPECT_FALSE(exists("/abs"));
    }
}

TEST_F(FsUnzipTest, TargetChecksAndFailedEntries)
{
    std::string good = ZipBuilder().add("a.txt", "alpha").buildString();
    EXPECT_EQ(unzip(good, "user://cache/"), R"([["err",6]])");
    EXPECT_EQ(unzip(good, "../out"), R"([["err",6]])");
    // A missing target is an error, not a folder to create; a target that is a file gets the same
    // code.
    EXPECT_EQ(unzip(good, "user://user/missing"), R"([["err",1]])");
    EXPECT_EQ(unzip(good, "user://user/file.txt"), R"([["err",1]])");
    run("var r = rec(); fs.unzipFile('user://user/none.zip', 'user://user/out', r)");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    EXPECT_EQ(m_harness->json("r.calls"), R"([["err",1]])");

    // A damaged entry is no success, though the sound ones are unpacked.
    std::string damaged = ZipBuilder().add("a.txt", "alpha").add("b.txt", "beta", {.badCrc = true}).buildString();
    // b.txt carries a wrong checksum: the archive as a whole answers error 8, a.txt stays, and the
    // listing below shows that no b.txt is left behind.
    EXPECT_EQ(unzip(damaged), R"([["err",8]])");
    EXPECT_EQ(listTree(work("user/out")), "a.txt");

    // An entry whose place is taken by a directory cannot be written.
    stdfs::remove_all(work("user/out"));
    // Puts a directory where the entry a.txt should go, so the archive is sound and only the write
    // can fail; hence code 6 instead of 8.
    stdfs::create_directories(work("user/out/a.txt"));
    EXPECT_EQ(unzip(good), R"([["err",6]])");
}

} // namespace
