// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite's memory: every block holds at least what was asked, aligned, and keeps its bytes
// through a resize; a thread's small freed blocks come back to it by size within a bound, a
// block freed on another thread is kept there, and SQLite itself works in these blocks.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteMemory.h"
#include "platform/sqlite/SqliteStatement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_platform_sqlite_SqliteMemoryTest {

using namespace Corvelane::Platform;
namespace Memory = Corvelane::Platform::SqliteMemory;

namespace {

// A block filled with a pattern from its first to its last usable byte.
void* filled(int bytes, unsigned char pattern)
{
    void* block = Memory::allocate(bytes);
    if (block)
        std::memset(block, pattern, static_cast<std::size_t>(Memory::sizeOf(block)));
    return block;
}

bool holds(const void* block, std::size_t bytes, unsigned char pattern)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i)
        if (p[i] != pattern)
            return false;
    return true;
}

}  // namespace

TEST(SqliteMemory, EveryBlockHoldsWhatWasAskedAlignedAndItsRoundedSize)
{
    for (int bytes : {1, 7, 8, 15, 16, 17, 500, 512, 513, 1023, 1024, 1025, 4096, 4400, 100000}) {
        SCOPED_TRACE(bytes);
        void* block = filled(bytes, 0x5a);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        EXPECT_GE(Memory::sizeOf(block), bytes);
        EXPECT_EQ(Memory::sizeOf(block), Memory::roundUp(bytes));
        EXPECT_TRUE(holds(block, static_cast<std::size_t>(Memory::sizeOf(block)), 0x5a));
        Memory::release(block);
    }
    EXPECT_EQ(Memory::allocate(0), nullptr);
    Memory::release(nullptr);
}

TEST(SqliteMemory, AResizeKeepsTheBytesThatFitInEitherSize)
{
    struct Case {
        int from;
        int to;
    };
    for (const Case c : {Case{20, 30}, Case{20, 200}, Case{200, 20}, Case{600, 3000}, Case{3000, 600},
                         Case{3000, 9000}, Case{9000, 3000}, Case{1024, 1025}, Case{1025, 1024}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        void* block = filled(c.from, 0xa7);
        ASSERT_NE(block, nullptr);
        void* resized = Memory::resize(block, c.to);
        ASSERT_NE(resized, nullptr);
        EXPECT_GE(Memory::sizeOf(resized), c.to);
        EXPECT_TRUE(holds(resized, static_cast<std::size_t>(std::min(c.from, c.to)), 0xa7));
        std::memset(resized, 0, static_cast<std::size_t>(Memory::sizeOf(resized)));
        Memory::release(resized);
    }
    // Within its size class a block stays where it is.
    void* block = Memory::allocate(20);
    EXPECT_EQ(Memory::resize(block, 30), block);
    Memory::release(block);
}

TEST(SqliteMemory, AThreadGetsItsFreedSmallBlocksBackWithinABound)
{
    std::thread([] {
        void* small = Memory::allocate(100);
        Memory::release(small);
        EXPECT_EQ(Memory::keptBlocks(), 1u);
        EXPECT_EQ(Memory::allocate(112), small);  // the same size once rounded
        EXPECT_EQ(Memory::keptBlocks(), 0u);
        Memory::release(small);
        // Large blocks go back to the system.
        Memory::release(Memory::allocate(5000));
        EXPECT_EQ(Memory::keptBlocks(), 1u);
    }).join();

    // Many blocks freed at once: at most 256 of a size, and half a megabyte in all.
    struct Case {
        int smallest;
        int sizes;
        std::size_t atMost;
    };
    for (const Case c : {Case{48, 1, 256}, Case{900, 100, 512u * 1024u / 912u}}) {
        SCOPED_TRACE(c.smallest);
        std::thread([c] {
            std::vector<void*> blocks;
            for (int i = 0; i < 1000; ++i)
                blocks.push_back(Memory::allocate(c.smallest + i % c.sizes));
            for (void* b : blocks)
                Memory::release(b);
            EXPECT_LE(Memory::keptBlocks(), c.atMost);
            EXPECT_GE(Memory::keptBlocks(), c.atMost * 3 / 4);
        }).join();
    }
}

TEST(SqliteMemory, ABlockFreedOnAnotherThreadIsKeptThereAndGivenBackWhenItEnds)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(filled(64, 0x11));
    std::size_t keptThere = 0;
    std::thread([&] {
        for (void* b : blocks)
            Memory::release(b);
        keptThere = Memory::keptBlocks();
        // What the thread keeps is its own to hand out.
        void* again = filled(64, 0x22);
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end());
        Memory::release(again);
    }).join();
    EXPECT_EQ(keptThere, 50u);
    // The ended thread's kept blocks went back to the system: a leak checker finds none.
}

TEST(SqliteMemory, SqliteWorksInTheseBlocks)
{
    ASSERT_EQ(sqliteInitialize(), SqliteCode::Ok);
    std::thread([] {
        SqliteConnection connection;
        ASSERT_EQ(connection.open(":memory:", 0x06 | 0x80), SqliteCode::Ok);
        connection.exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('one'), ('two'), ('three')");
        {
            SqliteStatement statement(connection, "SELECT group_concat(v, ',') FROM t ORDER BY v");
            ASSERT_TRUE(statement.step());
            EXPECT_EQ(statement.columnText(0), "one,two,three");
        }
        // The statement's cursors and values were freed into this thread's blocks.
        EXPECT_GT(Memory::keptBlocks(), 0u);
    }).join();
}

}  // namespace TestFile_platform_sqlite_SqliteMemoryTest
