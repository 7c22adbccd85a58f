// SPDX-License-Identifier: GPL-3.0-or-later
// The track editor's save, undo and redo end to end on a FLAC, an MP3 and an M4A file tagged
// by mutagen: tags read back by mutagen, rows by the sqlite3 shell, decoded audio hashed.

#include "presenters/metadata/TrackEditSave.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "presenters/lists/TracksListModel.h"
#include "remote/core/RecordingRemoteControl.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include "tests/support/AudioFixtures.h"

namespace TestFile_presenters_metadata_TrackEditSaveTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

// Every column a save may change, the file times left out (the save stores the new ones).
// (The library keeps its file locked while open, so the rows are read through its connection.)
const char* trackRowsSql =
    "SELECT group_concat(line, char(10)) FROM (SELECT t.track_id || '|' || t.title || '|' || ifnull(t.genre,'-') "
    "|| '|' || ifnull(t.year,'-') || '|' || ifnull(t.comment,'-') || '|' || ifnull(t.track_number,'-') || '|' "
    "|| ifnull(t.track_count,'-') || '|' || ifnull(t.album_id,'-') || '|' "
    "|| ifnull((SELECT name FROM artists WHERE artist_id = t.composer_id),'-') || '|' "
    "|| ifnull((SELECT name FROM artists WHERE artist_id = t.soloist_id),'-') || '|' "
    "|| ifnull((SELECT group_concat(a.name) FROM tracks_artists ta JOIN artists a ON a.artist_id = ta.artist_id "
    "WHERE ta.track_id = t.track_id),'-') AS line FROM tracks t ORDER BY t.track_id)";

// Keeps only the texts of showMessage. The report and the end-of-save calls are not overridden
// here, so the base class's own versions take them.
struct MessageView : TrackPanelView {
    std::vector<std::string> messages;
    void showSaveButtons(bool, int) override {}
    void showSaveProgress(std::optional<float>) override {}
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void fill(const TrackPanelContents&) override {}
};

// A library with one album and three tagged files, each with its row. The order of the members
// matters: db binds to what file owns, and albumId is inserted through db. undo comes after file,
// so its entries are destroyed while the library still exists.
struct SaveFixture {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    UndoStack undo;
    std::int64_t albumId = insertAlbum(db, "Old Album");
    std::vector<std::string> paths;
    std::vector<std::int64_t> ids;
    std::vector<std::string> reports;

    SaveFixture()
    {
        // The end of a save arrives through the main queue, which saveAndWait runs on this thread,
        // so the queue is bound before a presenter is opened.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        const char* kinds[] = {"flac", "mp3", "aac"};
        const char* names[] = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i) {
            // paths and ids grow together, so one index names the same track in both: 0 is the
            // FLAC, 1 the MP3, 2 the M4A. The tests select tracks by these indexes.
            paths.push_back(makeSeededFile(file.dir, kinds[i], names[i]));
            ids.push_back(insertTrackOfFile(db, names[i], albumId, paths.back()));
        }
    }
    // The dumps of the three files in one text. The separator after each keeps a tag that moved
    // from one file to the next from going unnoticed.
    std::string tags()
    {
        std::string all;
        for (const auto& path : paths) all += tagDump(path) + "--\n";
        return all;
    }
    std::string audio()
    {
        std::string all;
        for (const auto& hash : audioHashes(paths)) all += hash + "\n";
        return all;
    }
    std::string rows() { return queryText(db, trackRowsSql); }
    // Loads the tracks anew from the database, so a presenter opened after a save or an undo
    // starts from the rows as they are then.
    std::vector<Data::Track> tracks(std::initializer_list<std::size_t> which)
    {
        std::vector<Data::Track> out;
        for (std::size_t i : which) out.push_back(Data::Track::loadById(&db, ids[i], true));
        return out;
    }
    // The callback holds this fixture, so the fixture must outlive the presenter. The tests
    // declare it first, which has it destroyed last.
    std::shared_ptr<TrackMetadataPresenter> open(std::initializer_list<std::size_t> which)
    {
        auto presenter = TrackMetadataPresenter::create(db, tracks(which));
        presenter->saveWork = makeTrackEditSaveWork(db, undo, [this](const std::string& text) { reports.push_back(text); });
        return presenter;
    }
    // Returns void because the ASSERT macros leave the function with a bare return. A failure here
    // ends this helper, not the calling test, which goes on to its own checks.
    static void saveAndWait(TrackMetadataPresenter& presenter)
    {
        presenter.save();
        // save() must come back with the work still pending: busy() falls only once the queue has
        // run the end of the save. Without this check, a save that never started would pass as
        // finished.
        ASSERT_TRUE(presenter.busy());
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter.busy(); }, std::chrono::minutes(2)));
    }
};

TEST(TrackEditSave, EditsReachFilesAndRowsAndUndoRedoUndoGiveTheSameDumps)
{
    struct Case {
        const char* name;
        std::initializer_list<std::size_t> selection;
        std::function<void(TrackMetadataPresenter&)> edit;
    };
    // The selections cover the three formats between them. The last case edits people, who are
    // stored as artist rows that the tracks refer to, where the others edit columns of the track
    // itself.
    const std::vector<Case> cases = {
        {"genre of one", {0}, [](TrackMetadataPresenter& p) { p.editTrack([](Data::Track& t) { t.genre = "Bebop"; }); }},
        {"year and comment of two", {1, 2},
         [](TrackMetadataPresenter& p) {
             p.editTrack([](Data::Track& t) {
                 t.year = 1961;
                 t.comment = "two of them";
             });
         }},
        {"composer and soloist of all", {0, 1, 2},
         [](TrackMetadataPresenter& p) {
             // No id means that the card names no known library row, so the save has to find or
             // create the artist by name.
             p.setComposer({std::nullopt, "Some Composer", "Some Composer"});
             p.setSoloist({std::nullopt, "Solo Player", "Solo Player"});
         }},
    };
    for (const Case& c : cases) {
        // A new library and new files for each case, so that no case sees the edits or undo
        // entries of the one before.
        SaveFixture f;
        const std::string tagsBefore = f.tags(), rowsBefore = f.rows(), audioBefore = f.audio();
        // The files written take their new times into their rows; the others are as before.
        const int newer = filesNewerThanTheirRows(f.db, f.paths) - static_cast<int>(c.selection.size());
        auto presenter = f.open(c.selection);
        c.edit(*presenter);
        // Guards the checks below: without a recorded edit, the save would have nothing to prove.
        ASSERT_TRUE(presenter->modified) << c.name;
        SaveFixture::saveAndWait(*presenter);
        EXPECT_TRUE(f.reports.empty()) << c.name;
        const std::string tagsAfter = f.tags(), rowsAfter = f.rows();
        EXPECT_NE(tagsAfter, tagsBefore) << c.name;
        EXPECT_NE(rowsAfter, rowsBefore) << c.name;
        // A tag write may move the audio within the file but must not change it, so the decoded
        // sound is hashed and not the file's bytes.
        EXPECT_EQ(f.audio(), audioBefore) << c.name;
        EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), newer) << c.name;
        ASSERT_TRUE(f.undo.canUndo()) << c.name;

        // Undo and redo have finished when they return; unlike a save, they are not waited for
        // through the queue, and the dumps are compared at once.
        ASSERT_TRUE(f.undo.undo()) << c.name;
        EXPECT_EQ(f.tags(), tagsBefore) << c.name;
        EXPECT_EQ(f.rows(), rowsBefore) << c.name;
        ASSERT_TRUE(f.undo.redo()) << c.name;
        EXPECT_EQ(f.tags(), tagsAfter) << c.name;
        EXPECT_EQ(f.rows(), rowsAfter) << c.name;
        // The second undo shows that the redo left a complete record behind, from which files and
        // rows can be put back again.
        ASSERT_TRUE(f.undo.undo()) << c.name;
        EXPECT_EQ(f.tags(), tagsBefore) << c.name;
        EXPECT_EQ(f.rows(), rowsBefore) << c.name;
        EXPECT_EQ(f.audio(), audioBefore) << c.name;
        // Undo and redo write the files too, so they have to store the new file times in the rows.
        // If they did not, the files they wrote would count as newer than their rows and this
        // number would be higher.
        EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), newer) << c.name;
    }
}

TEST(TrackEditSave, UntouchedFieldsOfAMixedSelectionStayAndTheSelectionFollowsTheEdit)
{
    SaveFixture f;
    // Two tracks get a genre and the third stays without one, so the selection has no common genre
    // when the panel opens.
    execSql(f.db, "UPDATE tracks SET genre = 'A' WHERE track_id IN (" + std::to_string(f.ids[0]) + ","
                      + std::to_string(f.ids[1]) + ")");
    auto presenter = f.open({0, 1, 2});
    presenter->editTrack([](Data::Track& t) { t.year = 1970; });
    SaveFixture::saveAndWait(*presenter);
    // Only the year was edited. Had the save written the whole edited track to each row, the three
    // genres would have become equal.
    EXPECT_EQ(queryText(f.db, "SELECT group_concat(g) FROM (SELECT ifnull(genre,'-') AS g FROM tracks ORDER BY track_id)"), "A,A,-");
    EXPECT_EQ(queryText(f.db, "SELECT group_concat(year) FROM tracks"), "1970,1970,1970");
    // After the save the panel keeps showing the new year, and that year counts as the stored
    // state, not as an open edit.
    EXPECT_EQ(presenter->editedTrack().year, 1970);
    EXPECT_FALSE(presenter->modified);
}

TEST(TrackEditSave, ClearedPeopleLeaveNoEmptyArtistAndNoRoleEntry)
{
    SaveFixture f;
    auto presenter = f.open({0, 1, 2});
    presenter->setSoloist({std::nullopt, "Solo Player", "Solo Player"});
    presenter->setComposer({std::nullopt, "Some Composer", "Some Composer"});
    // This first save puts the two people into files and rows; without it the clearing below would
    // have nothing to remove.
    SaveFixture::saveAndWait(*presenter);
    // An empty card stands for nobody. The save has to turn it into a NULL id and not into an
    // artist whose name is empty.
    presenter->setSoloist({});
    presenter->setComposer({});
    ASSERT_TRUE(presenter->modified);
    SaveFixture::saveAndWait(*presenter);
    EXPECT_EQ(queryInt(f.db, "SELECT count(*) FROM artists WHERE name = ''"), 0);
    EXPECT_EQ(queryInt(f.db, "SELECT count(*) FROM tracks WHERE soloist_id IS NOT NULL OR composer_id IS NOT NULL"), 0);
    // Checks the files as well as the rows, since a role entry left in a tag would bring the
    // person back when the file is read again.
    for (const auto& path : f.paths) {
        const std::string dump = tagDump(path);
        EXPECT_EQ(dump.find("Solo Player"), std::string::npos) << path;
        EXPECT_EQ(dump.find("Some Composer"), std::string::npos) << path;
    }
}

TEST(TrackEditSave, ACardNamingNoRowSavesUnderItsNameAndAnAlbumWithoutCoverStripsNoPicture)
{
    SaveFixture f;
    const std::int64_t bare = insertAlbum(f.db, "Bare Album");
    auto presenter = f.open({0});
    // No artist has the id 424242. The save must not store an id that leads nowhere, so it goes by
    // the name on the card.
    presenter->setComposer({424242, "Named Composer", "Named Composer"});
    presenter->setAlbum(bare, true, "Bare Album");
    SaveFixture::saveAndWait(*presenter);
    EXPECT_EQ(queryText(f.db, "SELECT a.name FROM tracks t JOIN artists a ON a.artist_id = t.composer_id WHERE "
                              "t.track_id = " + std::to_string(f.ids[0])),
              "Named Composer");
    EXPECT_EQ(queryInt(f.db, "SELECT album_id FROM tracks WHERE track_id = " + std::to_string(f.ids[0])), bare);
    std::string listing;
    {
        // Error output is joined to the listing, so that a failing metaflac explains itself in the
        // message of the check below.
        const std::string command = "metaflac --list --block-type=PICTURE " + shellQuote(f.paths[0]) + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) listing += buffer;
        pclose(pipe);
    }
    // Picture type 3 is the front cover. The chosen album has no cover, and that must not be taken
    // as an order to remove the one in the file.
    EXPECT_NE(listing.find("type: 3"), std::string::npos) << listing;
}

TEST(TrackEditSave, AFileThatCannotBeWrittenIsCountedAndTheOthersSavedUnderOneUndo)
{
    SaveFixture f;
    // Taken before the save, so that the undo at the end can be held against the files' first
    // state.
    const std::string firstBefore = tagDump(f.paths[0]), secondBefore = tagDump(f.paths[1]);
    // A truncated M4A is no file the tag writer opens.
    std::filesystem::resize_file(f.paths[2], 100);
    auto presenter = f.open({0, 1, 2});
    MessageView view;
    presenter->setView(&view);
    presenter->editTrack([](Data::Track& t) { t.genre = "Saved"; });
    SaveFixture::saveAndWait(*presenter);
    // One file, and why it was not saved.
    EXPECT_EQ(view.messages, std::vector<std::string>{"1 file could not be saved. A file could not be read as a tagged audio file."});
    EXPECT_NE(view.messages.front().find('1'), std::string::npos);
    // The row follows its file: the third file was not written, so its genre stays unset and the
    // library does not claim a tag that the file lacks.
    EXPECT_EQ(queryText(f.db, "SELECT group_concat(g) FROM (SELECT ifnull(genre,'-') AS g FROM tracks ORDER BY track_id)"),
              "Saved,Saved,-");
    // Both written files share one entry: a single undo puts them back and leaves the stack empty.
    ASSERT_TRUE(f.undo.canUndo());
    ASSERT_TRUE(f.undo.undo());
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_EQ(queryText(f.db, "SELECT group_concat(g) FROM (SELECT ifnull(genre,'-') AS g FROM tracks ORDER BY track_id)"), "-,-,-");
    EXPECT_EQ(tagDump(f.paths[0]), firstBefore);
    EXPECT_EQ(tagDump(f.paths[1]), secondBefore);
}

TEST(TrackEditSave, AChosenAlbumWithACoverWritesItAndTheUndoPutsTheOldPictureBack)
{
    SaveFixture f;
    const std::string before = tagDump(f.paths[0]), rowsBefore = f.rows();
    const std::int64_t covered = insertAlbum(f.db, "Covered Album");
    const std::vector<std::uint8_t> jpeg = jpegBytes();
    std::string hex;
    // Writes each byte as two hexadecimal digits, the high half first, for SQLite's x'...' blob
    // literal. The byte 0xD8 gives digits[13] and digits[8], which is "D8".
    for (std::uint8_t byte : jpeg) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    execSql(f.db, "INSERT INTO images (image_id, data) VALUES (77, x'" + hex + "')");
    // The album refers to its cover by image id, so choosing the album is enough for the save to
    // find the picture.
    execSql(f.db, "UPDATE albums SET frontcover_image_id = 77 WHERE album_id = " + std::to_string(covered));
    auto presenter = f.open({0});
    presenter->setAlbum(covered, true, "Covered Album");
    SaveFixture::saveAndWait(*presenter);
    const std::string after = tagDump(f.paths[0]);
    EXPECT_NE(after.find("Covered Album"), std::string::npos) << after;
    EXPECT_NE(after, before);
    ASSERT_TRUE(f.undo.undo());
    // The chosen album changed the file's tags and its picture, so the undo needs the old state of
    // both to reach the first dump again.
    EXPECT_EQ(tagDump(f.paths[0]), before);
    EXPECT_EQ(f.rows(), rowsBefore);
}

// A cue sheet's track as the folder scan stores it ("CueSheet", the sheet kept): the save
// never writes its shared file, cover included, counts it as not written and saves the rest.
TEST(TrackEditSave, ACueSheetsTrackLeavesItsSharedFileAndCoverAlone)
{
    SaveFixture f;
    const std::string sheetFile = makeSeededFile(f.file.dir, "flac", "sheet");
    const std::int64_t cueTrack = insertTrackOfFile(f.db, "from the sheet", f.albumId, sheetFile);
    // This file type, together with a kept sheet, is what marks the row as part of a shared file;
    // the FLAC itself is an ordinary one that could be written.
    execSql(f.db, "UPDATE tracks SET file_type = 'CueSheet', cue_sheet_bookmark = x'00' WHERE track_id = "
                      + std::to_string(cueTrack));
    const std::string sheetBefore = tagDump(sheetFile);
    const std::int64_t covered = insertAlbum(f.db, "Covered Album");
    std::string hex;
    for (std::uint8_t byte : jpegBytes()) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    execSql(f.db, "INSERT INTO images (image_id, data) VALUES (78, x'" + hex + "')");
    execSql(f.db, "UPDATE albums SET frontcover_image_id = 78 WHERE album_id = " + std::to_string(covered));

    // The copies are built by hand and applyTrackEdits is called directly, without presenter or
    // queue, so that the outcome's counts can be looked at. The edit is what differs between the
    // first selected track and editedTrack, and between loadedAlbum and editedAlbum.
    TrackMetadataPresenter::EditCopies copies;
    copies.selection = f.tracks({0});
    // The sheet's track goes second: the edited copy is taken from the front of the selection,
    // which has to be the plain track.
    copies.selection.push_back(Data::Track::loadById(&f.db, cueTrack, true));
    copies.editedTrack = copies.selection.front();
    copies.editedTrack.genre = "Edited";
    copies.loadedAlbum = copies.selection.front().album();
    Data::Album chosen(&f.db);
    ASSERT_TRUE(chosen.reload(covered));
    copies.editedAlbum = chosen;
    const TrackEditOutcome outcome = applyTrackEdits(f.db, copies, nullptr);
    EXPECT_EQ(outcome.failures, 1);
    // A file left unwritten counts as a failure of that file alone; the database part still
    // succeeds for the other track.
    EXPECT_FALSE(outcome.databaseFailed);
    // The message says why the sheet's track was not saved.
    EXPECT_EQ(Editor::metadataSaveErrorText(outcome.failures, outcome.failureErrors),
              "1 file could not be saved. A file holding several tracks (a cue sheet's, a disc image's) keeps its tags.");
    EXPECT_EQ(tagDump(sheetFile), sheetBefore);
    // The row of the sheet's track stays unedited like its file, although the same edit was asked
    // for both.
    EXPECT_EQ(queryText(f.db, "SELECT ifnull(genre, '-') FROM tracks WHERE track_id = " + std::to_string(cueTrack)), "-");
    EXPECT_EQ(queryText(f.db, "SELECT ifnull(genre, '-') FROM tracks WHERE track_id = " + std::to_string(f.ids[0])),
              "Edited");
    EXPECT_NE(tagDump(f.paths[0]).find("Covered Album"), std::string::npos);
}

// The database round trips of a save and of its undo do not grow with the files edited: the
// rows go over in one visit whatever their number.
TEST(TrackEditSave, TheRoundTripsOfAnEditAndItsUndoDoNotGrowWithTheFiles)
{
    SaveFixture f;
    // Files without an album tag keep lacking one: a genre and year edit writes those alone.
    linkAlbumArtist(f.db, f.albumId, insertArtist(f.db, "Album Artist"));
    for (const std::string& path : f.paths) {
        bool ok = false;
        // Removes the album tag through mutagen's easy interface, whose key names are the same for
        // the three formats.
        const std::string out = runPython("import mutagen\nm = mutagen.File(sys.argv[1], easy=True)\ndel m['album']\nm.save()\n", path, &ok);
        ASSERT_TRUE(ok) << out;
    }
    // The counter runs for as long as the library is open, so the cost of one piece of work is the
    // difference around it.
    auto tripsOf = [&](const std::function<void()>& work) {
        const std::uint64_t before = f.db.roundTrips().all;
        work();
        return f.db.roundTrips().all - before;
    };
    // Saves a genre and a year on the given tracks, undoes the save, and returns the round trips
    // of both. The undo also puts the rows back, so the next call starts from the same state.
    auto edit = [&](std::initializer_list<std::size_t> which, const std::string& genre) {
        TrackMetadataPresenter::EditCopies copies;
        copies.selection = f.tracks(which);
        copies.editedTrack = copies.selection.front();
        copies.editedTrack.genre = genre;
        copies.editedTrack.year = 2001;
        copies.loadedAlbum = copies.selection.front().album();
        // Equal album copies mean that no album edit was made.
        copies.editedAlbum = copies.loadedAlbum;
        TrackEditOutcome outcome;
        const std::uint64_t trips = tripsOf([&] { outcome = applyTrackEdits(f.db, copies, nullptr); });
        EXPECT_EQ(outcome.failures, 0);
        // One earlier row is recorded for each file. This has to be read before the record is
        // moved into the undo stack below.
        EXPECT_EQ(outcome.record.rowsBefore.size(), which.size());
        // The file had no album artist before the edit, and writing a genre and a year must not
        // fill it in from the library's album.
        EXPECT_EQ(tagDump(f.paths[0]).find("Album Artist"), std::string::npos) << tagDump(f.paths[0]);
        std::uint64_t undoTrips = 0;
        {
            UndoStack stack;
            pushTrackEditUndo(stack, std::move(outcome.record), nullptr);
            undoTrips = tripsOf([&] { EXPECT_TRUE(stack.undo()); });
        }
        return std::make_pair(trips, undoTrips);
    };
    const auto one = edit({0}, "One");
    const auto three = edit({0, 1, 2}, "Three");
    // If the counter stood still, the equalities below would compare 0 with 0 and prove nothing.
    EXPECT_GT(one.first, 0u);
    EXPECT_EQ(three.first, one.first);
    EXPECT_EQ(three.second, one.second);
    EXPECT_EQ(queryText(f.db, "SELECT group_concat(g) FROM (SELECT ifnull(genre,'-') AS g FROM tracks ORDER BY track_id)"),
              "-,-,-");
}

// A library table of the fixture's tracks, as the window shows them.
class RatedTracks final : public TracksListModel {
public:
    RatedTracks(AppController* app, Data::LibraryDatabase& database) : TracksListModel(app, ListModelMode::App, &database) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    // Reports success at once without loading anything, because the test puts the rows in by hand.
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
};

// Gives the tag as metaflac prints it, such as "RATING=3" and a line break, or an empty text when
// the file has no rating.
std::string flacRating(const std::string& path)
{
    std::string out;
    runCommand("metaflac --show-tag=RATING " + shellQuote(path), &out);
    return out;
}

TEST(TrackEditSave, StarsFromTheTableGoToTheFilesRatingAloneAndItsRowAndEachUndoPutsBothBack)
{
    SaveFixture f;
    // The table's ratings put their undo entries on this controller's own stack, not on the
    // fixture's.
    auto app = AppController::create(std::make_unique<TerminalPopupDisplay>(false),
                                     std::make_shared<Remote::RecordingRemoteControl>());
    auto model = std::make_shared<RatedTracks>(app.get(), f.db);
    // Rows 0 and 1 are the FLAC and the MP3, and the radio added below becomes row 2; the steps
    // address them by these numbers.
    for (const Data::Track& track : f.tracks({0, 1})) model->rows.push_back(std::make_shared<const Data::Track>(track));
    Data::Track radio;
    radio.type = Data::TrackType::radioTrack;
    radio.objectSource = Data::ObjectSource::radio;
    radio.title = "radio";
    model->rows.push_back(std::make_shared<const Data::Track>(radio));
    model->totalCount = model->rows.size();
    const std::string flac = f.paths[0];
    const std::string rowRating = "SELECT ifnull(rating, '-') FROM tracks WHERE track_id = " + std::to_string(f.ids[0]);
    // Everything but the rating stays as it was in the file.
    auto withoutRating = [](std::string dump) {
        std::string kept;
        std::size_t from = 0;
        while (from < dump.size()) {
            // Without a final line break find() gives npos, which min() cuts to the length. The
            // last line is then still taken whole, and end + 1 ends the loop.
            const std::size_t end = std::min(dump.find('\n', from), dump.size());
            const std::string line = dump.substr(from, end - from);
            if (line.rfind("rating ", 0) != 0) kept += line + "\n";
            from = end + 1;
        }
        return kept;
    };
    const std::string otherTags = withoutRating(tagDump(flac));
    ASSERT_EQ(flacRating(flac), "");

    struct Step {
        const char* name;
        std::size_t row;
        int stars;
        bool written;
        std::string fileRating;
        std::string rowRating;
        std::size_t undoEntries;
    };
    // The steps build on each other, each starting from what the last one left. The file holds the
    // stars and the row holds twenty times that: 3 gives 60, 5 gives 100. Zero removes the tag and
    // sets the row to NULL. An undo entry is added only when something was written.
    const std::vector<Step> steps = {
        {"three stars on an unrated track", 0, 3, true, "RATING=3\n", "60", 1},
        {"the star it has already", 0, 3, false, "RATING=3\n", "60", 1},
        {"five stars", 0, 5, true, "RATING=5\n", "100", 2},
        {"no star clears it", 0, 0, true, "", "-", 3},
        {"no star on an unrated track", 0, 0, false, "", "-", 3},
        {"a radio has no file to rate", 2, 4, false, "", "-", 3},
        {"beyond the rows", 9, 4, false, "", "-", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(model->setRatingAtRow(step.row, step.stars), step.written);
        EXPECT_EQ(flacRating(flac), step.fileRating);
        EXPECT_EQ(queryText(f.db, rowRating), step.rowRating);
        EXPECT_EQ(withoutRating(tagDump(flac)), otherTags);
        EXPECT_EQ(app->undoStack->undoCount(), step.undoEntries);
    }
    // The track held by the table has to follow the save too, or the stars shown would differ from
    // the row.
    EXPECT_FALSE(model->rows[0]->rating.has_value());
    EXPECT_EQ(app->undoStack->undoName(), Util::localizedString("TrackMetadataChangesSave"));
    // Back through the three writes: file and row together each time.
    for (const auto& [file, row] : std::vector<std::pair<std::string, std::string>>{
             {"RATING=5\n", "100"}, {"RATING=3\n", "60"}, {"", "-"}}) {
        // Each undo takes back one write: the first leads from no rating to five stars, the second
        // to three, and the last to the unrated file.
        ASSERT_TRUE(app->undoStack->undo());
        EXPECT_EQ(flacRating(flac), file);
        EXPECT_EQ(queryText(f.db, rowRating), row);
    }
    // The second track was never touched.
    EXPECT_EQ(queryText(f.db, "SELECT ifnull(rating, '-') FROM tracks WHERE track_id = " + std::to_string(f.ids[1])), "-");
}

// A save the panel announced as partial (plain tracks beside parts of files that hold several
// tracks, which it says beforehand it leaves) reports what it did as done: how many files it
// wrote and which tracks it left, never a failure for them. A file that really failed beside
// them is still told, for itself alone.
TEST(TrackEditSave, ASaveAnnouncedAsPartialReportsWhatItWroteAndWhatItLeftAsDone)
{
    // Keeps the three ways a save speaks to the panel apart: messages for failures, reports for
    // what was done and left, and ended for the closing words.
    struct ReportView : TrackPanelView {
        std::vector<std::string> messages;
        std::vector<std::string> reports;
        void showSaveButtons(bool, int) override {}
        void showSaveProgress(std::optional<float>) override {}
        void showMessage(const std::string& text) override { messages.push_back(text); }
        void showSaveReport(const std::string& text) override { reports.push_back(text); }
        void showSaveEnded(const std::string& words) override { ended.push_back(words); }
        void fill(const TrackPanelContents&) override {}
        std::vector<std::string> ended;
    };
    struct Case {
        const char* behaviour;
        std::vector<std::size_t> plain;
        int sheetParts;
        // The last plain file is cut short, so that its write fails for itself.
        bool lastPlainFails;
        std::vector<std::string> messages;
        std::string report;
        int written;
    };
    // Up to two left tracks are named by title, while four are only counted. The wording also
    // follows the number: "file" or "files", "it is" or "they are".
    const std::vector<Case> cases = {
        {"two plain tracks and a sheet's part", {0, 1}, 1, false, {},
         "2 files saved. Left as it is, as said before the save: \u201cpart 1\u201d, part of a file holding several "
         "tracks.",
         2},
        {"one plain track and two sheets' parts", {0}, 2, false, {},
         "1 file saved. Left as they are, as said before the save: \u201cpart 1\u201d, \u201cpart 2\u201d, parts of "
         "files holding several tracks.",
         1},
        {"three plain tracks and four sheets' parts", {0, 1, 2}, 4, false, {},
         "3 files saved. Left as they are, as said before the save: 4 tracks that are parts of files holding several "
         "tracks.",
         3},
        {"a plain file that fails beside them", {0, 2}, 1, true,
         {"1 file could not be saved. A file could not be read as a tagged audio file."},
         "1 file saved. Left as it is, as said before the save: \u201cpart 1\u201d, part of a file holding several "
         "tracks.",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SaveFixture f;
        std::vector<Data::Track> selection;
        for (std::size_t i : c.plain) selection.push_back(Data::Track::loadById(&f.db, f.ids[i], true));
        // The track is loaded before its file is cut, so the selection looks healthy and the fault
        // is met only when the save opens the file.
        if (c.lastPlainFails) std::filesystem::resize_file(f.paths[c.plain.back()], 100);
        std::vector<std::string> sheets, sheetsBefore;
        // Counting from 1 gives the titles "part 1", "part 2" and so on that the reports quote.
        // Each part has a file of its own, kept byte for byte for the comparison after the save.
        for (int part = 1; part <= c.sheetParts; ++part) {
            sheets.push_back(makeSeededFile(f.file.dir, "flac", "sheet" + std::to_string(part)));
            sheetsBefore.push_back(readFile(sheets.back()));
            const std::int64_t id = insertTrackOfFile(f.db, "part " + std::to_string(part), f.albumId, sheets.back());
            execSql(f.db, "UPDATE tracks SET file_type = 'CueSheet', cue_sheet_bookmark = x'00' WHERE track_id = "
                              + std::to_string(id));
            selection.push_back(Data::Track::loadById(&f.db, id, true));
        }
        auto presenter = TrackMetadataPresenter::create(f.db, selection);
        presenter->saveWork = makeTrackEditSaveWork(f.db, f.undo, {});
        ReportView view;
        presenter->setView(&view);
        // The notice has to be there before any edit. It is what makes the parts announced, and so
        // reported as left and not as failed.
        ASSERT_FALSE(presenter->editNotice().empty()) << "the panel says beforehand what it leaves";
        presenter->editTrack([](Data::Track& t) { t.genre = "Announced"; });
        SaveFixture::saveAndWait(*presenter);
        EXPECT_EQ(view.messages, c.messages);
        // The report counts only the files written. In the last case two plain tracks were
        // selected and one failed, so it says "1 file saved" while the message tells of the other.
        EXPECT_EQ(view.reports, std::vector<std::string>{c.report});
        // What a reader is told: the failure, else the report; never the bare word of a whole save.
        EXPECT_EQ(view.ended, std::vector<std::string>{c.messages.empty() ? c.report : c.messages.front()});
        for (std::size_t i = 0; i < sheets.size(); ++i) EXPECT_TRUE(readFile(sheets[i]) == sheetsBefore[i]) << sheets[i];
        int written = 0;
        // Counts the plain files that now carry the new genre, a found text adding 1 and a missing
        // one 0. The file that was cut is skipped, as it cannot be read as tagged audio.
        for (std::size_t i : c.plain)
            if (!(c.lastPlainFails && i == c.plain.back()))
                written += tagDump(f.paths[i]).find("Announced") != std::string::npos;
        EXPECT_EQ(written, c.written);
        // The next edit takes the report away.
        presenter->editTrack([](Data::Track& t) { t.genre = "Next"; });
        // The report is taken away by sending an empty text, so the last entry is checked and not
        // the number of entries.
        EXPECT_EQ(view.reports.back(), "");
        // The view is declared after the presenter and so destroyed before it; detaching it here
        // keeps the presenter from holding a pointer to a view that is gone.
        presenter->setView(nullptr);
    }
}

// Every way a save ends tells the panel, once, what it did: nothing to add when every file was
// written (the panel says "Saved" then), else the words of what it did not do, the same the
// popup shows.
TEST(TrackEditSave, EveryEndOfASaveTellsThePanelWhetherEveryFileWasWritten)
{
    struct EndView : TrackPanelView {
        std::vector<std::string> messages, ended;
        void showSaveButtons(bool, int) override {}
        void showSaveProgress(std::optional<float>) override {}
        void showMessage(const std::string& text) override { messages.push_back(text); }
        void showSaveEnded(const std::string& words) override { ended.push_back(words); }
        void fill(const TrackPanelContents&) override {}
    };
    struct Case {
        const char* behaviour;
        std::vector<std::size_t> cut;
        bool workThrows;
        std::string told;
    };
    // The reason is given once however many files share it: three cut files change the count to 3
    // but not the sentence after it.
    const std::vector<Case> cases = {
        {"every file written", {}, false, ""},
        {"one file of three cut", {2}, false, "1 file could not be saved. A file could not be read as a tagged audio file."},
        {"every file cut", {0, 1, 2}, false, "3 files could not be saved. A file could not be read as a tagged audio file."},
        {"the save cut short by a fault", {}, true, "the disk went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SaveFixture f;
        for (std::size_t i : c.cut) std::filesystem::resize_file(f.paths[i], 100);
        auto presenter = f.open({0, 1, 2});
        // Replaces the whole save work with one that throws. The text of the exception has to
        // reach the panel, and busy() has to fall as after any other save, or saveAndWait would
        // run into its time limit.
        if (c.workThrows)
            presenter->saveWork = [](const TrackMetadataPresenter::EditCopies&, const std::function<void(float)>&)
                -> TrackMetadataPresenter::SaveOutcome { throw std::runtime_error("the disk went away"); };
        EndView view;
        presenter->setView(&view);
        presenter->editTrack([](Data::Track& t) { t.genre = "Ended"; });
        SaveFixture::saveAndWait(*presenter);
        // Exactly one entry is expected in each case. A complete save gives one empty text, which
        // is not the same as an empty list: that would mean the panel was never told of the end.
        EXPECT_EQ(view.ended, std::vector<std::string>{c.told});
        // The popup appears only when there is something to tell, so a complete save leaves this
        // list empty.
        EXPECT_EQ(view.messages, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        presenter->setView(nullptr);
    }
}

}  // namespace TestFile_presenters_metadata_TrackEditSaveTest
