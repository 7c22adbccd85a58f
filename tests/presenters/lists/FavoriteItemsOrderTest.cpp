// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the favourite grids: the criterion and direction table over a few tiles, and
// the sort values a collection gives its albums.

#include "presenters/lists/FavoriteItemsOrder.h"

#include "library/albums/Album.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_presenters_lists_FavoriteItemsOrderTest {

using namespace Corvelane;
using Controller::SortableVignetteItem;

namespace {

// A tile named `title` with plain byte keys (the collator's keys compare the same way).
SortableVignetteItem tile(const std::string& title, std::optional<double> date, std::optional<std::string> artist = {},
                          std::optional<std::string> composer = {}, std::optional<double> released = {})
{
    SortableVignetteItem item;
    item.tile.title = title;
    // Slot 2 holds the title, 3 the artist, 5 the composer and 15 the release date. An argument
    // left out leaves its slot empty, which is not the same as an empty string or a zero.
    item.sortValues.values[2] = title;
    if (artist) item.sortValues.values[3] = *artist;
    if (composer) item.sortValues.values[5] = *composer;
    if (released) item.sortValues.values[15] = *released;
    item.favoriteDate = date;
    return item;
}

// The items are taken by value, so a caller can sort the same list again from its starting order.
// The result is the titles joined by single spaces.
std::string order(std::vector<SortableVignetteItem> items, std::int32_t criterion, bool ascending)
{
    Controller::sortFavoriteItems(items, criterion, ascending);
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item.tile.title;
    return out;
}

}  // namespace

TEST(FavoriteItemsOrder, CriterionAndDirectionGiveTheirOrder)
{
    // c has the date 0 and e has none. The two are not a tie: an absent date sorts below 0, which
    // is why e precedes c in ascending date order although its title is later.
    const std::vector<SortableVignetteItem> items = {
        tile("b", 20, "zed", std::nullopt, 300), tile("a", 20, "amy", "bach", 100), tile("c", 0, "zed", "arne"),
        tile("d", 10, "amy", std::nullopt, 200), tile("e", std::nullopt, "zed", "bach", 200),
    };
    struct Case {
        const char* behaviour;
        std::int32_t criterion;
        bool ascending;
        const char* expected;
    };
    // Only the chosen value follows the direction. With release dates, d and e share 200 and stay
    // d before e both ways, while b (300) and the undated c change ends. A title sort has no other
    // value to lead, so it reverses outright.
    const std::vector<Case> cases = {
        {"date ascending: undated and date 0 first", 0, true, "e c d a b"},
        {"date descending: one moment in ascending title order", 0, false, "a b d c e"},
        {"title ascending", 1, true, "a b c d e"},
        {"title descending", 1, false, "e d c b a"},
        {"artist descending, each artist's albums A to Z", 2, false, "b c e a d"},
        {"artist ascending", 2, true, "a d b c e"},
        {"release date ascending, undated first, ties by title", 3, true, "c a d e b"},
        {"release date descending, ties still by title", 3, false, "b d e a c"},
        {"composer ascending: none first", 4, true, "b d c a e"},
        {"composer descending: none last", 4, false, "a e c b d"},
        {"an unknown criterion orders nothing", 5, true, "b a c d e"},
        {"a negative criterion orders nothing", -7, false, "b a c d e"},
    };
    for (const Case& c : cases) EXPECT_EQ(order(items, c.criterion, c.ascending), c.expected) << c.behaviour;
}

TEST(FavoriteItemsOrder, TheTitleTieBreakIsByteWiseWithAbsentAndPrefixFirst)
{
    SortableVignetteItem none = tile("none", 5);
    // Only the sort value is removed; the visible title stays, so the tile can still be recognised
    // in the result.
    none.sortValues.values[2].reset();
    // All dates are equal, so the title alone decides. The input is the exact reverse of the
    // expected order, and the accented title comes last only if its first byte, 0xC3, is compared
    // as unsigned with 'a' (0x61).
    const std::vector<SortableVignetteItem> items = {tile("\xc3\xa9t\xc3\xa9", 5), tile("ab", 5), tile("a", 5), none};
    EXPECT_EQ(order(items, 0, false), "none a ab \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(order(items, 0, true), "none a ab \xc3\xa9t\xc3\xa9");
}

TEST(FavoriteItemsOrder, ACollectionWithStreamingAlbumsKeysLocalAlbumsByTheirTitles)
{
    Data::Album local;
    local.albumId = 3;
    local.title = "The Wall";
    // The stored keys differ from the title and artist name on show, so each check below can tell
    // which of the two was used.
    local.sortBinaryTitle = "wall";
    local.sortBinaryAlbumArtists = std::string("pink floyd");
    local.artistIds = std::set<std::int64_t>{1};
    Data::Artist band;
    band.artist_id = 1;
    band.name = "Pink Floyd";
    local.artistsCache = std::vector<Data::Artist>{band};
    local.favoritedDate = 1000;

    SortableVignetteItem alone;
    // With false as the second argument the album gives its stored keys, and the composer slot
    // stays empty because the album has none.
    Controller::fillFavoriteAlbumSortValues(local, false, nullptr, alone);
    EXPECT_EQ(std::get<std::string>(*alone.sortValues.values[2]), "wall");
    EXPECT_EQ(std::get<std::string>(*alone.sortValues.values[3]), "pink floyd");
    EXPECT_FALSE(alone.sortValues.values[5]);
    EXPECT_EQ(alone.favoriteDate, 1000);

    SortableVignetteItem mixed;
    // With true the same album gives the title and artist name it shows, "The Wall" and "Pink
    // Floyd", in place of "wall" and "pink floyd".
    Controller::fillFavoriteAlbumSortValues(local, true, nullptr, mixed);
    EXPECT_EQ(std::get<std::string>(*mixed.sortValues.values[2]), "The Wall");
    EXPECT_EQ(std::get<std::string>(*mixed.sortValues.values[3]), "Pink Floyd");

    // The streaming album has a sort title but no artist, so slot 2 takes the sort title and slot
    // 3 stays empty. Its missing favourite date becomes 0.0, which the order above places after an
    // absent date when ascending.
    Data::Album streaming(Streaming::Service::Qobuz, "q1");
    streaming.sortTitle = "wall the";
    streaming.releaseDate = 86400;
    SortableVignetteItem online;
    Controller::fillFavoriteAlbumSortValues(streaming, true, nullptr, online);
    EXPECT_EQ(std::get<std::string>(*online.sortValues.values[2]), "wall the");
    EXPECT_FALSE(online.sortValues.values[3]);
    EXPECT_EQ(std::get<double>(*online.sortValues.values[15]), 86400.0);
    EXPECT_EQ(online.favoriteDate, 0.0);  // a service that gave no date
}

}  // namespace TestFile_presenters_lists_FavoriteItemsOrderTest
