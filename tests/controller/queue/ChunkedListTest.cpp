// SPDX-License-Identifier: GPL-3.0-or-later
// The chunked list against a plain vector under random edits, with every earlier version
// kept and checked unchanged afterwards, and what an edit of a long list shares.

#include "controller/queue/ChunkedList.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace Corvelane::Controller {
namespace TestFile_controller_queue_ChunkedListTest {
namespace {

using List = ChunkedList<std::shared_ptr<const int>>;

// Makes the same random edits to a ChunkedList and to a plain vector, and compares the two by way
// of this function, which reads the list once by iterator and once by index. Copies of the list
// are kept along the way with the values they held, and are checked after the last edit, when a
// write into a chunk they share would show. A second test counts the chunks that a copy still
// shares after one edit.
std::vector<int> valuesOf(const List& list)
{
    std::vector<int> values;
    for (const auto& value : list) values.push_back(*value);
    // Indexing must agree with walking.
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(*list[i], values[i]) << i;
    return values;
}

TEST(ChunkedList, EditsMatchAPlainVectorAndLeaveEveryCopyAsItWas)
{
    // A fixed seed, used with % and no distribution, gives the same edits on every run, so a
    // failing step number can be found again.
    std::mt19937 random(7);
    int next = 0;
    const auto fresh = [&] { return std::make_shared<const int>(next++); };
    List list;
    std::vector<int> expected;
    std::vector<std::pair<List, std::vector<int>>> versions;
    for (int step = 0; step < 3000; ++step) {
        if (step % 10 == 0) versions.emplace_back(list, expected);
        const std::size_t n = expected.size();
        switch (random() % 6) {
        case 0: {  // push_back
            const auto value = fresh();
            expected.push_back(*value);
            list.push_back(value);
            break;
        }
        case 1: {  // insert a run anywhere, past the end too
            // Up to two places past the end. The vector's place is held to n, while the list gets
            // at as it is and has to do the same itself. Adding 3 also keeps the modulus from
            // being zero on an empty list.
            const std::size_t at = random() % (n + 3);
            std::vector<std::shared_ptr<const int>> run(random() % 400);
            for (auto& value : run) value = fresh();
            std::vector<int> plain;
            for (const auto& value : run) plain.push_back(*value);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(std::min(at, n)), plain.begin(),
                            plain.end());
            list.insert(at, run);
            break;
        }
        case 2: {  // erase scattered indices, with repeats and out-of-range ones
            std::vector<std::size_t> indices(random() % 40);
            for (auto& index : indices) index = random() % (n + 5);
            std::vector<bool> gone(n, false);
            // Marks are set against the old length: all indices mean places before the erase,
            // repeats count once and those from n up do nothing.
            for (auto index : indices)
                if (index < n) gone[index] = true;
            std::vector<int> kept;
            for (std::size_t i = 0; i < n; ++i)
                if (!gone[i]) kept.push_back(expected[i]);
            expected = kept;
            list.erase(indices);
            break;
        }
        case 3:  // set
            if (n > 0) {
                const std::size_t at = random() % n;
                const auto value = fresh();
                expected[at] = *value;
                list.set(at, value);
            }
            break;
        case 4: {  // truncate
            // Cuts off at most 299 and never the last one left: 1000 leaves 701 to 1000, 5 leaves
            // 1 to 5.
            const std::size_t keep = n - (n > 0 ? random() % std::min<std::size_t>(n, 300) : 0);
            expected.resize(keep);
            list.truncate(keep);
            break;
        }
        default:  // a whole new list
            if (random() % 20 == 0) {
                std::vector<std::shared_ptr<const int>> values(random() % 1000);
                expected.clear();
                for (auto& value : values) {
                    value = fresh();
                    expected.push_back(*value);
                }
                list = List(values);
            }
            break;
        }
        ASSERT_EQ(list.size(), expected.size()) << "step " << step;
        if (step % 50 == 0) { ASSERT_EQ(valuesOf(list), expected) << "step " << step; }
    }
    ASSERT_EQ(valuesOf(list), expected);
    for (std::size_t v = 0; v < versions.size(); ++v)
        ASSERT_EQ(valuesOf(versions[v].first), versions[v].second) << "version " << v;
}

TEST(ChunkedList, AnEditOfALongListSharesTheChunksItDidNotTouch)
{
    std::vector<std::shared_ptr<const int>> values(100000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::make_shared<const int>(static_cast<int>(i));
    const List original(values);
    const std::size_t chunks = (values.size() + List::kChunkSize - 1) / List::kChunkSize;
    ASSERT_EQ(original.sharedChunks(original), chunks);

    List erased(original);
    // The three indices lie in three different chunks, so three are made anew, and the others stay
    // shared although many of their elements now have lower indices. An insert that refilled
    // everything behind it would lose far more than one.
    erased.erase({5, 50000, 99999});
    EXPECT_EQ(erased.sharedChunks(original), chunks - 3);
    List inserted(original);
    inserted.insert(70000, {std::make_shared<const int>(-1)});
    EXPECT_EQ(inserted.sharedChunks(original), chunks - 1);
    List changed(original);
    changed.set(3, std::make_shared<const int>(-2));
    EXPECT_EQ(changed.sharedChunks(original), chunks - 1);
    EXPECT_EQ(*original[3], 3);
    EXPECT_EQ(*changed[3], -2);
}

}  // namespace
}  // namespace TestFile_controller_queue_ChunkedListTest
}  // namespace Corvelane::Controller
