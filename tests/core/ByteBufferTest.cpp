/*
 * Checks how an owned byte block is filled, trimmed, moved, swapped and adopted, and when it is
 * given up. Two helpers turn text into a buffer and back, so the tests can compare contents as
 * strings. Null data and size are checked separately from the contents, because a block may be
 * held while the buffer reads as empty.
 */
#include "runtime/core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

using ostrel::ByteBuffer;

namespace {

ByteBuffer bufferOf(const char* text)
{
    ByteBuffer buffer;
    // strlen leaves out the terminator, so "hello" gives exactly 5 bytes, which the drop counts
    // below rely on.
    EXPECT_TRUE(buffer.assign(text, std::strlen(text)));
    return buffer;
}

std::string contentOf(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

} // namespace

TEST(ByteBufferTest, AssignCopiesAndZeroLengthAllocatesNothing)
{
    char source[] = "abc";
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.assign(source, 3));
    // Changing the source afterwards shows that the buffer holds its own bytes, not the caller's
    // pointer.
    source[0] = 'x';
    EXPECT_EQ(contentOf(buffer), "abc");

    ASSERT_TRUE(buffer.assign(source, 0));
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.empty());

    // A null source never becomes a count of unreadable bytes.
    ASSERT_TRUE(buffer.assign(nullptr, 5));
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(ByteBufferTest, DropFront)
{
    // With 5 bytes held, dropping 4 leaves "o", while 5 or more frees the block; UINT64_MAX would
    // expose arithmetic that wraps.
    struct Case {
        std::uint64_t drop;
        const char* left; // null: block freed
    } cases[] = {
        {0, "hello"}, {1, "ello"}, {4, "o"}, {5, nullptr}, {6, nullptr}, {UINT64_MAX, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        ByteBuffer buffer = bufferOf("hello");
        buffer.dropFront(c.drop);
        if (c.left) {
            EXPECT_EQ(contentOf(buffer), c.left);
        } else {
            EXPECT_EQ(buffer.data(), nullptr);
            EXPECT_EQ(buffer.size(), 0u);
        }
    }
}

TEST(ByteBufferTest, MovedFromBufferIsEmptyAndReusable)
{
    ByteBuffer first = bufferOf("payload");
    // Kept to prove that the move hands over the same block instead of copying it.
    const std::uint8_t* block = first.data();
    ByteBuffer second(std::move(first));
    EXPECT_EQ(second.data(), block);
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.size(), 0u);

    first = bufferOf("again");
    EXPECT_EQ(contentOf(first), "again");
    // The target still holds "again" here, so this covers move assignment over existing contents.
    first = std::move(second);
    EXPECT_EQ(contentOf(first), "payload");
    EXPECT_TRUE(second.empty());
}

TEST(ByteBufferTest, SwapAndClear)
{
    ByteBuffer a = bufferOf("aa");
    ByteBuffer b = bufferOf("bbb");
    a.swap(b);
    EXPECT_EQ(contentOf(a), "bbb");
    EXPECT_EQ(contentOf(b), "aa");
    a.clear();
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.assign("z", 1));
    EXPECT_EQ(contentOf(a), "z");
}

TEST(ByteBufferTest, AdoptTakesTheBlockAsGiven)
{
    ByteBuffer buffer = bufferOf("old");
    // Allocated with malloc and not freed here, since adopt passes ownership to the buffer.
    void* block = std::malloc(8);
    std::memcpy(block, "12345678", 8);
    buffer.adopt(block, 8);
    EXPECT_EQ(buffer.data(), block);
    EXPECT_EQ(contentOf(buffer), "12345678");

    // A block of size 0 is held but reads as empty.
    buffer.adopt(std::malloc(4), 0);
    EXPECT_NE(buffer.data(), nullptr);
    EXPECT_TRUE(buffer.empty());

    buffer.adopt(nullptr, 16);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.empty());
}
