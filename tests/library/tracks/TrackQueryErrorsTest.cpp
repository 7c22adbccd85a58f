// SPDX-License-Identifier: GPL-3.0-or-later
// Listings that cannot run report failure instead of an empty success.

#include "library/db/LibraryDatabase.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_tracks_TrackQueryErrorsTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

// Runs the folder, suggestion and genre queries on a database file that was given no tracks table
// and expects false from each of them.
TEST(TrackQueryErrors, ListingsWithoutATracksTableFail)
{
    TempDir dir;
    LibraryDatabase db(dir.file("empty.sqlite"));
    std::vector<TrackListEntry> entries;
    std::vector<std::string> values;
    for (bool deep : {false, true})
        EXPECT_FALSE(db.runSync([&] { return Track::folderTrackEntries("DEV", "Music", std::nullopt, deep, db, entries); }));
    EXPECT_FALSE(db.runSync([&] { return Track::tagValueSuggestions(db, Track::TagField::genre, "Ro", 50, values); }));
    EXPECT_FALSE(db.runSync([&] { return Track::allGenres(db, values); }));
    // The calls share these two vectors, so one check at the end shows that none of them left a
    // partial result.
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(values.empty());
}

}  // namespace TestFile_library_tracks_TrackQueryErrorsTest
