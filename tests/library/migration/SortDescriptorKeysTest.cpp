// SPDX-License-Identifier: GPL-3.0-or-later
// The older editions' stored sort keys as the library's sort criteria.

#include "library/migration/SortDescriptorKeys.h"

#include <gtest/gtest.h>

namespace TestFile_library_migration_SortDescriptorKeysTest {

using Corvelane::Data::toTrackSortDesc;

TEST(SortDescriptorKeys, EveryStoredFormGivesItsKey)
{
    // Several names share one number: title and sort_binary_title both stand for 0, and
    // total_time_seconds and totalTime both for 11. The numbers are those of the library's sort
    // keys, so renumbering a key there means changing its rows here.
    const std::pair<const char*, int> forms[] = {
        {"title", 0}, {"sort_binary_title", 0}, {"artistsNames", 1}, {"sort_binary_artists", 1},
        {"album.title", 2}, {"sort_binary_album", 2}, {"album.albumArtistsNames", 3},
        {"sort_binary_album_artists", 3}, {"genre", 4}, {"genre.name", 4}, {"composer.name", 5},
        {"sort_binary_composer", 5}, {"grouping", 6}, {"instrument", 7}, {"period", 8}, {"style", 9},
        {"rating", 10}, {"total_time_seconds", 11}, {"totalTime", 11}, {"track_number", 12},
        {"trackNumber", 12}, {"disc_number", 13}, {"discNumber", 13}, {"comment", 14}, {"comments", 14},
        {"release_date", 15}, {"releaseDate", 15}, {"year", 16}, {"added_date", 17}, {"addedDate", 17},
        {"modified_date", 18}, {"lastModifiedDate", 18}, {"bitrate", 19}, {"loudness_dynamic_range", 20},
        {"dynamic_range_dr", 21}, {"sample_rate", 22}, {"sampleRate", 22}, {"bitdepth", 23},
        {"audio_channels", 24}, {"audioChannels", 24}, {"mqa", 25}, {"bpm", 26}, {"play_count", 27},
        {"playCount", 27}, {"last_played_date", 28}, {"lastPlayedDate", 28}, {"skip_count", 29},
        {"skipCount", 29}, {"last_skip_date", 30}, {"lastSkipDate", 30}, {"location_rel_path", 31},
        {"locationRelPath", 31}, {"file_type", 32}, {"fileType", 32},
    };
    // One flag for each number from 0 to 32, which makes 33. A new key needs a larger array and a
    // higher bound in the last loop, as a row numbered 33 would write past the end.
    bool reached[33] = {};
    for (const auto& [name, key] : forms)
        for (const bool ascending : {true, false}) {
            const auto descriptor = toTrackSortDesc(name, ascending);
            // ASSERT leaves the test here, because the lines below dereference the descriptor.
            ASSERT_TRUE(descriptor.has_value()) << name;
            EXPECT_EQ(descriptor->key, key) << name;
            EXPECT_EQ(descriptor->ascending, ascending) << name;
            reached[key] = true;
        }
    // A key whose rows were all taken out of the table would go unnoticed in the loop above; its
    // flag stays false and is named here.
    for (int key = 0; key <= 32; ++key) EXPECT_TRUE(reached[key]) << "every key has a stored form: " << key;
}

TEST(SortDescriptorKeys, KeysTheLibraryCannotSortOnGiveNothing)
{
    // Names are matched exactly: "title" is accepted above, while a capital letter or a trailing
    // space is enough to give no descriptor.
    for (const char* name : {"conductor.name", "ensemble.name", "soloistsNames", "recordingLocation", "Title", "title ",
                             "TITLE", ""})
        EXPECT_FALSE(toTrackSortDesc(name, true).has_value()) << "'" << name << "'";
}

}  // namespace TestFile_library_migration_SortDescriptorKeysTest
