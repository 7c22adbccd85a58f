// SPDX-License-Identifier: GPL-3.0-or-later
// The track panel's texts and states: one track against several, the file values' formats,
// what a radio item disables and hides, the header's background and the artists-only refill.

#include "presenters/metadata/TrackMetadataPresenter.h"

#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/TechnicalText.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_metadata_TrackPanelContentsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

// Panel contents are read here in two ways: straight from a presenter's contents(), and through
// this view, which keeps a copy of each fill in order while its other callbacks do nothing. A test
// changes rows in the fixture's library, opens a presenter on the tracks it picks and compares the
// texts and states that come back. Rows must be changed before the presenter is opened, or be read
// again through reload or refillTracks. front() is the first state shown and back() the latest; a
// reference to either may dangle once another fill is pushed.
struct ContentsView : TrackPanelView {
    std::vector<TrackPanelContents> fills;
    void showSaveButtons(bool, int) override {}
    void showSaveProgress(std::optional<float>) override {}
    void showMessage(const std::string&) override {}
    void fill(const TrackPanelContents& contents) override { fills.push_back(contents); }
};

struct PanelFixture {
    // The order of these members matters: db refers into file, and the album is inserted through
    // db, so each must be initialised after the one above it.
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    std::int64_t album = insertAlbum(db, "Kind of Blue");
    std::vector<std::int64_t> ids;

    PanelFixture()
    {
        // The queue is bound to the test's thread before any presenter exists, so that the thread
        // can later run the queue itself while it waits for a cover.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        ids.push_back(insertTrack(db, "So What", album, 0, "Jazz/So What.flac"));
        ids.push_back(insertTrack(db, "Blue in Green", album, 0, "Jazz/Blue in Green.flac"));
        // With no WHERE clause, both tracks get the same values, except track_number, which takes
        // each row's own rowid. Peak and dynamic range are left unset, to be shown as missing.
        execSql(db, "UPDATE tracks SET file_type = 'FLAC', sample_rate = 96000, bitdepth = 24, audio_channels = 2, "
                    "total_time_seconds = 6000.9, bitrate = 4608, replaygain = -7.26, dynamic_range_dr = 12, "
                    "rating = 60, genre = 'Jazz', track_number = rowid, year = 1959");
    }
    // Takes positions in ids, not database ids: {0} is "So What", {0, 1} both tracks. The rows are
    // loaded at each call, so SQL run beforehand is seen.
    std::shared_ptr<TrackMetadataPresenter> open(std::initializer_list<std::size_t> which)
    {
        std::vector<Data::Track> tracks;
        for (std::size_t i : which) tracks.push_back(Data::Track::loadById(&db, ids[i], true));
        return TrackMetadataPresenter::create(db, tracks);
    }
};

std::string several() { return Util::localizedString("MetadataMultipleValuesPlaceholder"); }

TEST(TrackPanelContents, OneTrackShowsItsFileValuesAndSeveralShowThePlaceholderOrNothing)
{
    PanelFixture f;
    const std::string na = Util::localizedString("MetadataNA");
    // An empty NA text would let the checks on peak and dynamic range pass on a blank field.
    ASSERT_FALSE(na.empty());
    const TrackPanelContents one = f.open({0})->contents(false);
    EXPECT_EQ(one.fileName.text, "So What.flac");
    EXPECT_EQ(one.fileLocation.text, "Jazz/So What.flac");
    // The expected line comes from the same formatter, so this checks which values reach it, not
    // its wording. The last argument is the mqa value, 0 here.
    EXPECT_EQ(one.fileType.text, Editor::formatTrackTechInfo("FLAC", 96000, 24, 2, 0));
    // Minutes are never folded into hours; no space before "dB"; a missing value is NA.
    EXPECT_EQ(one.duration.text, "100:00");
    // The row's bitrate is shown as stored, with a space before its unit, unlike the gain, where
    // -7.26 is rounded to one decimal and becomes -7.3dB.
    EXPECT_EQ(one.bitrate.text, "4608 kbps");
    EXPECT_EQ(one.replayGain.text, "-7.3dB");
    EXPECT_EQ(one.peak.text, na);
    EXPECT_EQ(one.dynamicRange.text, na);
    EXPECT_EQ(one.dr.text, "12");
    EXPECT_EQ(one.title.text, "So What");
    EXPECT_TRUE(one.title.enabled);
    EXPECT_TRUE(one.trackNumber.enabled);
    EXPECT_EQ(one.trackNumber.text, std::to_string(f.ids[0]));
    // The stored rating of 60 is shown as 3, so 20 stored points make one shown.
    EXPECT_EQ(one.rating.text, "3");
    EXPECT_EQ(one.year.text, "1959");
    EXPECT_TRUE(one.recomputeReplayGain.enabled);
    EXPECT_EQ(one.albumTitle.text, "Kind of Blue");

    const TrackPanelContents two = f.open({0, 1})->contents(false);
    EXPECT_EQ(two.fileName.text, several());
    EXPECT_EQ(two.fileLocation.text, several());
    // Both rows hold equal values here, yet the fields stay blank: for several tracks they depend
    // on the selection's size, not on whether the values agree.
    for (const TrackPanelField* row :
         {&two.fileType, &two.duration, &two.bitrate, &two.replayGain, &two.peak, &two.dynamicRange, &two.dr})
        EXPECT_EQ(row->text, "") << "several tracks never show NA or one track's value";
    // The fields that take one track's value only are disabled and say why.
    EXPECT_EQ(two.title.text, "");
    EXPECT_EQ(two.title.placeholder, "One title per track");
    EXPECT_FALSE(two.title.enabled);
    EXPECT_EQ(two.sortTitle.placeholder, "One sort title per track");
    EXPECT_FALSE(two.sortTitle.enabled);
    EXPECT_FALSE(two.trackNumber.enabled) << "several tracks keep their own numbers";
    EXPECT_EQ(two.trackNumber.text, "") << "the first track's number is not the selection's";
    EXPECT_EQ(two.trackNumber.placeholder, "One number per track");
    EXPECT_FALSE(two.recomputeReplayGain.enabled);
    // A value the tracks share is shown as it is, with no placeholder, and can be edited for all
    // of them.
    EXPECT_EQ(two.genre.text, "Jazz");
    EXPECT_EQ(two.genre.placeholder, "");
    EXPECT_TRUE(two.year.enabled);
}

TEST(TrackPanelContents, ARadioItemHidesTheFileRowsAndDisablesWhatItCannotCarry)
{
    PanelFixture f;
    // Only the first track's source changes, so the second still serves as the library file at the
    // end of the test.
    execSql(f.db, "UPDATE tracks SET source = 3 WHERE rowid = " + std::to_string(f.ids[0]));
    const auto presenter = f.open({0});
    ASSERT_TRUE(presenter->radioOrPodcast());
    const TrackPanelContents c = presenter->contents(false);
    for (const TrackPanelField* row : {&c.duration, &c.bitrate, &c.replayGain, &c.peak, &c.dynamicRange, &c.dr})
        EXPECT_TRUE(row->hidden);
    EXPECT_TRUE(c.recomputeReplayGain.hidden);
    EXPECT_TRUE(c.showInFilesHidden);
    EXPECT_FALSE(c.artistsEnabled);
    for (const TrackPanelField* field : {&c.grouping, &c.composer, &c.trackNumber, &c.trackCount, &c.discNumber,
                                         &c.discCount, &c.year, &c.bpm, &c.rating, &c.soloist, &c.conductor,
                                         &c.ensemble, &c.instrument, &c.style, &c.period})
        EXPECT_FALSE(field->enabled);
    // These stay editable for a radio item, so disabling the whole panel would be wrong.
    for (const TrackPanelField* field : {&c.title, &c.sortTitle, &c.genre, &c.albumTitle, &c.comment})
        EXPECT_TRUE(field->enabled);

    // A library file shows its rows.
    const TrackPanelContents file = f.open({1})->contents(false);
    EXPECT_FALSE(file.duration.hidden);
    EXPECT_FALSE(file.recomputeReplayGain.hidden);
    EXPECT_TRUE(file.artistsEnabled);
}

TEST(TrackPanelContents, TheBackgroundWaitsForACoverOnItsWayAndOtherwiseShowsTheMissingAlbum)
{
    PanelFixture f;
    EXPECT_EQ(f.open({0})->contents(false).background, TrackPanelBackground::missingAlbum);

    // A cover row whose bytes are not yet here: the background stays, the blur is hidden.
    execSql(f.db, "INSERT INTO images (image_id, data) VALUES (41, x'0A0B0C')");
    execSql(f.db, "UPDATE albums SET frontcover_image_id = 41 WHERE album_id = " + std::to_string(f.album));
    // A new presenter is needed, since the one above was opened before the album had a cover.
    const auto presenter = f.open({0});
    ContentsView view;
    presenter->setView(&view);
    // setView fills the view at once, before the queue runs, and front() on an empty vector would
    // be undefined.
    ASSERT_FALSE(view.fills.empty());
    const TrackPanelContents& waiting = view.fills.front();
    EXPECT_EQ(waiting.background, TrackPanelBackground::unchanged);
    EXPECT_TRUE(waiting.blurHidden);
    EXPECT_TRUE(waiting.artwork.empty());

    // Runs the queue on this thread until the cover's bytes arrive, for at most a minute.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->artwork().empty(); },
                                                         std::chrono::minutes(1)));
    // Taken afresh after the wait: new fills may have moved the vector's elements, so `waiting`
    // must not be read from here on.
    const TrackPanelContents& arrived = view.fills.back();
    EXPECT_FALSE(arrived.artistsOnly);
    EXPECT_EQ(arrived.background, TrackPanelBackground::artwork);
    EXPECT_FALSE(arrived.blurHidden);
    EXPECT_EQ(arrived.artwork, (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C}));
}

TEST(TrackPanelContents, PeopleRefillOnlyTheArtistsListAndTheHeaderLine)
{
    PanelFixture f;
    const auto presenter = f.open({0});
    ContentsView view;
    presenter->setView(&view);
    presenter->setArtists({{std::nullopt, "Miles Davis", "Davis, Miles"}});
    // Set after the artist, yet expected first in the header, so the order of the calls does not
    // decide the order of the names.
    presenter->setSoloist({std::nullopt, "Bill Evans", ""});
    const TrackPanelContents& last = view.fills.back();
    ASSERT_TRUE(last.artistsOnly);
    // The soloist leads the list.
    EXPECT_EQ(last.headerArtists, "Bill Evans, Miles Davis");
    // One artist and the soloist: the soloist counts as an entry of the list.
    ASSERT_EQ(last.artists.size(), 2u);
    EXPECT_TRUE(last.artistsEnabled);
    EXPECT_TRUE(last.singleItem);
    // Nothing else is written in this mode.
    EXPECT_EQ(last.headerTrackTitle, "");
    // The track does have a title; it is blank because an artists-only fill leaves it unset. A
    // view that copied every field from such a fill would wipe the panel.
    EXPECT_EQ(last.title.text, "");
    EXPECT_FALSE(last.saveButtonsShown);

    // Asked for directly, the same presenter gives the whole panel, including the soloist just
    // set.
    const TrackPanelContents full = presenter->contents(false);
    EXPECT_EQ(full.soloist.text, "Bill Evans");
    EXPECT_TRUE(full.saveButtonsShown);
    EXPECT_EQ(full.noSaveConstraintPriority, 1);
}

TEST(TrackPanelContents, TheFormatLineFollowsTheFileValuesReadAgainAndANewSelection)
{
    PanelFixture f;
    const auto presenter = f.open({0});
    EXPECT_EQ(presenter->contents(false).fileType.text, Editor::formatTrackTechInfo("FLAC", 96000, 24, 2, 0));
    // Each value of the line, changed in the row, is shown after the tracks are read again.
    const struct {
        // Holds no WHERE clause; the loop adds one for the first track.
        const char* sql;
        std::string line;
    } changes[] = {
        {"UPDATE tracks SET sample_rate = 44100", Editor::formatTrackTechInfo("FLAC", 44100, 24, 2, 0)},
        {"UPDATE tracks SET bitdepth = 16", Editor::formatTrackTechInfo("FLAC", 44100, 16, 2, 0)},
        {"UPDATE tracks SET audio_channels = 1", Editor::formatTrackTechInfo("FLAC", 44100, 16, 1, 0)},
        {"UPDATE tracks SET mqa = 1", Editor::formatTrackTechInfo("FLAC", 44100, 16, 1, 1)},
        {"UPDATE tracks SET file_type = 'ALAC'", Editor::formatTrackTechInfo("ALAC", 44100, 16, 1, 1)},
    };
    // The changes add up, so their order matters: by the second step the line has both 44100 and
    // 16, and by the last all five new values.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.sql);
        execSql(f.db, std::string(change.sql) + " WHERE track_id = " + std::to_string(f.ids[0]));
        presenter->reload(true);
        EXPECT_EQ(presenter->contents(false).fileType.text, change.line);
    }
    execSql(f.db, "UPDATE tracks SET sample_rate = 192000 WHERE track_id = " + std::to_string(f.ids[1]));
    // The second track kept its 24 bits, two channels and FLAC type, while the first is now ALAC
    // with 16 bits and one channel. Any value left over from the old selection would therefore
    // show in the line.
    presenter->refillTracks({Data::Track::loadById(&f.db, f.ids[1], true)});
    EXPECT_EQ(presenter->contents(false).fileType.text, Editor::formatTrackTechInfo("FLAC", 192000, 24, 2, 0));
}

}  // namespace TestFile_presenters_metadata_TrackPanelContentsTest
