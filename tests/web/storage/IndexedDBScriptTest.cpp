/*
 * Runs page scripts against window.indexedDB and compares what their handlers wrote into the
 * global array log with an exact string, so the order of answers is tested along with their
 * content. A test usually runs a script that makes requests, drains the queue so that the answers
 * arrive, and then reads log; page globals such as db, store and track live on from one script to
 * the next. Most tests begin with openWithStore, which leaves an open database in db. The
 * databases are SQLite files in the work directory's databases folder, and one test writes such a
 * file itself.
 */
#include "tests/web/storage/StorageScriptFixture.h"

#include <filesystem>
#include <fstream>

#include <sqlite3.h>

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
        // Declared at the top level, so both are page globals that handlers from any later script
        // of the test can reach.
        run("var log = []; var db = null;");
    }

    // Opens `name` at `version` with a store "s" (key path "id") made during the upgrade.
    void openWithStore(const std::string& name = "game", int version = 1)
    {
        // The name is pasted into a quoted script string, so it must not contain a single quote.
        // The store is made only in the upgrade, which needs a version above the stored one; a new
        // database at version 1 satisfies that. createObjectStore gets no options here, and the
        // key path falls back to "id".
        run("log = []; var request = window.indexedDB.open('" + name + "', " + std::to_string(version)
            + ");"
              "request.onupgradeneeded = function (e) { e.target.result.createObjectStore('s'); };"
              "request.onsuccess = function (e) { db = e.target.result; log.push('open'); };"
              "request.onerror = function (e) { log.push('open error ' + e.target.error.code); };");
        drain();
        // A lone "open" shows that the success handler ran once and the error handler not at all.
        // The log is then emptied so that tests start from nothing.
        ASSERT_EQ(text("log.join()"), "open");
        run("log = [];");
    }
};

TEST_F(IndexedDBScriptTest, OpenAnswersUpgradeThenSuccessAfterTheScriptReturns)
{
    // The upgrade handler asks for the store before making it, which must give null, and keeps the
    // database object so that the success handler can check it receives the very same one.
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
    // Nothing but the script's own entry is there yet, although the database file already exists:
    // opening happens during the call and only the answers wait for the drain.
    EXPECT_EQ(text("log.join('|')"), "returned");
    EXPECT_TRUE(std::filesystem::is_regular_file(m_work + "databases/fresh"));
    drain();
    EXPECT_EQ(text("log.join('|')"),
              "returned|upgrade done 2 versionchange|objectStore in upgrade null|"
              "keyPath id names 1|success same=true transaction=null");

    // Opening again at the same or a lower version answers only success; the names list starts
    // empty, yet a transaction finds the store whose table exists.
    for (int version : {2, 1}) {
        // Neither version is above the stored 2, so no upgrade may run. Of the two names given to
        // the transaction only "s" has a table, and "x" was never listed; both others must give
        // null.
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

// The rows form one sequence over a single database, so their order matters. '2' raises the stored
// version from 0; 2 and true (1) are not higher; '3.5' raises it and the 3 after it does not; 'x'
// and undefined ask for 0; the object's valueOf gives 4, which raises it once more.
TEST_F(IndexedDBScriptTest, VersionsAreConvertedAsNumbers)
{
    // Each row opens the same database in turn; the stored version rises only when the converted
    // request is higher, and a value that reads as NaN asks for version 0.
    struct Case {
        // Script source, pasted unquoted into the call. A row that means a string therefore
        // carries its own quotes.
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

// Makes all requests in one script without waiting in between. Each answer must reflect the
// requests made before it and none of those made after.
TEST_F(IndexedDBScriptTest, StoreRequestsAnswerInCallOrder)
{
    openWithStore();
    // track is defined at the top level, so the later scripts of this test use it too. It returns
    // the request, which lets calls be wrapped where they are made.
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
    // add answers with the key, put and delete with an empty string, and a missing key with
    // undefined. The put on "a" names only points, so the record keeps its other members. Counts
    // follow the rows: a, b and c make 3, and deleting c leaves 2.
    EXPECT_EQ(text("log.join('|')"),
              "returned|add=\"a\"|dup error 0|add2=\"b\"|put=\"\"|putNew=\"\"|"
              "get={\"id\":\"a\",\"points\":6,\"note\":\"it's\",\"deep\":{\"x\":1},\"nothing\":null}|missing=undefined|"
              "count=3|countKey=1|"
              "delete=\"\"|countAfter=2");
    // The script ends in '' so that text() has a plain value to return while the request waits for
    // the drain.
    EXPECT_EQ(text("log = []; track('exact', store.get('b')); ''"), "");
    drain();
    // 0.1 + 0.2 returns with all its digits, so the number is not shortened on its way through
    // storage. Members that only record "a" was given read as null here, since the records of this
    // store share their columns.
    EXPECT_EQ(text("log.join()"),
              "exact={\"id\":\"b\",\"points\":0.30000000000000004,\"note\":null,\"deep\":null,\"nothing\":null}");

    // clear leaves the store usable.
    run("log = []; track('clear', store.clear()); track('after', store.add({id: 'n'}));"
        "track('count', store.count());");
    drain();
    // The add made right after clear succeeds and is the only row counted, and a new transaction
    // still finds the store: clear removes rows, not the table.
    EXPECT_EQ(text("log.join('|') + ' ' + !!db.transaction('s').objectStore('s')"),
              "clear=null|after=\"n\"|count=1 true");
}

// What a game saves comes back as it saved it: nested objects, arrays and booleans keep their
// kinds, and a record that cannot be stored fails without leaving a trace in the store.
TEST_F(IndexedDBScriptTest, ValuesReadBackAsTheyWerePut)
{
    openWithStore();
    // Two records cannot be stored: one contains itself, and the other has 2501 members, more than
    // the 2000 columns SQLite allows a table by default. The record put after them is there to
    // show whether either left columns behind, because a column added to the table would turn up
    // in it as a null member.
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
    // The expected text of the first record is made by the page from the object it saved, so the
    // two must match member for member and in order. The last record shows the first one's members
    // as null and its own f1, but no "fresh" and no "f0"; the count of 2 leaves out both failed
    // puts.
    EXPECT_EQ(text("log.join('|')"),
              "put=\"\"|get=" + text("JSON.stringify(save)")
                  + "|cyclic error|wide error|after=\"\"|"
                    "afterGet={\"id\":\"after\",\"bag\":null,\"flags\":null,\"alive\":false,\"dead\":null,"
                    "\"pet\":null,\"name\":null,\"f1\":1}|count=2");
    // Confirms that the saved object really contains a nested true, without which the comparison
    // above would say nothing about booleans inside arrays.
    EXPECT_TRUE(truth("JSON.stringify(save).indexOf('\"worn\":true') > 0"));
}

TEST_F(IndexedDBScriptTest, CursorsWalkTheRowsThenAnswerNull)
{
    openWithStore();
    // On an empty store the first answer is a cursor whose key and value are undefined, and only
    // continue() brings the null that ends a walk. A page must therefore be ready for one call
    // without a row.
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

    // These adds have no handlers. They are stored all the same, as the walk below shows.
    run("log = []; store.add({id: 'a', v: 1}); store.add({id: 'b', v: 2}); store.add({id: 'c', v: 3});");
    drain();
    // The value cursor calls continue() from its own handler until it gets null, and its
    // primaryKey reads as the key path's name. The key cursor jumps two rows, from "a" to "c", and
    // has no value member.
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
    // The first cursor finishes its walk before the second gets its first answer. There is no
    // "keys end" entry: advancing by 5 from the last row brings no further call.
    EXPECT_EQ(text("log.join('|')"), "a=1 id true|b=2 id true|c=3 id true|end|keys from a|advanced to c false");
}

// A page's own description of a value, kinds included, so that what comes back can be told
// from what was put: a Date from its text, a typed array from an array, 5 from "5".
const char* kDescribe = "function describe(v) {"
                        "  if (v === null) return 'null';"
                        "  if (v instanceof Date) return 'Date(' + v.getTime() + ')';"
                        "  if (v instanceof ArrayBuffer) return 'ArrayBuffer[' + Array.from(new Uint8Array(v)) + ']';"
                        "  if (ArrayBuffer.isView(v)) return v.constructor.name + '[' + Array.from(v) + ']';"
                        "  if (Array.isArray(v)) return '[' + v.map(describe).join(',') + ']';"
                        "  if (typeof v === 'object') return '{' + Object.keys(v).map(function (k) {"
                        "    return k + ':' + describe(v[k]); }).join(',') + '}';"
                        "  return typeof v + ' ' + String(v);"
                        "}";

// The key-value pattern of game storage libraries: a store without key path, every value put
// under a key the page gives. Each kind of value comes back whole under each kind of key, an
// object's own "id" member names no row, a cursor gives each row its key, put replaces and add
// of a stored key fails with ConstraintError and keeps the row it found.
TEST_F(IndexedDBScriptTest, ValuesPutUnderTheirOwnKeysComeBackWhole)
{
    openWithStore();
    // describe puts the kind before the value, so 5 gives "number 5" and '5' gives "string 5". An
    // empty string becomes "string " with a trailing space, which explains the gaps before some
    // separators in the expected texts. null is tested first because its typeof is "object".
    run(kDescribe);
    // For each key all the values are put in turn, each followed at once by a get of the same key.
    // Answers come in call order, so a get sees the value of the put just before it and not a
    // later one. Results are collected as "ok" and "same", or as a text naming the key and value
    // by index.
    run("var store = db.transaction('s', 'readwrite').objectStore('s');"
        "var values = [{level: 7, gold: 1234, items: ['sword', {name: 'ring'}], id: 99, when: new Date(5),"
        "               bytes: new Uint8Array([1, 2, 250])},"
        "  [1, 'two', {three: 3}, null], 42.5, -0.25, 'text', '', true, false, null, new Date(1500000000000),"
        "  new Uint8Array([0, 1, 255]), new Float32Array([1.5, -2]), new Uint8Array([7, 8, 9]).buffer, {}, []];"
        "var keys = ['save1', 3, -1.5, [1, 'a'], ''];"
        "var puts = [], gets = [];"
        "keys.forEach(function (key, k) {"
        "  values.forEach(function (value, v) {"
        "    var request = store.put(value, key);"
        "    request.onsuccess = function () { puts.push('ok'); };"
        "    request.onerror = function (e) { puts.push('put ' + k + ',' + v + ' ' + e.target.error.name); };"
        "    var read = store.get(key);"
        "    read.onsuccess = function (e) {"
        "      var got = describe(e.target.result), want = describe(value);"
        "      gets.push(got === want ? 'same' : k + ',' + v + ' ' + got + ' != ' + want);"
        "    };"
        "  });"
        "});");
    drain();
    const int cases = 5 * 15;
    // Ties the constant to the script's lists, so that a value or key added to one without the
    // other stops the test here.
    ASSERT_EQ(text("'' + keys.length * values.length"), std::to_string(cases));
    // Failures are listed before the count, so a clean run gives just a space and 75, and anything
    // else shows in the message which pair went wrong.
    EXPECT_EQ(text("puts.filter(function (p) { return p !== 'ok'; }).join('|') + ' ' + puts.length"),
              " " + std::to_string(cases));
    EXPECT_EQ(text("gets.filter(function (g) { return g !== 'same'; }).join('|') + ' ' + gets.length"),
              " " + std::to_string(cases));

    // Each key holds the last value put under it; the object's id 99 named no row.
    run("log = [];"
        "store.put({level: 7, gold: 1234, id: 99}, 'save1');"
        "store.get(99).onsuccess = function (e) { log.push('by id ' + e.target.result); };"
        "store.count().onsuccess = function (e) { log.push('count ' + e.target.result); };"
        "var cursor = store.openCursor();"
        "cursor.onsuccess = function (e) {"
        "  var c = e.target.result;"
        "  if (!c) { log.push('end'); return; }"
        "  log.push(describe(c.key) + '=' + describe(c.value));"
        "  c.continue();"
        "};");
    drain();
    // The 75 puts went to five keys, so five rows remain, listed in the order the keys were first
    // used and not sorted by key. The last value of the list was [], which the four keys not
    // written again still hold.
    EXPECT_EQ(text("log.join('|')"),
              "by id undefined|count 5|string save1={level:number 7,gold:number 1234,id:number 99}|"
              "number 3=[]|number -1.5=[]|[number 1,string a]=[]|string =[]|end");

    // add(value, key) honours its key; a key already stored fails and keeps its row.
    run("log = [];"
        "function track(name, request) {"
        "  request.onsuccess = function (e) { log.push(name + ' ' + describe(e.target.result)); };"
        "  request.onerror = function (e) { log.push(name + ' ' + e.target.error.name); };"
        "}"
        "track('add new', store.add({hp: 1, id: 'x'}, 'slot2'));"
        "track('get new', store.get('slot2'));"
        "track('add again', store.add({hp: 2}, 'slot2'));"
        "track('add number again', store.add('other', 3));"
        "track('kept', store.get('slot2'));"
        "track('kept number', store.get(3));"
        "track('put replaces', store.put({hp: 3}, 'slot2'));"
        "track('replaced', store.get('slot2'));"
        "track('delete', store.delete('slot2'));"
        "track('gone', store.get('slot2'));");
    drain();
    // A refused add leaves the row as it was, under a string key and under a number alike. A put
    // with a key replaces the value as a whole: after {hp: 3} the earlier id member is gone,
    // unlike in a record stored through the key path, which keeps members the put does not name.
    EXPECT_EQ(text("log.join('|')"),
              "add new string slot2|get new {hp:number 1,id:string x}|add again ConstraintError|"
              "add number again ConstraintError|kept {hp:number 1,id:string x}|kept number []|put replaces string |"
              "replaced {hp:number 3}|delete string |gone undefined undefined");
}

// Stores that name their keys themselves are as they were: a key path member names the row of
// a record put without a key, and an autoIncrement store takes records without one.
TEST_F(IndexedDBScriptTest, StoresWithKeyPathsKeepTheirRecords)
{
    run(kDescribe);
    // Three ways for a store to name its rows: the default key path spelled out, another member as
    // the key path, and no path but generated keys.
    run("var request = window.indexedDB.open('paths', 1);"
        "request.onupgradeneeded = function (e) {"
        "  e.target.result.createObjectStore('byId', {keyPath: 'id'});"
        "  e.target.result.createObjectStore('byName', {keyPath: 'name'});"
        "  e.target.result.createObjectStore('auto', {autoIncrement: true});"
        "};"
        "request.onsuccess = function (e) { db = e.target.result; };");
    drain();
    // The same id is used three times: the second put replaces the record, and the add that
    // follows must fail, since the row exists by then.
    run("var t = db.transaction(['byId', 'byName', 'auto'], 'readwrite');"
        "var byId = t.objectStore('byId'), byName = t.objectStore('byName'), auto = t.objectStore('auto');"
        "function track(name, request) {"
        "  request.onsuccess = function (e) { log.push(name + ' ' + describe(e.target.result)); };"
        "  request.onerror = function (e) { log.push(name + ' ' + e.target.error.name); };"
        "}"
        "track('put', byId.put({id: 'a', hp: 1}));"
        "track('put again', byId.put({id: 'a', hp: 2}));"
        "track('get', byId.get('a'));"
        "track('add', byId.add({id: 'a', hp: 3}));"
        "track('named', byName.put({name: 'n1', gold: 5}));"
        "track('get named', byName.get('n1'));"
        "track('auto 1', auto.put({score: 5}));"
        "track('auto 2', auto.put({score: 6}));"
        "track('auto count', auto.count());"
        "var c = byName.openCursor();"
        "c.onsuccess = function (e) { if (e.target.result) log.push('cursor ' + e.target.result.key); };");
    drain();
    // The get shows hp 2, the later put's value. The cursor's key is the value of the store's own
    // key path member, name. Two records without a key make two rows in the generated-key store,
    // though its puts answer with an empty string and not with a key.
    EXPECT_EQ(text("log.join('|')"),
              "put string |put again string |get {id:string a,hp:number 2}|add ConstraintError|named string |"
              "get named {name:string n1,gold:number 5}|auto 1 string |auto 2 string |auto count number 2|"
              "cursor n1");
}

// A transaction hears of its requests: it completes once all of them succeeded, and a failed
// one calls the request's onerror, then the transaction's onerror and onabort, never oncomplete.
TEST_F(IndexedDBScriptTest, TransactionsCompleteOrFailWithTheirRequests)
{
    openWithStore();
    // The second put is made inside the first one's success handler, when no other request of that
    // transaction is left. "good complete" must wait for it as well, so the transaction may not
    // finish before the handler has had its turn.
    run("function watch(t, name) {"
        "  t.oncomplete = function () { log.push(name + ' complete'); };"
        "  t.onerror = function (e) { log.push(name + ' error ' + e.target.error.name); };"
        "  t.onabort = function (e) { log.push(name + ' abort ' + (e.target === t) + ' ' + t.error.name); };"
        "}"
        "var good = db.transaction('s', 'readwrite'); watch(good, 'good');"
        "good.objectStore('s').put('v1', 'k1').onsuccess = function () {"
        "  log.push('put 1');"
        "  good.objectStore('s').put('v2', 'k2').onsuccess = function () { log.push('put 2'); };"
        "};"
        "var empty = db.transaction('s', 'readonly'); watch(empty, 'empty');");
    drain();
    // The transaction without requests completes once its timer runs.
    for (int i = 0; i < 20 && text("log.join('|')").find("empty complete") == std::string::npos; ++i)
        m_harness->step();
    // A last drain picks up anything the steps above have queued before the log is read.
    drain();
    // The two transactions are independent, so nothing is expected about how their entries
    // interleave. The log is filtered by prefix and each one is compared alone; the "put" entries
    // belong to the first.
    EXPECT_EQ(text("log.filter(function (l) { return l.indexOf('good') === 0 || l.indexOf('put') === 0; }).join('|')"),
              "put 1|put 2|good complete");
    EXPECT_EQ(text("log.filter(function (l) { return l.indexOf('empty') === 0; }).join('|')"), "empty complete");

    // "k1" is still stored from the transaction above, so this add must fail. The put next to it
    // is valid, and must not bring about a completion.
    run("log = []; var bad = db.transaction('s', 'readwrite'); watch(bad, 'bad');"
        "var s = bad.objectStore('s');"
        "s.add('again', 'k1').onerror = function (e) { log.push('add ' + e.target.error.name); };"
        "s.put('v3', 'k3');");
    drain();
    // Runs all twenty steps without stopping early, so that an oncomplete sent from a timer would
    // have time to appear and fail the comparison.
    for (int i = 0; i < 20; ++i)
        m_harness->step();
    // The order is request, transaction error, transaction abort. "true" shows that the abort
    // event's target is the transaction itself, whose error member is already set at that point.
    EXPECT_EQ(text("log.join('|')"), "add ConstraintError|bad error ConstraintError|bad abort true ConstraintError");
}

// A database written before values were kept whole under every key still opens and reads as
// it did: strings, arrays and binary values stored whole, records of fields, and the record a
// page once lost to a null key, which a cursor shows under null. A value put over a record
// takes its place.
TEST_F(IndexedDBScriptTest, DatabasesOfEarlierRunsReadAsBefore)
{
    // No page script has opened a database yet in this test, so the folder may not exist, and
    // sqlite3_open does not create missing folders.
    std::filesystem::create_directories(m_work + "databases");
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open((m_work + "databases/earlier").c_str(), &file), SQLITE_OK);
    // SQLite lets a PRIMARY KEY column that is not an INTEGER hold NULL, which is how the first
    // row comes to have no id. Values stored whole sit in the column whose name starts with the
    // byte 1; the escape ends there because "v" is not a hexadecimal digit. user_version holds the
    // database's version, so opening at 1 must not start an upgrade.
    const char* rows = "CREATE TABLE \"kv\" (\"id\" PRIMARY KEY);"
                       "ALTER TABLE \"kv\" ADD \"level\";"
                       "ALTER TABLE \"kv\" ADD \"\x01value\";"
                       "INSERT INTO \"kv\" (\"level\") VALUES (3.0);"
                       "INSERT INTO \"kv\" (\"id\", \"\x01value\") VALUES ('str', 'hello');"
                       "INSERT INTO \"kv\" (\"id\", \"\x01value\") VALUES ('arr', CAST('[1,\"a\"]' AS BLOB));"
                       "INSERT INTO \"kv\" (\"id\", \"\x01value\") VALUES ('bin', X'004F5354420301FF');"
                       "INSERT INTO \"kv\" (\"id\", \"level\") VALUES ('rec', 4.0);"
                       "PRAGMA user_version = 1;";
    ASSERT_EQ(sqlite3_exec(file, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(file);
    // The test's own handle is closed before the page opens the file, leaving one user of the
    // database at a time.
    sqlite3_close(file);

    run(kDescribe);
    run("var request = window.indexedDB.open('earlier', 1);"
        "request.onupgradeneeded = function () { log.push('upgrade'); };"
        "request.onsuccess = function (e) { db = e.target.result; };");
    drain();
    run("var store = db.transaction('kv', 'readwrite').objectStore('kv');"
        "['str', 'arr', 'bin', 'rec'].forEach(function (key) {"
        "  store.get(key).onsuccess = function (e) { log.push(key + ' ' + describe(e.target.result)); };"
        "});"
        "var cursor = store.openCursor();"
        "cursor.onsuccess = function (e) {"
        "  var c = e.target.result;"
        "  if (!c) { log.push('end'); return; }"
        "  log.push(describe(c.key) + '=' + describe(c.value));"
        "  c.continue();"
        "};");
    drain();
    // No "upgrade" entry, since the requested version equals the stored one. Gets answer first,
    // then the cursor lists the rows in the order they were inserted, starting with the one under
    // null. The column for whole values never shows up as a member of a record.
    EXPECT_EQ(text("log.join('|')"),
              "str string hello|arr [number 1,string a]|bin Uint8Array[1,255]|rec {id:string rec,level:number 4}|"
              "null={id:null,level:number 3}|string str=string hello|string arr=[number 1,string a]|"
              "string bin=Uint8Array[1,255]|string rec={id:string rec,level:number 4}|end");

    run("log = []; store.put({gold: 9}, 'rec');"
        "store.get('rec').onsuccess = function (e) { log.push(describe(e.target.result)); };");
    drain();
    // The earlier id and level are gone: a value put under an explicit key takes the row over
    // entirely and is not merged with the fields found there.
    EXPECT_EQ(text("log.join('|')"), "{gold:number 9}");
}

TEST_F(IndexedDBScriptTest, EdgesOfTheScriptLayer)
{
    openWithStore();
    // Mixes answers that come at once with ones that wait. cmp, createIndex, index and deleteIndex
    // work during the call, so their entries precede getAll's even though getAll was called before
    // them.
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
    // "-110" is the three results -1, 1 and 0 written together. An index's objectStore is the
    // store's name, not the store object. getAll answers with one record, the one whose key is the
    // text "id", and the add with id 0 calls neither of its handlers.
    EXPECT_EQ(text("log.join('|')"), "cmp -110|index true true s|deleted undefined 0|getAll the id row");
    // Without a handler an answer changes nothing.
    EXPECT_EQ(text("quiet.readyState + ' ' + quiet.result + ' ' + zero.readyState"), "pending null pending");
    // Counts the rows from a second script; out is a page global, so it can be read once the drain
    // has delivered the answer.
    EXPECT_EQ(text("var e = store.count(); var out = ''; e.onsuccess = function (ev) { out = ev.target.result; }; ''"),
              "");
    drain();
    // The two rows are "id" and "other"; the add with id 0 left none.
    EXPECT_EQ(text("'' + out"), "2");
}

TEST_F(IndexedDBScriptTest, HostileNamesNeitherInjectNorEscape)
{
    // Placed where "../x" leads from the databases folder, so an open or a delete that followed
    // the path would reach an existing file.
    std::ofstream(m_work + "x") << "outside";
    run("var bad = window.indexedDB.open('../x', 1);"
        "bad.onupgradeneeded = function () { log.push('upgrade'); };"
        "bad.onsuccess = function () { log.push('success'); };"
        "bad.onerror = function (e) { log.push('error ' + e.target.readyState + ' ' + e.target.error.code +"
        "  ' [' + e.target.error.message + ']'); };"
        "window.indexedDB.deleteDatabase('../x');");
    drain();
    // The open fails with a single error answer and runs no upgrade. The delete has no handlers,
    // so its effect is judged by the file, which must still be there.
    EXPECT_EQ(text("log.join('|')"), "error done 0 [The database could not be opened.]");
    EXPECT_TRUE(std::filesystem::is_regular_file(m_work + "x"));

    // Makes "game" at version 1 with an empty store "s", the table that the names below would drop
    // if they were ever read as SQL. It also lets the next open, at version 2, run an upgrade.
    openWithStore();
    // Quote characters go into each place a page's text can reach: a double quote in the store's
    // name, the key path and a member name, where SQL quotes identifiers with it, and a single
    // quote in the key's value, where it would end a string.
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
    // The record is found again under its odd key with both member names intact, the backslashes
    // being JSON's own escapes. A count of 0 is a proper answer from "s", so its table still
    // exists and is merely empty.
    EXPECT_EQ(text("log.join('|')"), "keyPath k\"|{\"k\\\"\":\"v');DROP TABLE s;--\",\"x\\\"\":1}|s still there 0");
}

} // namespace
} // namespace ostrel::test
