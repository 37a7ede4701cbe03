// localStorage setItem/getItem (the SQLite back end behind WebStorage) and
// indexedDB put/get (IDBDatabase) over 10,000 small records, against the same
// operations as bare prepared SQLite statements on a file of the same shape:
// one reused INSERT OR REPLACE, one reused SELECT. An indexedDB write runs in
// its own automatic transaction on both sides; a localStorage write is stored
// before it returns, in a transaction of its own, and each iteration still
// ends with the flush that ends a frame. "localStorage frame" writes
// 10,000 new keys into a store that already holds 10,000, against the same
// inserts bare in one transaction; the new keys are removed between
// iterations, untimed. Files live on /dev/shm when it exists, so the figures
// are the layers' own cost and not the disk's.
// Prints records per second for each and the ratios to the bare statements.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/web/storage/IDBDatabase.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/WebStorage.h"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

constexpr int kRecords = 10000;

std::map<std::string, double> g_rates;

// The first call makes the directory and later calls return the same path, so the storage layers
// and the bare files share it until main removes it.
const fs::path& workDirectory()
{
    static const fs::path path = freshBenchDirectory("storage", BenchMedium::Memory);
    return path;
}

// Built once and never changed, so the character pointers that the bare benchmarks bind with
// SQLITE_STATIC stay valid between calls.
const std::vector<std::string>& keys()
{
    static const std::vector<std::string> made = numberedKeys("key", kRecords);
    return made;
}

// The text depends only on the index, so the localStorage side and its bare partner store the same
// bytes for a key: 51 gives level 1 and score 357.
std::string valueFor(int i)
{
    return "{\"level\":" + std::to_string(i % 50) + ",\"score\":" + std::to_string(i * 7) + "}";
}

// Times each pass separately and turns the sum into a rate: 5 passes of 10,000 records in 0.5 s
// give 100,000 records per second. A body that returns false ends the benchmark before the rate is
// stored, so a failed call records no figure. When Google Benchmark calls the function again with
// more iterations, the later rate replaces the earlier one.
template<typename Body>
void measure(benchmark::State& state, const char* name, Body body)
{
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!body()) {
            state.SkipWithError("an operation failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    g_rates[name] = double(state.iterations()) * kRecords / seconds;
}

// The bare side: one connection, statements prepared once and reused.
struct Bare {
    sqlite3* db = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_stmt* read = nullptr;

    // The table must exist before the statements are prepared, because SQLite resolves table and
    // column names at that point. Pass a Bare by reference: a copy would finalize and close the
    // same handles twice.
    Bare(const char* file, const char* create, const char* writeSql, const char* readSql)
    {
        sqlite3_open((workDirectory() / file).c_str(), &db);
        sqlite3_exec(db, create, nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, writeSql, -1, &write, nullptr);
        sqlite3_prepare_v2(db, readSql, -1, &read, nullptr);
    }
    // Statements go first, since sqlite3_close refuses with SQLITE_BUSY while a prepared statement
    // is still open.
    ~Bare()
    {
        sqlite3_finalize(write);
        sqlite3_finalize(read);
        sqlite3_close(db);
    }
};

Bare& bareLocal()
{
    static Bare bare("bare-local.db", "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);",
                     "INSERT OR REPLACE INTO data values(?, ?)", "select value from data where key = ?");
    return bare;
}

Bare& bareStore()
{
    // The columns declare no type, so SQLite keeps each value as it was bound: text for id,
    // floating-point numbers for level and score.
    static Bare bare("bare-idb.db", "CREATE TABLE IF NOT EXISTS s (id PRIMARY KEY, level, score);",
                     "INSERT OR REPLACE INTO s (id, level, score) VALUES (?, ?, ?)", "SELECT * FROM s WHERE id = ?");
    return bare;
}

// The static's initializer runs this setup once, however many benchmarks ask for it. The work
// directory and the database name are set before RuntimeOptions::read(), whose result goes to
// init.
void startStorage()
{
    static bool started = [] {
        FileUtils::setWorkDirectory(workDirectory().string());
        setOptionValue("localStorageDb", "local.db");
        WebStorage::init("", 1, RuntimeOptions::read());
        return true;
    }();
    (void)started;
}

// Opens the database and creates the store s on the first call only, after the shared storage
// setup. Both indexedDB benchmarks then work on the same pointer, so the gets find what the puts
// wrote.
IDBDatabase* database()
{
    static IDBDatabase* db = [] {
        startStorage();
        // Kept for the whole run.
        IDBDatabase* made = IndexedDB::open("bench", 1, nullptr).take();
        made->createObjectStore("s", std::nullopt);
        return made;
    }();
    return db;
}

void BM_LocalStorageSetItem(benchmark::State& state)
{
    startStorage();
    measure(state, "localStorage setItem", [] {
        for (int i = 0; i < kRecords; ++i)
            WebStorage::setItem(keys()[i], valueFor(i));
        WebStorage::flush();
        return true;
    });
}

// The prefix "new" is also what the reset in BM_BareLocalTransaction deletes by, with LIKE 'new%';
// a change here must be made there too.
const std::vector<std::string>& newKeys()
{
    static const std::vector<std::string> made = [] {
        std::vector<std::string> list;
        for (int i = 0; i < kRecords; ++i)
            list.push_back("new" + std::to_string(i));
        return list;
    }();
    return made;
}

// Times `body` only; `reset` puts the store back between iterations.
template<typename Body, typename Reset>
void measureWithReset(benchmark::State& state, const char* name, Body body, Reset reset)
{
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool done = body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The stopwatch has already stopped; pausing also keeps the reset out of the time Google
        // Benchmark reports and uses to choose its iteration count. The reset comes before the
        // failure test, so it is called on that path as well.
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("an operation failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    g_rates[name] = double(state.iterations()) * kRecords / seconds;
}

void BM_LocalStorageFrame(benchmark::State& state)
{
    startStorage();
    // The store holds its 10,000 keys before the first frame.
    for (int i = 0; i < kRecords; ++i)
        WebStorage::setItem(keys()[i], valueFor(i));
    // Ends the untimed preparation, so that its writes are not left for the flush of the first
    // timed frame.
    WebStorage::flush();
    measureWithReset(
        state, "localStorage frame",
        [] {
            for (int i = 0; i < kRecords; ++i)
                WebStorage::setItem(newKeys()[i], valueFor(i));
            WebStorage::flush();
            return true;
        },
        [] {
            for (int i = 0; i < kRecords; ++i)
                WebStorage::removeItem(newKeys()[i]);
            WebStorage::flush();
        });
}

void BM_BareLocalTransaction(benchmark::State& state)
{
    Bare& bare = bareLocal();
    // Puts the same 10,000 keys in the table before timing, so the inserts meet a primary-key
    // index as full as the one on the localStorage side.
    for (int i = 0; i < kRecords; ++i) {
        std::string value = valueFor(i);
        sqlite3_bind_text(bare.write, 1, keys()[i].data(), int(keys()[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(bare.write, 2, value.data(), int(value.size()), SQLITE_STATIC);
        sqlite3_step(bare.write);
        // A stepped statement must be reset before it is bound again, or the next bind fails with
        // SQLITE_MISUSE.
        sqlite3_reset(bare.write);
    }
    measureWithReset(
        state, "bare INSERT, one transaction",
        [&] {
            sqlite3_exec(bare.db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < kRecords; ++i) {
                // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so this
                // string has to live until the step is done.
                std::string value = valueFor(i);
                sqlite3_bind_text(bare.write, 1, newKeys()[i].data(), int(newKeys()[i].size()), SQLITE_STATIC);
                sqlite3_bind_text(bare.write, 2, value.data(), int(value.size()), SQLITE_STATIC);
                if (sqlite3_step(bare.write) != SQLITE_DONE)
                    return false;
                sqlite3_reset(bare.write);
            }
            return sqlite3_exec(bare.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        },
        [&] { sqlite3_exec(bare.db, "DELETE FROM data WHERE key LIKE 'new%'", nullptr, nullptr, nullptr); });
}

void BM_LocalStorageGetItem(benchmark::State& state)
{
    startStorage();
    measure(state, "localStorage getItem", [] {
        // One flag serves the whole pass, because the first key that sets it ends the benchmark as
        // failed. The keys must be stored beforehand, which the registration order sees to.
        char missing = 0;
        for (int i = 0; i < kRecords; ++i) {
            benchmark::DoNotOptimize(WebStorage::getItem(keys()[i], &missing));
            if (missing)
                return false;
        }
        return true;
    });
}

void BM_BareLocalWrite(benchmark::State& state)
{
    Bare& bare = bareLocal();
    // With no BEGIN, SQLite commits after each step, which matches a setItem that stores in a
    // transaction of its own.
    measure(state, "bare INSERT OR REPLACE (data)", [&] {
        for (int i = 0; i < kRecords; ++i) {
            std::string value = valueFor(i);
            sqlite3_bind_text(bare.write, 1, keys()[i].data(), int(keys()[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(bare.write, 2, value.data(), int(value.size()), SQLITE_STATIC);
            if (sqlite3_step(bare.write) != SQLITE_DONE)
                return false;
            sqlite3_reset(bare.write);
        }
        return true;
    });
}

void BM_BareLocalRead(benchmark::State& state)
{
    Bare& bare = bareLocal();
    measure(state, "bare SELECT value (data)", [&] {
        for (int i = 0; i < kRecords; ++i) {
            sqlite3_bind_text(bare.read, 1, keys()[i].data(), int(keys()[i].size()), SQLITE_STATIC);
            // The key is the primary key, so a single step yields the only possible row;
            // SQLITE_DONE here would mean that the key is absent.
            if (sqlite3_step(bare.read) != SQLITE_ROW)
                return false;
            const unsigned char* text = sqlite3_column_text(bare.read, 0);
            // The column's text pointer is valid only until the statement is reset, so the copy
            // has to be made first.
            benchmark::DoNotOptimize(
                std::string(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(bare.read, 0))));
            sqlite3_reset(bare.read);
        }
        return true;
    });
}

IDBFields recordFor(int i)
{
    // Index 51 gives level 1 and score 382.5, the same numbers that BM_BareStoreWrite binds.
    // Change both together, or the two sides no longer store equal records.
    return {{"id", IDBValue::fromString(keys()[i])},
            {"level", IDBValue::fromNumber(i % 50)},
            {"score", IDBValue::fromNumber(i * 7.5)}};
}

void BM_IndexedDBPut(benchmark::State& state)
{
    IDBDatabase* db = database();
    measure(state, "indexedDB put", [db] {
        for (int i = 0; i < kRecords; ++i) {
            if (!db->put("s", "id", recordFor(i)))
                return false;
        }
        return true;
    });
}

void BM_IndexedDBGet(benchmark::State& state)
{
    IDBDatabase* db = database();
    measure(state, "indexedDB get", [db] {
        for (int i = 0; i < kRecords; ++i) {
            std::optional<std::string> row = db->get("s", "id", IDBValue::fromString(keys()[i]));
            // An empty row fails the benchmark just as a missing one does, so lookups that return
            // nothing cannot pass for fast reads.
            if (!row || row->empty())
                return false;
            benchmark::DoNotOptimize(row);
        }
        return true;
    });
}

void BM_BareStoreWrite(benchmark::State& state)
{
    Bare& bare = bareStore();
    measure(state, "bare INSERT OR REPLACE (store)", [&] {
        for (int i = 0; i < kRecords; ++i) {
            sqlite3_bind_text(bare.write, 1, keys()[i].data(), int(keys()[i].size()), SQLITE_STATIC);
            sqlite3_bind_double(bare.write, 2, i % 50);
            sqlite3_bind_double(bare.write, 3, i * 7.5);
            if (sqlite3_step(bare.write) != SQLITE_DONE)
                return false;
            sqlite3_reset(bare.write);
        }
        return true;
    });
}

void BM_BareStoreRead(benchmark::State& state)
{
    Bare& bare = bareStore();
    measure(state, "bare SELECT * (store)", [&] {
        for (int i = 0; i < kRecords; ++i) {
            sqlite3_bind_text(bare.read, 1, keys()[i].data(), int(keys()[i].size()), SQLITE_STATIC);
            if (sqlite3_step(bare.read) != SQLITE_ROW)
                return false;
            // Result columns count from 0, while bind positions count from 1, and SELECT * returns
            // them in CREATE TABLE order. Fetching all three makes the bare side pay for reading a
            // full record.
            benchmark::DoNotOptimize(sqlite3_column_text(bare.read, 0));
            benchmark::DoNotOptimize(sqlite3_column_double(bare.read, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(bare.read, 2));
            sqlite3_reset(bare.read);
        }
        return true;
    });
}

// Writes before reads, so every read finds its record.
BENCHMARK(BM_LocalStorageSetItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLocalWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalStorageGetItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLocalRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalStorageFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLocalTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedDBPut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStoreWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedDBGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStoreRead)->Unit(benchmark::kMillisecond);

// Both figures are rates, so a ratio above 1 means the layer is faster: 50,000 against 200,000
// records per second prints 0.250. A name without a recorded rate reads as 0, and a zero bare rate
// prints 0.000.
void printRatio(const char* name, const char* bare)
{
    double rate = g_rates[name];
    double bareRate = g_rates[bare];
    std::printf("%-24s %12.0f   %-32s %12.0f   %6.3f\n", name, rate, bare, bareRate,
                bareRate > 0 ? rate / bareRate : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Tested before workDirectory() is first called, so a mistyped option exits without leaving a
    // directory behind.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("records: %d per iteration, files in %s\n", kRecords, workDirectory().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-24s %12s   %-32s %12s   %6s\n", "operation", "records/s", "bare statement", "records/s", "ratio");
    printRatio("localStorage setItem", "bare INSERT OR REPLACE (data)");
    printRatio("localStorage getItem", "bare SELECT value (data)");
    printRatio("localStorage frame", "bare INSERT, one transaction");
    printRatio("indexedDB put", "bare INSERT OR REPLACE (store)");
    printRatio("indexedDB get", "bare SELECT * (store)");

    // The storage layers shut down before their files are deleted. remove_all is given an error
    // code, so a failed removal neither throws nor changes the exit status.
    WebStorage::release();
    closeAllDatabases();
    std::error_code ec;
    fs::remove_all(workDirectory(), ec);
    return 0;
}
