// Where localStorage's syncs happen: a game that saves every frame must not have the frame wait
// for the disk. Every write is in the file (handed to the kernel) when it returns, without a
// sync; the syncs of folding the log back into the file happen on the store's own thread. The
// files go through a VFS of the test's own that counts each sync by the thread that made it.

#include "tests/web/storage/StorageScriptFixture.h"

#include "runtime/web/storage/LocalStorage.h"
#include "runtime/web/storage/WalCheckpointer.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace ostrel::test {
namespace {

// Syncs made on the thread that runs the test (the game's main thread) and on any other.
std::atomic<int> g_mainSyncs {0};
std::atomic<int> g_otherSyncs {0};
std::thread::id g_mainThread;

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<CountingFile*>(file)->real;
}

int countedSync(sqlite3_file* file, int flags)
{
    (std::this_thread::get_id() == g_mainThread ? g_mainSyncs : g_otherSyncs)++;
    return real(file)->pMethods->xSync(real(file), flags);
}

// Every other operation goes to the real file unchanged.
const sqlite3_io_methods kCountingMethods = {
    3,
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), b, n, o); },
    [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); },
    countedSync,
    [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); },
    [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
    [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
    [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
    [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
        return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
    },
    [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
};

sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_counting;

int countingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* counted = reinterpret_cast<CountingFile*>(file);
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    int result = g_unix->xOpen(g_unix, name, counted->real, flags, outFlags);
    // A file the real VFS did not open has nothing to close.
    counted->base.pMethods = counted->real->pMethods ? &kCountingMethods : nullptr;
    return result;
}

class LocalStorageSyncTest : public StorageScriptFixture {
protected:
    void SetUp() override
    {
        StorageScriptFixture::SetUp();
        g_mainThread = std::this_thread::get_id();
        g_unix = sqlite3_vfs_find("unix");
        ASSERT_NE(g_unix, nullptr);
        g_counting = *g_unix;
        g_counting.zName = "counting-syncs";
        g_counting.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_unix->szOsFile;
        g_counting.xOpen = countingOpen;
        g_counting.pNext = nullptr;
        ASSERT_EQ(sqlite3_vfs_register(&g_counting, 1), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_vfs_unregister(&g_counting);
        sqlite3_vfs_register(g_unix, 1);
        StorageScriptFixture::TearDown();
    }
};

// 200 frames of 20 saves of 100 characters, far more log than one fold's worth, with the rest of
// each frame given to the store's thread, as the display's wait gives it.
TEST_F(LocalStorageSyncTest, FramesOfSavesNeverSyncOnTheMainThread)
{
    LocalStorage store("every-frame");
    LocalStorage reader("every-frame");
    ASSERT_NE(store.checkpointer(), nullptr);
    g_mainSyncs = 0;
    g_otherSyncs = 0;
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(store.beginItemWrite());
            store.setItem("save" + std::to_string((frame * 20 + i) % 400),
                          std::string(100, char('a' + (frame + i) % 26)));
            ASSERT_TRUE(store.endItemWrite(true));
        }
        store.flush();
        // Each write is there for another connection at once, synced or not.
        char missing = 1;
        EXPECT_EQ(reader.getItem("save" + std::to_string((frame * 20 + 19) % 400), &missing),
                  std::string(100, char('a' + (frame + 19) % 26)));
        store.checkpointer()->drain();
    }
    // The folds' syncs are the thread's. The main thread's only sync is the log's new header when
    // the next write starts a folded log over (SQLite orders it before the frames that follow it),
    // so it makes at most one for each whole fold, never one for each frame.
    int folds = store.checkpointer()->completed();
    EXPECT_GT(folds, 0);
    EXPECT_GT(g_otherSyncs.load(), 0);
    EXPECT_LE(g_mainSyncs.load(), folds);
    EXPECT_LT(g_mainSyncs.load(), 200 / 4);
    std::error_code error;
    EXPECT_LT(std::filesystem::file_size(store.path() + "-wal", error), 4u << 20);
}

} // namespace
} // namespace ostrel::test
