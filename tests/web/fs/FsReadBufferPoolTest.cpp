/*
 * Checks a pool that reads whole files into reusable memory blocks. A read hands out a block,
 * destroying the block gives its memory back, and a later read of a similar size takes that memory
 * again, so the tests follow block addresses and idleBytes() through such cycles. They also check
 * the bound on idle memory, that a block keeps its pool alive, and that a block may be freed on
 * another thread than the one that read it.
 */
#include "runtime/web/fs/FsReadBufferPool.h"

#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

// Returns the bytes it wrote, for comparison with what the pool reads. An existing file is
// truncated first, so one path can serve several sizes in turn.
std::string writeFile(const std::string& path, std::size_t size, char fill)
{
    std::string bytes(size, fill);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed open is recorded without leaving the function, because the ASSERT macros need a
    // function that returns void.
    EXPECT_NE(file, nullptr);
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return bytes;
}

TEST(FsReadBufferPoolTest, FreedBlocksServeTheNextReadsWithTheirOwnBytes)
{
    test::TempContainer container;
    std::string path = container.path() + "/big.bin";
    auto pool = std::make_shared<FsReadBufferPool>();

    // One byte short of the minimum, the pool answers null, as it does for a missing file and for
    // a directory.
    writeFile(path, FsReadBufferPool::kMinimumSize - 1, 's');
    EXPECT_EQ(pool->readFile(path), nullptr) << "small files are read the ordinary way";
    EXPECT_EQ(pool->readFile(container.path() + "/none"), nullptr);
    EXPECT_EQ(pool->readFile(container.path()), nullptr);

    std::string first = writeFile(path, 400 * 1024, 'a');
    auto block = pool->readFile(path);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block->bytes), block->size), first);
    void* memory = block->bytes;
    block.reset();
    EXPECT_EQ(pool->idleBytes(), 400u * 1024);

    // A shorter file reuses the block; only its own bytes are handed out.
    std::string second = writeFile(path, 300 * 1024, 'b');
    block = pool->readFile(path);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->bytes, memory);
    EXPECT_EQ(std::string(static_cast<char*>(block->bytes), block->size), second);
    // The whole 400 KiB block has left the idle set, though the file fills only 300 KiB of it.
    EXPECT_EQ(pool->idleBytes(), 0u);

    // Neither a larger file nor one of less than half the block's size takes it.
    block.reset();
    writeFile(path, 500 * 1024, 'c');
    auto larger = pool->readFile(path);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger->bytes, memory);
    larger.reset();
    // The 400 KiB block that was passed over and the new 500 KiB one are both idle now.
    EXPECT_EQ(pool->idleBytes(), 900u * 1024);
    block.reset();

    // A fresh pool is needed, since the first one's idle 400 KiB block would serve a 300 KiB read.
    // Here the one idle block is 1 MiB, and 300 KiB is under its half of 512 KiB.
    auto other = std::make_shared<FsReadBufferPool>();
    writeFile(path, 1u << 20, 'e');
    block = other->readFile(path);
    ASSERT_NE(block, nullptr);
    memory = block->bytes;
    block.reset();
    std::string small = writeFile(path, 300 * 1024, 'f');
    block = other->readFile(path);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block->bytes, memory);
    EXPECT_EQ(std::string(static_cast<char*>(block->bytes), block->size), small);
}

TEST(FsReadBufferPoolTest, IdleMemoryIsBoundedAndOutlivesNoBlock)
{
    test::TempContainer container;
    std::string path = container.path() + "/big.bin";
    std::size_t size = 8u << 20;
    writeFile(path, size, 'x');
    auto pool = std::make_shared<FsReadBufferPool>();
    std::vector<std::unique_ptr<FsReadBufferPool::Block>> blocks;
    // The blocks are all held at once, so none can reuse another's memory, and there are three
    // more than the bound has room for.
    for (std::size_t i = 0; i < FsReadBufferPool::kMaxIdleBytes / size + 3; ++i) {
        blocks.push_back(pool->readFile(path));
        ASSERT_NE(blocks.back(), nullptr);
    }
    blocks.clear();
    EXPECT_EQ(pool->idleBytes(), FsReadBufferPool::kMaxIdleBytes);

    // A block keeps its pool: dropping the last other owner first frees nothing early.
    auto block = pool->readFile(path);
    std::weak_ptr<FsReadBufferPool> weak = pool;
    // From here the block is the pool's only owner, so freeing it must also end the pool.
    pool.reset();
    EXPECT_FALSE(weak.expired());
    block.reset();
    EXPECT_TRUE(weak.expired());
}

// Reads run on the task workers and blocks come back on the collector's threads: blocks taken
// and given back on several threads at once each hold their own file's bytes, and what is idle
// afterwards stays within the bound.
TEST(FsReadBufferPoolTest, BlocksTakenAndFreedOnManyThreadsKeepTheirBytes)
{
    test::TempContainer container;
    auto pool = std::make_shared<FsReadBufferPool>();
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(container.path() + "/file" + std::to_string(i));
        contents.push_back(writeFile(paths.back(), (300 + 100 * i) * 1024, static_cast<char>('a' + i)));
    }
    // Blocks read on one thread are freed on another, as the collector frees them.
    std::mutex handedMutex;
    std::vector<std::unique_ptr<FsReadBufferPool::Block>> handed;
    std::vector<std::thread> readers;
    std::atomic<int> wrong {0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // In the same round the four threads read four different files: in round 3, thread
                // 0 reads file 3 and thread 1 reads file 0.
                std::size_t which = static_cast<std::size_t>((t + round) % 4);
                auto block = pool->readFile(paths[which]);
                // A null block counts as wrong but is still handed over, so the collector reaches
                // its 4 * 30 = 120 blocks either way.
                if (!block || std::string_view(static_cast<char*>(block->bytes), block->size) != contents[which])
                    ++wrong;
                std::lock_guard lock(handedMutex);
                handed.push_back(std::move(block));
            }
        });
    }
    std::thread collector([&] {
        for (int freed = 0; freed < 120;) {
            // Declared outside the locked scope, so the block is freed after the mutex is
            // released.
            std::unique_ptr<FsReadBufferPool::Block> block;
            // The flag is separate from the pointer because a failed read hands over a null block,
            // which has to be counted too.
            bool taken = false;
            {
                std::lock_guard lock(handedMutex);
                if (!handed.empty()) {
                    block = std::move(handed.back());
                    handed.pop_back();
                    taken = true;
                }
            }
            if (taken)
                ++freed;
            else
                std::this_thread::yield();
        }
    });
    for (std::thread& reader : readers)
        reader.join();
    collector.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(pool->idleBytes(), FsReadBufferPool::kMaxIdleBytes);
    EXPECT_GT(pool->idleBytes(), 0u);
}

} // namespace
