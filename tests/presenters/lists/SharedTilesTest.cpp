// SPDX-License-Identifier: GPL-3.0-or-later
// The tiles a kept read and its views share: a holder that changes its tiles, by any change,
// changes only its own, whoever else shares them (another view, the kept read, a holder given
// the shared list), and a holder alone with its tiles changes them without a copy.

#include "presenters/lists/SharedTiles.h"
#include "presenters/lists/VignetteItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_SharedTilesTest {

using namespace Corvelane::Controller;

namespace {

std::vector<VignetteItem> threeTiles()
{
    std::vector<VignetteItem> tiles(3);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].albumId = std::int64_t(i + 1);
        tiles[i].title = "Album " + std::to_string(i + 1);
    }
    return tiles;
}

std::vector<std::int64_t> idsOf(const std::vector<VignetteItem>& tiles)
{
    std::vector<std::int64_t> ids;
    for (const VignetteItem& tile : tiles) ids.push_back(tile.albumId);
    return ids;
}

}  // namespace

TEST(SharedTiles, AChangeReachesOnlyTheHolderThatMadeIt)
{
    struct Change {
        const char* name;
        std::function<void(SharedTiles<VignetteItem>&)> make;
        std::vector<std::int64_t> after;
    };
    const Change changes[] = {
        {"a tile changed in place", [](auto& tiles) { tiles.edit()[1].albumId = 9; }, {1, 9, 3}},
        {"a tile appended", [](auto& tiles) {
             VignetteItem tile;
             tile.albumId = 4;
             tiles.push_back(tile);
         }, {1, 2, 3, 4}},
        {"a page appended", [](auto& tiles) {
             std::vector<VignetteItem> page(2);
             page[0].albumId = 4, page[1].albumId = 5;
             tiles.append(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
         }, {1, 2, 3, 4, 5}},
        {"a tile erased", [](auto& tiles) {
             auto& own = tiles.edit();
             own.erase(own.begin());
         }, {2, 3}},
        {"cleared", [](auto& tiles) { tiles.clear(); }, {}},
        {"given other tiles", [](auto& tiles) { tiles = std::vector<VignetteItem>(1); }, {0}},
    };
    struct Sharer {
        const char* name;
        // The other holder, made from the first one's tiles.
        std::function<SharedTiles<VignetteItem>(const SharedTiles<VignetteItem>&)> share;
    };
    const Sharer sharers[] = {
        {"a copy of the holder", [](const auto& tiles) { return tiles; }},
        {"a holder given the shared list", [](const auto& tiles) { return SharedTiles<VignetteItem>(tiles.shared()); }},
    };
    for (const Change& change : changes)
        for (const Sharer& sharer : sharers)
            for (const bool changerIsFirst : {true, false}) {
                SCOPED_TRACE(std::string(change.name) + ", " + sharer.name + (changerIsFirst ? ", the first changes" : ", the other changes"));
                SharedTiles<VignetteItem> first = threeTiles();
                SharedTiles<VignetteItem> other = sharer.share(first);
                ASSERT_EQ(&first.values(), &other.values()) << "shared, not copied";
                SharedTiles<VignetteItem>& changer = changerIsFirst ? first : other;
                SharedTiles<VignetteItem>& left = changerIsFirst ? other : first;
                const VignetteItem* leftTiles = left.values().data();
                change.make(changer);
                EXPECT_EQ(idsOf(changer), change.after);
                EXPECT_EQ(idsOf(left), (std::vector<std::int64_t>{1, 2, 3}));
                EXPECT_EQ(left.values().data(), leftTiles) << "the other holder's tiles stay where they were";
                EXPECT_EQ(left[1].title, "Album 2");
            }
}

TEST(SharedTiles, SharingCopiesNoTileAndAHolderAloneChangesItsOwn)
{
    SharedTiles<VignetteItem> kept = threeTiles();
    const std::uint64_t before = tilesCopied().load();
    SharedTiles<VignetteItem> view = kept;
    SharedTiles<VignetteItem> given(kept.shared());
    EXPECT_EQ(tilesCopied().load() - before, 0u);
    // Once the others let go, the last holder changes its tiles where they are.
    kept.clear();
    given.clear();
    const VignetteItem* where = view.values().data();
    view.edit()[0].title = "Mine";
    EXPECT_EQ(view.values().data(), where);
    EXPECT_EQ(tilesCopied().load() - before, 0u);
    // While another shares them, a change copies them once.
    SharedTiles<VignetteItem> again = view;
    again.edit()[0].title = "Theirs";
    EXPECT_EQ(tilesCopied().load() - before, 3u);
    EXPECT_EQ(view[0].title, "Mine");
}

}  // namespace TestFile_presenters_lists_SharedTilesTest
