#include "tests/web/storage/StorageScriptFixture.h"

#include <filesystem>
#include <fstream>

namespace ostrel::test {
namespace {

// The page's indexedDB, through window.indexedDB as the page sees it. Every answer arrives
// only when the main-thread queue is drained, after the calling script has returned.
class IndexedDBScriptTest : public StorageScriptFixture {
protected:
    void SetUp() override
    {
        StorageScriptFixture::SetUp();
        startRuntime();
        run("var log = []; var db = null;");
    }

    // Opens `name` at `version` with a store "s" (key path "id") made during the upgrade.
    void openWithStore(const std::string& name = "game", int version = 1)
    {
        run("log = []; var request = window.indexedDB.open('" + name + "', " + std::to_string(version)
            + ");"
              "request.onupgradeneeded = function (e) { e.target.result.createObjectStore('s'); };"
              "request.onsuccess = function (e) { db = e.target.result; log.push('open'); };"
              "request.onerror = function (e) { log.push('open error ' + e.target.error.code); };");
        drain();
        ASSERT_EQ(text("log.join()"), "open");
        run("log = [];");
    }
};

TEST_F(IndexedDBScriptTest, OpenAnswersUpgradeThenSuccessAfterTheScriptReturns)
{
    run("var request = window.indexedDB.open('fresh', 2);"
        "request.onupgradeneeded = function (e) {"
        "  var r = e.target;"
        "  log.push('upgrade ' + r.readyState + ' ' + r.result.version + ' ' + r.transaction.mode);"
        "  log.push('objectStore in upgrade ' + r.transaction.objectStore('s'));"
        "  window.upgraded = r.result;"
        "  var store = r.result.createObjectStore('s');"
        "  log.push('keyPath ' + store.keyPath + ' names ' + r.result.objectStoreNames.length);"
        "};"
        "request.onsuccess = function (e) {"
        "  var r = e.target;"
        "  log.push('success same=' + (r.result === window.upgraded) + ' transaction=' + r.transaction);"
        "};"
        "log.push('returned');");
    EXPECT_EQ(text("log.join('|')"), "returned");
    EXPECT_TRUE(std::filesystem::is_regular_file(m_work + "databases/fresh"));
    drain();
    EXPECT_EQ(text("log.join('|')"),
              "returned|upgrade done 2 versionchange|objectStore in upgrade null|"
              "keyPath id names 1|success same=true transaction=null");

    // Opening again at the same or a lower version answers only success; the names list starts
    // empty, yet a transaction finds the store whose table exists.
    for (int version : {2, 1}) {
        run("log = []; var again = window.indexedDB.open('fresh', " + std::to_string(version)
            + ");"
              "again.onupgradeneeded = function () { log.push('upgrade'); };"
              "again.onsuccess = function (e) {"
              "  var d = e.target.result;"
              "  var t = d.transaction(['s', 'none'], 'readwrite');"
              "  log.push('names ' + d.objectStoreNames.length + ' store ' + t.objectStore('s').name +"
              "           ' none ' + t.objectStore('none') + ' unlisted ' + t.objectStore('x'));"
              "};");
        drain();
        EXPECT_EQ(text("log.join('|')"), "names 0 store s none null unlisted null") << version;
    }
}

TEST_F(IndexedDBScriptTest, VersionsAreConvertedAsNumbers)
{
    // Each row opens the same database in turn; the stored version rises only when the converted
    // request is higher, and a value that reads as NaN asks for version 0.
    struct Case {
        const char* version;
        const char* answers;
    } cases[] = {
        {"'2'", "upgrade|success"}, {"2", "success"},
        {"true", "success"},        {"'3.5'", "upgrade|success"},
        {"3", "success"},           {"'x'", "success"},
        {"undefined", "success"},   {"{valueOf: function () { return 4; }}", "upgrade|success"},
    };
    for (const Case& c : cases) {
        run(std::string("log = []; var r = window.indexedDB.open('versions', ") + c.version
            + ");"
              "r.onupgradeneeded = function () { log.push('upgrade'); };"
              "r.onsuccess = function () { log.push('success'); };"
              "r.onerror = function () { log.push('error'); };");
        drain();
        EXPECT_EQ(text("log.join('|')"), c.answers) << c.version;
    }
}

TEST_F(IndexedDBScriptTest, StoreRequestsAnswerInCallOrder)
{
    openWithStore();
    run("var store = db.transaction('s', 'readwrite').objectStore('s');"
        "function track(name, request) {"
        "  request.onsuccess = function (e) { log.push(name + '=' + JSON.stringify(e.target.result)); };"
        "  request.onerror = function (e) { log.push(name + ' error ' + e.target.error.code); };"
        "  return request;"
        "}"
        "track('add', store.add({id: 'a', points: 5, note: \"it's\", deep: {x: 1}, nothing: null}));"
        "track('dup', store.add({id: 'a'}));"
        "track('add2', store.add({id: 'b', points: 0.1 + 0.2}));"
        "track('put', store.put({id: 'a', points: 6}));"
        "track('putNew', store.put({id: 'c', points: 1}));"
        "track('get', store.get('a'));"
        "track('missing', store.get('zz'));"
        "track('count', store.count());"
        "track('countKey', store.count('b'));"
        "track('delete', store.delete('c'));"
        "track('countAfter', store.count());"
        "log.push('returned');");
    drain();
    EXPECT_EQ(text("log.join('|')"),
              "returned|add=\"a\"|dup error 0|add2=\"b\"|put=\"\"|putNew=\"\"|"
              "get={\"id\":\"a\",\"points\":6,\"note\":\"it's\",\"deep\":{\"x\":1},\"nothing\":null}|missing=undefined|"
              "count=3|countKey=1|"
              "delete=\"\"|countAfter=2");
    EXPECT_EQ(text("log = []; track('exact', store.get('b')); ''"), "");
    drain();
    EXPECT_EQ(text("log.join()"),
              "exact={\"id\":\"b\",\"points\":0.30000000000000004,\"note\":null,\"deep\":null,\"nothing\":null}");

    // clear leaves the store usable.
    run("log = []; track('clear', store.clear()); track('after', store.add({id: 'n'}));"
        "track('count', store.count());");
    drain();
    EXPECT_EQ(text("log.join('|') + ' ' + !!db.transaction('s').objectStore('s')"),
              "clear=null|after=\"n\"|count=1 true");
}

// What a game saves comes back as it saved it: nested objects, arrays and booleans keep their
// kinds, and a record that cannot be stored fails without leaving a trace in the store.
TEST_F(IndexedDBScriptTest, ValuesReadBackAsTheyWerePut)
{
    openWithStore();
    run("var store = db.transaction('s', 'readwrite').objectStore('s');"
        "var save = {id: 'hero', bag: {gold: 5, items: ['sword', {name: 'ring', worn: true}]},"
        "            flags: [true, false], alive: true, dead: false, pet: null, name: \"it's\"};"
        "function track(name, request) {"
        "  request.onsuccess = function (e) { log.push(name + '=' + JSON.stringify(e.target.result)); };"
        "  request.onerror = function (e) { log.push(name + ' error'); };"
        "}"
        "track('put', store.put(save));"
        "track('get', store.get('hero'));"
        "var cyclic = {id: 'loop', fresh: 1}; cyclic.self = cyclic;"
        "track('cyclic', store.put(cyclic));"
        "var wide = {id: 'wide'}; for (var i = 0; i < 2500; i++) wide['f' + i] = i;"
        "track('wide', store.put(wide));"
        "track('after', store.put({id: 'after', alive: false, f1: 1}));"
        "track('afterGet', store.get('after'));"
        "track('count', store.count());");
    drain();
    EXPECT_EQ(text("log.join('|')"),
              "put=\"\"|get=" + text("JSON.stringify(save)")
                  + "|cyclic error|wide error|after=\"\"|"
                    "afterGet={\"id\":\"after\",\"bag\":null,\"flags\":null,\"alive\":false,\"dead\":null,"
                    "\"pet\":null,\"name\":null,\"f1\":1}|count=2");
    EXPECT_TRUE(truth("JSON.stringify(save).indexOf('\"worn\":true') > 0"));
}

TEST_F(IndexedDBScriptTest, CursorsWalkTheRowsThenAnswerNull)
{
    openWithStore();
    run("var store = db.transaction('s').objectStore('s');"
        "var empty = store.openCursor();"
        "empty.onsuccess = function (e) {"
        "  var c = e.target.result;"
        "  if (c === null) { log.push('empty end'); return; }"
        "  log.push('empty ' + (c.key === undefined) + ' ' + (c.value === undefined));"
        "  c.continue();"
        "};");
    drain();
    EXPECT_EQ(text("log.join('|')"), "empty true true|empty end");

    run("log = []; store.add({id: 'a', v: 1}); store.add({id: 'b', v: 2}); store.add({id: 'c', v: 3});");
    drain();
    run("var walk = store.openCursor();"
        "walk.onsuccess = function (e) {"
        "  var c = e.target.result;"
        "  if (!c) { log.push('end'); return; }"
        "  log.push(c.key + '=' + c.value.v + ' ' + c.primaryKey + ' ' + (c.source === store));"
        "  c.continue();"
        "};"
        "var keys = store.openKeyCursor();"
        "keys.onsuccess = function (e) {"
        "  var c = e.target.result;"
        "  if (c && c.key === 'a') { log.push('keys from ' + c.key); c.advance(2); return; }"
        "  log.push(c ? 'advanced to ' + c.key + ' ' + ('value' in c) : 'keys end');"
        "  if (c) c.advance(5);"
        "};");
    drain();
    EXPECT_EQ(text("log.join('|')"), "a=1 id true|b=2 id true|c=3 id true|end|keys from a|advanced to c false");
}

TEST_F(IndexedDBScriptTest, EdgesOfTheScriptLayer)
{
    openWithStore();
    run("var store = db.transaction('s').objectStore('s');"
        "var zero = store.add({id: 0, v: 1});"
        "zero.onsuccess = zero.onerror = function () { log.push('zero answered'); };"
        "var idRow = store.add({id: 'id', v: 'the id row'});"
        "store.add({id: 'other', v: 'x'});"
        "var all = store.getAll();"
        "all.onsuccess = function (e) { log.push('getAll ' + e.target.result.v); };"
        "var quiet = store.get('other');"
        "log.push('cmp ' + window.indexedDB.cmp('a', 'b') + window.indexedDB.cmp('b', 'a') +"
        "         window.indexedDB.cmp('a', 'a'));"
        "var index = store.createIndex('byV', 'v', {unique: true});"
        "log.push('index ' + (store.index('byV') === index) + ' ' + index.unique + ' ' + index.objectStore);"
        "store.deleteIndex('byV');"
        "log.push('deleted ' + store.index('byV') + ' ' + store.indexNames.length);");
    drain();
    EXPECT_EQ(text("log.join('|')"), "cmp -110|index true true s|deleted undefined 0|getAll the id row");
    // Without a handler an answer changes nothing.
    EXPECT_EQ(text("quiet.readyState + ' ' + quiet.result + ' ' + zero.readyState"), "pending null pending");
    EXPECT_EQ(text("var e = store.count(); var out = ''; e.onsuccess = function (ev) { out = ev.target.result; }; ''"),
              "");
    drain();
    EXPECT_EQ(text("'' + out"), "2");
}

TEST_F(IndexedDBScriptTest, HostileNamesNeitherInjectNorEscape)
{
    std::ofstream(m_work + "x") << "outside";
    run("var bad = window.indexedDB.open('../x', 1);"
        "bad.onupgradeneeded = function () { log.push('upgrade'); };"
        "bad.onsuccess = function () { log.push('success'); };"
        "bad.onerror = function (e) { log.push('error ' + e.target.readyState + ' ' + e.target.error.code +"
        "  ' [' + e.target.error.message + ']'); };"
        "window.indexedDB.deleteDatabase('../x');");
    drain();
    EXPECT_EQ(text("log.join('|')"), "error done 0 [The database could not be opened.]");
    EXPECT_TRUE(std::filesystem::is_regular_file(m_work + "x"));

    openWithStore();
    run("var evil = 'a\";DROP TABLE s;--';"
        "var open = window.indexedDB.open('game', 2);"
        "open.onupgradeneeded = function (e) { e.target.result.createObjectStore(evil, {keyPath: 'k\"'}); };"
        "open.onsuccess = function (e) {"
        "  var store = e.target.result.transaction([evil, 's']).objectStore(evil);"
        "  log.push('keyPath ' + store.keyPath);"
        "  store.add({'k\"': \"v');DROP TABLE s;--\", 'x\"': 1});"
        "  store.get(\"v');DROP TABLE s;--\").onsuccess = function (ev) { log.push(JSON.stringify(ev.target.result)); "
        "};"
        "  e.target.result.transaction('s').objectStore('s').count().onsuccess = function (ev) {"
        "    log.push('s still there ' + ev.target.result); };"
        "};");
    drain();
    EXPECT_EQ(text("log.join('|')"), "keyPath k\"|{\"k\\\"\":\"v');DROP TABLE s;--\",\"x\\\"\":1}|s still there 0");
}

} // namespace
} // namespace ostrel::test
