// SPDX-License-Identifier: GPL-3.0-or-later
// The track editor on a small library: the merge of one, two and several tracks, what counts
// as modified, the people and their order, the album choice, library changes and saves.

#include "presenters/metadata/TrackMetadataPresenter.h"

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace TestFile_presenters_metadata_TrackMetadataPresenterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

struct RecordingView : TrackPanelView {
    std::vector<std::pair<bool, int>> buttons;
    std::vector<std::optional<float>> progress;
    std::vector<std::string> messages;
    int fullReloads = 0;
    int artistReloads = 0;
    void showSaveButtons(bool shown, int priority) override { buttons.push_back({shown, priority}); }
    void showSaveProgress(std::optional<float> value) override { progress.push_back(value); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    TrackPanelContents last;
    void fill(const TrackPanelContents& contents) override
    {
        ++(contents.artistsOnly ? artistReloads : fullReloads);
        last = contents;
    }
};

struct Fixture {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    std::int64_t albumA = insertAlbum(db, "Album A");
    std::int64_t albumB = insertAlbum(db, "Album B");
    std::vector<std::int64_t> ids;

    Fixture()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (const char* title : {"one", "two", "three"}) ids.push_back(insertTrack(db, title, albumA));
        execSql(db, "UPDATE tracks SET genre = 'Jazz', grouping = 'G', year = 1999, track_number = rowid, "
                    "track_count = 12");
    }
    std::vector<Data::Track> tracks(std::initializer_list<std::size_t> which)
    {
        std::vector<Data::Track> out;
        for (std::size_t i : which) out.push_back(Data::Track::loadById(&db, ids[i], true));
        return out;
    }
    static void drain()
    {
        bool reached = false;
        Dispatch::runOnMain([&] { reached = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return reached; }, std::chrono::minutes(1)));
    }
};

TEST(TrackMetadataPresenter, MergeKeepsWhatTheTracksShareAndMarksTheRest)
{
    Fixture f;
    execSql(f.db, "UPDATE tracks SET grouping = 'g' WHERE rowid = " + std::to_string(f.ids[1]));
    execSql(f.db, "UPDATE tracks SET comment = '' WHERE rowid = " + std::to_string(f.ids[0]));
    execSql(f.db, "UPDATE tracks SET track_number = NULL WHERE rowid = " + std::to_string(f.ids[2]));

    auto one = TrackMetadataPresenter::create(f.db, f.tracks({0}));
    EXPECT_EQ(one->editorKind(), 3);
    EXPECT_EQ(one->placeholder("grouping"), "");
    EXPECT_EQ(one->editedTrack().comment, std::optional<std::string>(""));
    EXPECT_TRUE(one->trackNumberEditable());

    // Letter case counts; an empty comment is not a missing one.
    auto two = TrackMetadataPresenter::create(f.db, f.tracks({0, 1}));
    EXPECT_FALSE(two->editedTrack().grouping);
    EXPECT_NE(two->placeholder("grouping"), "");
    EXPECT_NE(two->placeholder("comment"), "");
    EXPECT_EQ(two->editedTrack().genre, std::optional<std::string>("Jazz"));
    EXPECT_EQ(two->placeholder("genre"), "");
    EXPECT_EQ(two->editedTrack().trackCount, 12);
    EXPECT_FALSE(two->trackNumberEditable());
    ASSERT_TRUE(two->editedAlbum());
    EXPECT_EQ(two->editedAlbum()->title, "Album A");

    // A track without a number drops the shared track count.
    auto all = TrackMetadataPresenter::create(f.db, f.tracks({0, 1, 2}));
    EXPECT_FALSE(all->editedTrack().trackCount);
    EXPECT_EQ(all->editedTrack().year, 1999);
}

TEST(TrackMetadataPresenter, ModificationFollowsTheFieldAndTheSelection)
{
    struct Case {
        const char* name;
        std::initializer_list<std::size_t> selection;
        std::function<void(Data::Track&)> edit;
        bool modified;
    };
    const std::vector<Case> cases = {
        {"same genre", {0}, [](Data::Track& t) { t.genre = "Jazz"; }, false},
        {"new genre", {0, 1}, [](Data::Track& t) { t.genre = "Rock"; }, true},
        {"cleared genre", {0, 1, 2}, [](Data::Track& t) { t.genre.reset(); }, true},
        {"disagreeing comment left absent", {0, 1}, [](Data::Track& t) { t.comment.reset(); }, false},
        {"disagreeing comment typed", {0, 1}, [](Data::Track& t) { t.comment = "x"; }, true},
        {"title of one", {0}, [](Data::Track& t) { t.title = "other"; }, true},
        {"title of several", {0, 1}, [](Data::Track& t) { t.title = "other"; }, false},
        {"track number of several", {0, 1}, [](Data::Track& t) { t.trackNumber = 7; }, false},
        {"track number of one", {0}, [](Data::Track& t) { t.trackNumber = 7; }, true},
        {"year", {0, 1, 2}, [](Data::Track& t) { t.year = 2001; }, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        execSql(f.db, "UPDATE tracks SET comment = 'c' WHERE rowid = " + std::to_string(f.ids[0]));
        auto presenter = TrackMetadataPresenter::create(f.db, f.tracks(c.selection));
        presenter->editTrack(c.edit);
        EXPECT_EQ(presenter->modified, c.modified) << c.name;
    }
}

TEST(TrackMetadataPresenter, NumberFieldsRefuseJunkInsteadOfSavingZero)
{
    EXPECT_EQ(parseTrackNumberField("12"), std::optional<std::optional<std::int32_t>>(12));
    EXPECT_EQ(parseTrackNumberField(" 3 "), std::optional<std::optional<std::int32_t>>(3));
    const auto cleared = parseTrackNumberField("");
    ASSERT_TRUE(cleared.has_value());
    EXPECT_FALSE(cleared->has_value());
    for (const char* junk : {"abc", "1a", "-2", "99999999999", "1.5"})
        EXPECT_FALSE(parseTrackNumberField(junk).has_value()) << junk;
}

TEST(TrackMetadataPresenter, PeopleJoinTheArtistsInRoleOrderAndClearedOnesLeaveNoEmptyCard)
{
    Fixture f;
    const std::int64_t zed = insertArtist(f.db, "Zed", 0, "Zed");
    const std::int64_t abe = insertArtist(f.db, "Abe", 0, "Abe");
    for (std::int64_t id : f.ids) {
        linkTrackArtist(f.db, id, zed);
        linkTrackArtist(f.db, id, abe);
    }
    auto presenter = TrackMetadataPresenter::create(f.db, f.tracks({0, 1}));
    RecordingView view;
    presenter->setView(&view);
    ASSERT_EQ(presenter->editedArtists().size(), 2u);

    presenter->setEnsemble({std::nullopt, "Band", "Band"});
    presenter->setSoloist({zed, "Zed", "Zed"});
    presenter->setConductor({std::nullopt, "Maestro", "Maestro"});
    std::vector<std::string> names;
    for (const auto& card : presenter->editedArtists()) names.push_back(card.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Maestro", "Band", "Abe"}));
    EXPECT_TRUE(presenter->modified);
    EXPECT_EQ(view.buttons.back(), (std::pair<bool, int>{true, 1}));

    // Clearing a person removes its card and adds none with an empty name.
    presenter->setConductor({});
    presenter->setEnsemble({});
    for (const auto& card : presenter->editedArtists()) EXPECT_FALSE(card.name.empty());
    EXPECT_EQ(presenter->editedArtists().size(), 2u);

    // Removing the soloist's card clears the soloist; past the end removes nothing.
    presenter->removeArtistAt(0);
    EXPECT_EQ(presenter->editedSoloist(), ArtistIdCard{});
    presenter->removeArtistAt(9);
    EXPECT_EQ(presenter->editedArtists().size(), 1u);
}

TEST(TrackMetadataPresenter, ChosenAlbumShowsItsCoverAndALateCoverOfAnEarlierChoiceIsDropped)
{
    Fixture f;
    execSql(f.db, "INSERT INTO images (image_id, data) VALUES (41, x'0A0B0C')");
    execSql(f.db, "UPDATE albums SET frontcover_image_id = 41 WHERE album_id = " + std::to_string(f.albumB));
    auto presenter = TrackMetadataPresenter::create(f.db, f.tracks({0}));

    presenter->setAlbum(f.albumB, true, "Album B");
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->artwork().empty(); },
                                                          std::chrono::minutes(1)));
    EXPECT_EQ(presenter->editedAlbum()->title, "Album B");

    presenter->setAlbum(f.albumB, true, "Album B");
    presenter->setAlbum(0, false, "Typed");
    Fixture::drain();
    EXPECT_TRUE(presenter->artwork().empty());
    EXPECT_EQ(presenter->editedAlbum()->title, "Typed");

    // An unknown id keeps the new-album defaults.
    presenter->setAlbum(987654, true, "ignored");
    EXPECT_EQ(presenter->editedAlbum()->title, Data::Album(&f.db).title);
    EXPECT_FALSE(presenter->editedAlbum()->albumId);
    EXPECT_TRUE(presenter->modified);
}

TEST(TrackMetadataPresenter, LibraryChangesReloadOncePerChangeSetAndKeepEdits)
{
    Fixture f;
    auto presenter = TrackMetadataPresenter::create(f.db, f.tracks({0, 1}));
    const int before = presenter->reloadCount();
    // One statement touching both shown tracks twice over is one change set.
    execSql(f.db, "UPDATE tracks SET bpm = 90 WHERE rowid IN (" + std::to_string(f.ids[0]) + ","
                      + std::to_string(f.ids[1]) + ")");
    execSql(f.db, "UPDATE tracks SET bpm = 91 WHERE rowid = " + std::to_string(f.ids[2]));
    Fixture::drain();
    EXPECT_EQ(presenter->reloadCount(), before + 1);
    EXPECT_EQ(presenter->editedTrack().bpm, 90);

    presenter->editTrack([](Data::Track& t) { t.genre = "Rock"; });
    execSql(f.db, "UPDATE tracks SET year = 2005 WHERE rowid = " + std::to_string(f.ids[0]));
    Fixture::drain();
    EXPECT_EQ(presenter->editedTrack().genre, std::optional<std::string>("Rock"));
    EXPECT_TRUE(presenter->modified);
    EXPECT_EQ(presenter->selection()[0].year, 2005);
}

TEST(TrackMetadataPresenter, ALibraryChangeUnderEditsFillsTheViewOnceWithTheEditsAndSaveStaysShown)
{
    Fixture f;
    auto presenter = TrackMetadataPresenter::create(f.db, f.tracks({0}));
    RecordingView view;
    presenter->setView(&view);
    presenter->editTrack([](Data::Track& t) { t.title = "Alle"; });
    const int fills = view.fullReloads;
    const std::size_t buttons = view.buttons.size();
    // The library writes the shown track while its title is being typed.
    execSql(f.db, "UPDATE tracks SET bpm = 90 WHERE rowid = " + std::to_string(f.ids[0]));
    Fixture::drain();
    // A fill with the stored title in between would be written over the field being typed in.
    EXPECT_EQ(view.fullReloads, fills + 1);
    EXPECT_EQ(view.last.title.text, "Alle");
    EXPECT_EQ(view.buttons.size(), buttons) << "Save and Revert neither hid nor showed again";
    EXPECT_TRUE(presenter->modified);
    EXPECT_EQ(presenter->selection()[0].bpm, 90);
    presenter->setView(nullptr);
}

TEST(TrackMetadataPresenter, DeletedTrackIsNoLongerEditable)
{
    Fixture f;
    auto presenter = TrackMetadataPresenter::create(f.db, f.tracks({0}));
    execSql(f.db, "DELETE FROM tracks WHERE rowid = " + std::to_string(f.ids[0]));
    Fixture::drain();
    EXPECT_FALSE(presenter->canEdit());
    presenter->editTrack([](Data::Track& t) { t.genre = "Rock"; });
    EXPECT_FALSE(presenter->modified);
}

TEST(TrackMetadataPresenter, SaveRunsOnceClearsBusyAfterAnExceptionAndShowsTheLatestSelection)
{
    Fixture f;
    auto presenter = TrackMetadataPresenter::create(f.db, f.tracks({0}));
    RecordingView view;
    presenter->setView(&view);
    std::atomic<int> runs{0};
    presenter->saveWork = [&](const TrackMetadataPresenter::EditCopies& copies,
                              const std::function<void(float)>&) -> TrackMetadataPresenter::SaveOutcome {
        ++runs;
        EXPECT_EQ(copies.editedTrack.genre, std::optional<std::string>("Rock"));
        throw std::runtime_error("database step failed");
    };
    bool continued = false;
    presenter->afterSave = [&] { continued = true; };
    presenter->editTrack([](Data::Track& t) { t.genre = "Rock"; });
    presenter->save();
    presenter->save();
    ASSERT_TRUE(presenter->busy());
    presenter->refillTracks(f.tracks({1}));
    presenter->refillTracks(f.tracks({1, 2}));
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->busy(); }, std::chrono::minutes(1)));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(continued);
    EXPECT_FALSE(presenter->saving);
    EXPECT_EQ(view.messages, std::vector<std::string>{"database step failed"});
    ASSERT_EQ(view.progress.size(), 2u);
    EXPECT_EQ(view.progress.front(), std::optional<float>(0.0f));
    EXPECT_FALSE(view.progress.back());
    ASSERT_EQ(presenter->selection().size(), 2u);
    EXPECT_EQ(presenter->selection()[0].track_id, f.ids[1]);
    // The panel is usable again.
    presenter->editTrack([](Data::Track& t) { t.genre = "Pop"; });
    EXPECT_TRUE(presenter->modified);
}

// The tracks of a disc image or a cue sheet share one file: whichever spelling their file
// type came with, one alone is shown and not edited, and the panel says why; beside a plain
// track the selection stays editable (the save writes the plain file and leaves the shared one
// alone), and the panel says which one keeps its tags.
TEST(TrackMetadataPresenter, TracksSharingOneFileAreNotEditedAndThePanelSaysWhy)
{
    struct Case {
        const char* update;
        bool shared;
    } cases[] = {
        {"file_type = 'FLAC'", false},
        {"file_type = 'SACD ISO'", true},
        {"file_type = 'Cue Sheet'", true},
        {"file_type = 'CueSheet'", true},
        {"file_type = 'FLAC', cue_sheet_bookmark = x'00'", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        execSql(f.db, std::string("UPDATE tracks SET ") + c.update + " WHERE rowid = " + std::to_string(f.ids[1]));
        const auto alone = TrackMetadataPresenter::create(f.db, f.tracks({1}));
        EXPECT_EQ(alone->canEdit(), !c.shared) << c.update;
        EXPECT_EQ(alone->contents(false).editNotice,
                  c.shared ? "Nothing here can be edited: this track is part of a file holding several tracks (a cue "
                             "sheet's or a disc image's), whose tags no one track's edit may change."
                           : "")
            << c.update;
        const auto beside = TrackMetadataPresenter::create(f.db, f.tracks({0, 1}));
        EXPECT_TRUE(beside->canEdit()) << c.update;
        EXPECT_EQ(beside->contents(false).editNotice,
                  c.shared ? "1 of these tracks is part of a file holding several tracks (a cue sheet's or a disc "
                             "image's), whose tags no one track's edit may change: a save leaves that file as it is "
                             "and writes the others."
                           : "")
            << c.update;
        EXPECT_TRUE(beside->contents(false).genre.enabled) << c.update;
    }
}

}  // namespace TestFile_presenters_metadata_TrackMetadataPresenterTest
