// SPDX-License-Identifier: GPL-3.0-or-later
// A library list's light rows: what each row reads before its record arrives, and what the rows
// of a large library hold in memory once made.

#include "library/tracks/Track.h"
#include "library/tracks/TrackListEntry.h"
#include "presenters/lists/TrackRow.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_LightTrackRowsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Entries as a library in album order reads them: ten tracks an album, each of an album's
// tracks indexed under its title (longer than a text held inside its string).
std::vector<Data::TrackListEntry> albumOrderEntries(std::size_t count)
{
    std::vector<Data::TrackListEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({static_cast<std::int64_t>(i + 1), 180.0 + static_cast<double>(i % 7) / 3.0,
                           "The Collected Recordings, Volume " + std::to_string(i / 10)});
    return entries;
}

// Bytes the process has allocated and not freed: small blocks, and the large ones mapped apart.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

TEST(LightTrackRows, EachRowReadsBackItsOwnEntry)
{
    const std::vector<Data::TrackListEntry> entries = {
        {7, 61.5, ""},
        {3, 200.25, "Abbey Road Live at the Studio Two Sessions"},
        {9, 12.0, "Abbey Road Live at the Studio Two Sessions"},
        {4, 0.0, "Beta"},
        {5, 33.0, ""},
        {6, 34.0, "Abbey Road Live at the Studio Two Sessions"},
        {8, 35.0, "Beta"},
    };
    const auto light = std::make_shared<const LightTrackRows>(nullptr, entries);
    const std::vector<TrackRow> rows = TrackRow::lightRows(light);
    ASSERT_EQ(rows.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rows[i].isLight());
        EXPECT_EQ(rows[i].trackId(), entries[i].track_id);
        EXPECT_EQ(rows[i].totalTime(), entries[i].totalTime);
        EXPECT_EQ(rows[i].listSortValue(), entries[i].sortValue);
    }
    // A record read of a light row gives its loading placeholder, which carries the same.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const TrackRow row = rows[i];
        EXPECT_EQ(row->track_id, entries[i].track_id);
        EXPECT_EQ(row->totalTime, entries[i].totalTime);
        EXPECT_EQ(row->listSortValue, entries[i].sortValue);
        EXPECT_EQ(row->type, Data::TrackType::libraryReference);
    }
}

// The rows of a 100,000-track library hold little more than the rows themselves: an entry's
// id, seconds and the index text its album's tracks share, not a copy of every entry with a
// text of its own (96 bytes a track more than the rows).
TEST(LightTrackRows, ALargeLibrarysRowsHoldLittleMoreThanTheRows)
{
    constexpr std::size_t kTracks = 100000;
    const std::size_t before = heapInUse();
    std::size_t held = 0;
    {
        // Read, then handed over as a list's read hands them.
        auto light = std::make_shared<const LightTrackRows>(nullptr, albumOrderEntries(kTracks));
        const std::vector<TrackRow> rows = TrackRow::lightRows(light);
        light.reset();
        const std::size_t after = heapInUse();
        held = after > before ? after - before : 0;
        // Still what they were read from.
        ASSERT_EQ(rows.size(), kTracks);
        EXPECT_EQ(rows[12345].trackId(), 12346);
        EXPECT_EQ(rows[12345].listSortValue(), "The Collected Recordings, Volume 1234");
    }
    const double perTrack = static_cast<double>(held) / kTracks;
    EXPECT_LE(perTrack - static_cast<double>(sizeof(TrackRow)), 28.0) << "bytes a track beyond the row itself";
}

// A row of a large library's table is its entry's place among the fetch's light rows and no
// more: the rows and what they read take a pointer to one or the other, not one to each.
TEST(LightTrackRows, ALargeLibrarysTableHoldsOnePointerARow)
{
    constexpr std::size_t kTracks = 100000;
    const std::size_t before = heapInUse();
    std::size_t held = 0;
    {
        std::vector<TrackRow> rows = TrackRow::lightRows(
            std::make_shared<const LightTrackRows>(nullptr, albumOrderEntries(kTracks)));
        const std::size_t after = heapInUse();
        held = after > before ? after - before : 0;
        ASSERT_EQ(rows.size(), kTracks);
        EXPECT_EQ(rows[54321].trackId(), 54322);
    }
    EXPECT_LE(static_cast<double>(held) / kTracks, 52.0) << "bytes a track, the rows included";
}

// Rows brought up to date after each of many writes (a play: the row read again in its place
// with its text; a retitle: the row moved to another place with a text of its own) read back
// what a fresh read of the same entries gives, and hold no more for the writes before: the
// texts of rows that went are not kept for good.
TEST(LightTrackRows, RowsBroughtUpToDateAfterManyWritesHoldWhatAFreshReadHolds)
{
    constexpr std::size_t kTracks = 1000;
    constexpr int kWrites = 20000;
    for (const bool moves : {false, true}) {
        SCOPED_TRACE(moves ? "retitled to another place" : "read again in its place");
        std::vector<Data::TrackListEntry> entries = albumOrderEntries(kTracks);
        auto light = std::make_shared<const LightTrackRows>(nullptr, entries);
        const std::size_t before = heapInUse();
        for (int n = 0; n < kWrites; ++n) {
            const std::size_t from = std::size_t(n) * 7919 % kTracks;
            Data::TrackListEntry entry = entries[from];
            if (moves) entry.sortValue = "A text of its own " + std::to_string(n);
            entries.erase(entries.begin() + std::ptrdiff_t(from));
            const std::size_t to = moves ? std::size_t(n) * 104729 % kTracks : from;
            entries.insert(entries.begin() + std::ptrdiff_t(to), entry);
            Data::TrackEntriesChange change;
            change.removed = {from};
            change.inserted = {{to, entry}};
            light = std::make_shared<const LightTrackRows>(*light, std::move(change));
        }
        const std::size_t chained = heapInUse();
        const auto fresh = std::make_shared<const LightTrackRows>(nullptr, entries);
        const std::size_t freshHeld = heapInUse() - chained;
        ASSERT_EQ(light->size(), kTracks);
        for (std::size_t i = 0; i < kTracks; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(light->trackId(i), entries[i].track_id);
            ASSERT_EQ(light->totalTime(i), entries[i].totalTime);
            ASSERT_EQ(light->sortValue(i), entries[i].sortValue);
        }
        const std::size_t held = chained > before ? chained - before : 0;
        EXPECT_LE(held, 3 * freshHeld + 256 * 1024) << "bytes held after " << kWrites << " writes";
    }
}

// A row goes from light to its placeholder, to its record and back to light, reading its own
// entry all along; a copy made on the way keeps what it was copied as, and a row of a record
// of its own (a derived record's too) reads the record.
TEST(LightTrackRows, ARowKeepsItsEntryFromLightToRecordAndBack)
{
    const std::vector<Data::TrackListEntry> entries = {{11, 60.0, "First"}, {12, 90.5, "Second"}};
    const auto light = std::make_shared<const LightTrackRows>(nullptr, entries);
    TrackRow row(light, 1);
    const TrackRow lightCopy = row;
    EXPECT_TRUE(row.isLight());
    EXPECT_TRUE(static_cast<bool>(row));
    // The placeholder, made at the first record read, is kept by the row.
    const Data::Track* placeholder = row.get();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->track_id, 12);
    EXPECT_EQ(placeholder->listSortValue, "Second");
    EXPECT_EQ(row.get(), placeholder);
    EXPECT_TRUE(row.isLight());
    EXPECT_EQ(row.trackId(), 12);
    EXPECT_EQ(row.listSortValue(), "Second");
    EXPECT_FALSE(row.lightAgain().has_value());
    // Its record.
    auto record = std::make_shared<Data::Track>(nullptr);
    record->track_id = 12;
    record->totalTime = 91.0;
    record->listSortValue = "Second, read";
    const TrackRow loaded = TrackRow::loaded(row, record);
    EXPECT_FALSE(loaded.isLight());
    EXPECT_EQ(loaded.get(), record.get());
    EXPECT_EQ(loaded.totalTime(), 91.0);
    EXPECT_EQ(loaded.listSortValue(), "Second, read");
    // A record read again for it still knows the entry; given back, the row is light again.
    const TrackRow again = TrackRow::loaded(loaded, std::make_shared<const Data::Track>(*record));
    for (const TrackRow* read : {&loaded, &again}) {
        const std::optional<TrackRow> back = read->lightAgain();
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->isLight());
        EXPECT_EQ(back->trackId(), 12);
        EXPECT_EQ(back->totalTime(), 90.5);
        EXPECT_EQ(back->listSortValue(), "Second");
        EXPECT_NE(back->get(), record.get());
        EXPECT_EQ(back->get()->track_id, 12);
    }
    // The copy taken while light is light still, its placeholder its own.
    EXPECT_TRUE(lightCopy.isLight());
    EXPECT_NE(lightCopy.get(), placeholder);
    EXPECT_EQ(lightCopy.get()->listSortValue, "Second");
    // Rows of records of their own.
    const TrackRow own(record);
    EXPECT_FALSE(own.isLight());
    EXPECT_EQ(own.get(), record.get());
    EXPECT_EQ(own.trackId(), 12);
    EXPECT_FALSE(own.lightAgain().has_value());
    const TrackRow ownLoaded = TrackRow::loaded(own, std::make_shared<const Data::Track>(*record));
    EXPECT_FALSE(ownLoaded.lightAgain().has_value());
    EXPECT_EQ(ownLoaded.totalTime(), 91.0);
    const TrackRow none;
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(none.trackId(), std::nullopt);
    EXPECT_EQ(none.totalTime(), 0.0);
}

}  // namespace TestFile_presenters_lists_LightTrackRowsTest
