// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/TrackEditSave.h"

#include "controller/app/UndoStack.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/taglib/FileReplacement.h"
#include "presenters/metadata/AlbumFileTags.h"
#include "presenters/metadata/JournalledTagSave.h"
#include "presenters/metadata/SharedFileTracks.h"

#include <algorithm>
#include <ctime>
#include <memory>

namespace Corvelane::Controller {

namespace {

// Writes a track panel's edits into the audio files and then into the library rows, and can undo
// and redo that. trackFieldChanges decides which fields to write; applyTrackEdits hands
// saveTagsJournalled one step for the files and one for the rows, which go through a single
// savepoint. A successful save yields a TrackEditRecord of the tags and rows as they were, and
// makeTrackEditSaveWork wraps it for the undo stack. runTrackEditRestore plays such a record back
// and pushes its inverse as the redo. The actions hold the stack by reference and the database by
// address, so both must outlive them.
template <typename Field>
bool trackSaveAllAgree(const std::vector<Data::Track>& tracks, Field field)
{
    // front() is reached only inside the loop, so an empty list gives true without touching it.
    for (const Data::Track& track : tracks)
        if (!(track.*field == tracks.front().*field)) return false;
    return true;
}

// A sort name equal to the name is left out: "Band" with "Band" gives the name alone, "The Band"
// with "Band, The" keeps both.
Tags::SortableName trackSaveSortable(const std::string& name, const std::string& sortName)
{
    Tags::SortableName pair;
    pair.name = name;
    if (!sortName.empty() && sortName != name) pair.sortName = sortName;
    return pair;
}

// The person a card names, its sort name written only where the file held one for it.
std::optional<Tags::SortableName> trackSavePerson(const std::optional<Tags::SortableName>& asRead,
                                                  const ArtistIdCard& card)
{
    // A cleared person leaves no entry: an empty name is no one.
    if (card.name.empty()) return std::nullopt;
    // editedSortables works on lists, so the one person goes in as a list of at most one held
    // entry and one new name, and the first result is taken.
    std::vector<Tags::SortableName> held;
    if (asRead) held.push_back(*asRead);
    return Editor::editedSortables(held, {trackSaveSortable(card.name, card.sortName)}, false).front();
}

// The library artist a card names: its own row while it still exists, else the artist of
// exactly that name, else a new one under the card's name. No artist for an empty name.
// Database thread.
std::optional<std::int64_t> trackSaveResolveArtist(Data::LibraryDatabase& database, const ArtistIdCard& card)
{
    if (card.name.empty()) return std::nullopt;
    // The card's id may name a row that has since been deleted; a failed load falls through to the
    // search by name.
    if (card.id) {
        Data::Artist row(&database);
        if (row.load(*card.id)) return row.artist_id;
    }
    if (auto found = Data::Artist::findByName(database, card.name)) return found->artist_id;
    Data::Artist made(&database);
    made.name = card.name;
    made.setSortName(card.sortName.empty() ? card.name : card.sortName);
    // Throwing leaves the steps of trackSaveInOneSavepoint, which catches it and returns false, so
    // the artist and all rows of that save fail together.
    if (!made.saveTask()) throw std::runtime_error("artist insert failed");
    return made.artist_id;
}

// Database thread.
template <class Steps>
bool trackSaveInOneSavepoint(Data::LibraryDatabase& database, const char* name, Steps steps)
{
    // Runs steps on the database thread and returns true only when the scope opened, steps
    // returned true and the commit held. A false or a std::exception from steps leaves the scope
    // without a commit.
    return database.runSync([&] {
        Data::WriteScope scope(database, name);
        if (!scope.opened()) {
            logMessage("Track edit: the database step could not begin: " + scope.error(), Util::LogWarning);
            return false;
        }
        try {
            if (!steps()) {
                // The message is read while the scope is still open, before its end can run
                // statements that replace the connection's last error.
                logMessage("Track edit: a database step failed: " + database.connection().errorMessage(),
                           Util::LogWarning);
                return false;
            }
        } catch (const std::exception& e) {
            logMessage(std::string("Track edit: a database step failed: ") + e.what(), Util::LogWarning);
            return false;
        }
        if (!scope.commit()) {
            logMessage("Track edit: the database step could not be kept: " + scope.error(), Util::LogWarning);
            return false;
        }
        return true;
    });
}

Tags::TagWriteScope trackSaveScope(bool withCover)
{
    return withCover ? Tags::TagWriteScope::allFieldsAndCover : Tags::TagWriteScope::allFields;
}

}  // namespace

// applyTrackEdits stops early when this is false, so a field added to the struct must be added
// here too, or an edit of that field alone would write nothing.
bool TrackFieldChanges::any() const
{
    return title || grouping || artists || composer || genre || trackNumber || trackCount || discNumber || discCount
        || year || bpm || rating || soloist || conductor || ensemble || instrument || style || period || album
        || comment;
}

// Compares the edited track with the first selected one, and the people and album with the copies
// taken when they were loaded. The result steers both the file tags and the rows, so the two
// always take the same fields.
TrackFieldChanges trackFieldChanges(const TrackMetadataPresenter::EditCopies& copies)
{
    TrackFieldChanges c;
    if (copies.selection.empty()) return c;
    const Data::Track& edited = copies.editedTrack;
    const Data::Track& first = copies.selection.front();
    const bool single = copies.selection.size() == 1;
    // Where the selected tracks differ, an empty edited value means untouched: ratings 3 and 5
    // with no edited rating are no change, an edited 4 is one. Where they agree, every difference
    // counts, so two ratings of 3 with an empty edit are a change that clears both.
    auto common = [&](auto Data::Track::*field) {
        if (!trackSaveAllAgree(copies.selection, field)) return (edited.*field).has_value();
        return !(edited.*field == first.*field);
    };
    // Title and track number belong to one track, so with several selected they never count as
    // changed, whatever the edited copy holds.
    c.title = single && (edited.title != first.title || edited.sortTitle != first.sortTitle);
    c.grouping = common(&Data::Track::grouping);
    c.artists = !sameArtistCards(copies.loadedArtists, copies.editedArtists);
    c.composer = !sameArtistPerson(copies.loadedComposer, copies.editedComposer);
    c.genre = common(&Data::Track::genre);
    c.trackNumber = single && edited.trackNumber != first.trackNumber;
    c.trackCount = common(&Data::Track::trackCount);
    c.discNumber = common(&Data::Track::discNumber);
    c.discCount = common(&Data::Track::discCount);
    c.year = common(&Data::Track::year);
    c.bpm = common(&Data::Track::bpm);
    c.rating = common(&Data::Track::rating);
    c.soloist = !sameArtistPerson(copies.loadedSoloist, copies.editedSoloist);
    c.conductor = !sameArtistPerson(copies.loadedConductor, copies.editedConductor);
    c.ensemble = !sameArtistPerson(copies.loadedEnsemble, copies.editedEnsemble);
    c.instrument = common(&Data::Track::instrument);
    c.style = common(&Data::Track::style);
    c.period = common(&Data::Track::period);
    // Changed when an album was added or removed, or when both exist and differ. The first test
    // settles the unequal cases, so editedAlbum has a value wherever it is dereferenced.
    c.album = copies.loadedAlbum.has_value() != copies.editedAlbum.has_value()
        || (copies.loadedAlbum && !copies.loadedAlbum->isSameAlbum(*copies.editedAlbum));
    c.comment = common(&Data::Track::comment);
    return c;
}

// Collects everything the files need, writes the tags, then stores the rows of the files that were
// written. The early returns after the save leave the record empty, so that nothing can be undone
// that was not kept.
TrackEditOutcome applyTrackEdits(Data::LibraryDatabase& database, const TrackMetadataPresenter::EditCopies& copies,
                                 const std::function<void(float)>& progress)
{
    TrackEditOutcome outcome;
    outcome.record.database = &database;
    const TrackFieldChanges c = trackFieldChanges(copies);
    // Without a change no file is opened and the outcome reports neither a failure nor a written
    // file. This also covers an empty selection, so front() can be used further down.
    if (!c.any()) return outcome;
    const Data::Track& e = copies.editedTrack;
    std::vector<ArtistIdCard> artists;
    for (const ArtistIdCard& card : copies.editedArtists)
        if (!card.name.empty()) artists.push_back(card);

    // The album block's cover: only bytes the library holds are written, and a file keeps its
    // own picture when the chosen album has none.
    std::optional<std::vector<std::uint8_t>> cover;
    if (copies.editedAlbum && copies.editedAlbum->frontCoverImageId) {
        Data::ImageRecord image(database);
        std::vector<std::uint8_t> bytes;
        const std::int64_t id = *copies.editedAlbum->frontCoverImageId;
        // An image that does not load, has no bytes or is marked as a data URL leaves cover unset,
        // and the write scope then excludes the picture.
        if (database.runSync([&] { return image.load(id); }) && !image.data.empty() && !image.isDataUrl)
            cover = image.data;
    }

    // The album's artists, read once for every file that takes the album.
    std::optional<std::vector<Tags::SortableName>> albumArtists;
    if (copies.editedAlbum && copies.editedAlbum->albumId) {
        Data::Album album = *copies.editedAlbum;
        album.database = &database;
        // Set even if the album has no artists: an empty list is still applied to the files, while
        // an unset one leaves their album artists alone.
        albumArtists.emplace();
        for (const Data::Artist& artist : album.artists())
            albumArtists->push_back(trackSaveSortable(artist.name, artist.sortName));
    }

    // A sort name on an artist the selection did not have is one the user gave.
    bool artistSortsTyped = false;
    // A card counts as loaded only if both its name and sort name match an earlier card, so a
    // changed sort name on a known artist is a typed one. One such card sets the flag for the
    // whole list.
    for (const ArtistIdCard& card : artists) {
        bool loaded = false;
        for (const ArtistIdCard& was : copies.loadedArtists)
            loaded = loaded || (was.name == card.name && was.sortName == card.sortName);
        if (!loaded && !card.sortName.empty() && card.sortName != card.name) artistSortsTyped = true;
    }

    // The files first; a track whose file fails keeps its row. What each file was is kept
    // until the rows took the edit.
    std::vector<Data::Track> eligible;
    // Runs parallel to eligible: the written indexes that come back from the save are used on
    // both, so a track and its path must be added together.
    std::vector<std::string> paths;
    for (Data::Track track : copies.selection) {
        // Radio and podcast entries are passed over without counting as failures.
        if (track.objectSource == Data::ObjectSource::radio || track.objectSource == Data::ObjectSource::podcast)
            continue;
        // One track's edit never goes into a file other tracks share, nor its cover.
        if (Editor::sharesItsFileWithOtherTracks(track)) {
            // Counted as a failure here and listed in sharedFilesLeft as well;
            // makeTrackEditSaveWork uses that list to take these out of the failures it shows.
            ++outcome.failures;
            outcome.failureErrors.push_back(Editor::kSharedFileFailure);
            outcome.sharedFilesLeft.push_back(track.title);
            continue;
        }
        // A file the save cannot reach is one it did not save: its row keeps what it had.
        std::optional<std::string> location = track.fileLocation();
        if (!location) {
            ++outcome.failures;
            outcome.failureErrors.push_back(Editor::kUnreachableFile);
            continue;
        }
        eligible.push_back(track);
        paths.push_back(Util::fileUrlToPath(*location));
    }
    // Changes one file's tags in place and returns how much of them to write. Fields without a
    // change flag keep what was read from that file, so files that differ in them stay different.
    const auto editFile = [&](std::size_t, Tags::TrackFileInfo& tags) -> std::optional<Tags::TagWriteScope> {
        const Tags::TrackFileInfo info = tags;
        bool withCover = false;
        if (c.title) {
            // The sort title counts as typed only if it changed and is not just the title again.
            // With the title "The Wall", a new sort title "Wall, The" is passed on, while "The
            // Wall" is not.
            const bool sortTyped = e.sortTitle != copies.selection.front().sortTitle && e.sortTitle != e.title;
            tags.title = Editor::editedSortable(info.title, e.title,
                                                sortTyped ? std::optional<std::string>(e.sortTitle) : std::nullopt);
        }
        if (c.grouping) tags.grouping = e.grouping;
        if (c.artists) {
            std::vector<Tags::SortableName> names;
            for (const ArtistIdCard& card : artists) names.push_back(trackSaveSortable(card.name, card.sortName));
            tags.artists = Editor::editedSortables(info.artists, names, artistSortsTyped);
        }
        if (c.composer) tags.composer = trackSavePerson(info.composer, copies.editedComposer);
        if (c.genre) tags.genre = e.genre;
        if (c.trackNumber) tags.trackNumber = e.trackNumber;
        // Tests the number as it stands after the edit, so it must follow the track number's own
        // step. A file with number 3 takes a count of 12; one left without a number gets no total.
        if (c.trackCount) tags.trackTotal = tags.trackNumber ? e.trackCount : std::nullopt;
        if (c.discNumber) tags.discNumber = e.discNumber;
        if (c.discCount) tags.discTotal = tags.discNumber ? e.discCount : std::nullopt;
        if (c.year) tags.year = e.year;
        if (c.bpm) tags.bpm = e.bpm;
        if (c.rating) tags.rating = e.rating;
        if (c.soloist) tags.soloist = trackSavePerson(info.soloist, copies.editedSoloist);
        if (c.conductor) tags.conductor = trackSavePerson(info.conductor, copies.editedConductor);
        if (c.ensemble) tags.ensemble = trackSavePerson(info.ensemble, copies.editedEnsemble);
        if (c.instrument) tags.instrument = e.instrument;
        if (c.style) tags.style = e.style;
        if (c.period) tags.period = e.period;
        // Only a changed album is written: a file keeps the album fields it has, or lacks.
        if (copies.editedAlbum && c.album) {
            // An album that was removed in the panel does not get here, so the file keeps its
            // album fields in that case.
            const Data::Album& album = *copies.editedAlbum;
            tags.album = Editor::editedSortable(info.album, album.title, std::nullopt);
            if (albumArtists) tags.albumArtists = Editor::editedSortables(info.albumArtists, *albumArtists, false);
            tags.albumRating = album.rating;
            // Gain and peak were measured over the album the file belonged to before and do not
            // hold for the new one.
            tags.albumGain.reset();
            tags.albumPeak.reset();
            if (cover) {
                tags.coverImage = *cover;
                withCover = true;
            }
        }
        if (c.comment) tags.comment = e.comment;
        // A rating alone leaves every other field of the file as it is.
        TrackFieldChanges ratingAlone;
        ratingAlone.rating = true;
        // The comparison covers the whole set of flags: a rating with a changed comment takes the
        // full scope, only a lone rating the narrow one.
        return c == ratingAlone ? Tags::TagWriteScope::ratingsOnly : trackSaveScope(withCover);
    };
    // The whole selection is the measure, tracks left out included: 8 files done of 10 selected
    // tracks report 0.8.
    const std::size_t total = std::max<std::size_t>(copies.selection.size(), 1);
    const auto fileDone = [&](std::size_t done, std::size_t) {
        if (progress) progress(static_cast<float>(done) / static_cast<float>(total));
    };
    // Then the rows of the tracks whose files took the edit, in one savepoint with the journal's
    // record.
    std::vector<Data::Track> before;
    // Gets the result of the file step, so it sees which files were written. A false return makes
    // the whole save count as not saved.
    const auto storeRows = [&](const Editor::AlbumFileWrite& files, const Data::TagSaveJournal* journal) {
        std::vector<Data::Track> written;
        std::vector<Data::RetaggedFile> retagged;
        for (std::size_t index : files.writtenIndexes) {
            written.push_back(eligible[index]);
            if (eligible[index].track_id) retagged.push_back({*eligible[index].track_id, paths[index]});
        }
        // Read after the files were written, so the stamps describe the new contents, and before
        // the savepoint opens, so no file is read inside it.
        const std::vector<Data::RetaggedFileStamp> stamps = Data::readRetaggedFileStamps(retagged);
        return trackSaveInOneSavepoint(database, "track_edit_save", [&] {
            std::optional<std::int64_t> composer, soloist, conductor, ensemble, albumId;
            // Resolved once ahead of the row loop, so all rows share one artist even if it had to
            // be created. A cleared person gives no id, which then clears the column.
            if (c.composer) composer = trackSaveResolveArtist(database, copies.editedComposer);
            if (c.soloist) soloist = trackSaveResolveArtist(database, copies.editedSoloist);
            if (c.conductor) conductor = trackSaveResolveArtist(database, copies.editedConductor);
            if (c.ensemble) ensemble = trackSaveResolveArtist(database, copies.editedEnsemble);
            Data::IdSet artistIds;
            if (c.artists)
                for (const ArtistIdCard& card : artists)
                    if (auto id = trackSaveResolveArtist(database, card)) artistIds.insert(*id);
            if (c.album && copies.editedAlbum) {
                Data::Album album = *copies.editedAlbum;
                album.database = &database;
                Data::Album row(&database);
                // The load only tests that the album's row still exists. An album without an id or
                // with a vanished row is saved as a new one, and the rows take the id it gets.
                if (!album.albumId || !row.load(*album.albumId)) {
                    album.albumId.reset();
                    if (!album.saveTask()) return false;
                }
                albumId = album.albumId;
            }
            for (Data::Track& track : written) {
                // A file can be written for a track that has no library row; there is nothing to
                // store for it here.
                if (track.type != Data::TrackType::libraryTrack || !track.track_id) continue;
                // Loaded afresh instead of taken from the selection's copy, so columns the edit
                // leaves alone keep what the library holds now.
                Data::Track row = Data::Track::loadById(&database, *track.track_id, true);
                // Must come before the first assignment: this copy is what an undo puts back.
                before.push_back(row);
                if (c.title) {
                    row.title = e.title;
                    row.sortTitle = e.sortTitle;
                }
                if (c.grouping) row.grouping = e.grouping;
                if (c.artists) row.setArtistIds(artistIds.empty() ? std::nullopt : std::optional<Data::IdSet>(artistIds));
                if (c.composer) row.composer_id = composer;
                if (c.genre) row.genre = e.genre;
                if (c.trackNumber) row.trackNumber = e.trackNumber;
                // Same rule and order as for the file's tags: the count stays only where the row
                // has a number after the edit.
                if (c.trackCount) row.trackCount = row.trackNumber ? e.trackCount : std::nullopt;
                if (c.discNumber) row.discNumber = e.discNumber;
                if (c.discCount) row.discCount = row.discNumber ? e.discCount : std::nullopt;
                if (c.year) row.year = e.year;
                if (c.bpm) row.bpm = e.bpm;
                if (c.rating) row.rating = e.rating;
                if (c.soloist) row.setSoloistId(soloist);
                if (c.conductor) row.setConductorId(conductor);
                if (c.ensemble) row.setEnsembleId(ensemble);
                if (c.instrument) row.instrument = e.instrument;
                if (c.style) row.style = e.style;
                if (c.period) row.period = e.period;
                if (c.album && albumId) {
                    row.album_id = albumId;
                    // The cached album still describes the former id and would disagree with the
                    // new one.
                    row.albumCache.reset();
                }
                if (c.comment) row.comment = e.comment;
                // One row that cannot be saved fails the savepoint for all of them, and with it
                // the save of the files.
                if (!row.saveSync()) return false;
            }
            // The files' new stamps with their new tags, never before them.
            return Data::writeRetaggedFileStamps(database.connection(), stamps)
                   && Editor::noteTagSaveInLibrary(database, journal);
        });
    };
    Editor::JournalledTagSave save = Editor::saveTagsJournalled(
        database, paths, false,
        [&](Data::TagSaveJournal* journal) { return Editor::writeFileTags(paths, editFile, false, fileDone, journal); },
        storeRows);
    // Taken before the file failures are added, since the count of tracks left out is needed by
    // itself below.
    const int leftOut = outcome.failures;
    outcome.failures += save.files.failures;
    // The tracks left out above keep their reason beside those of the files.
    outcome.failureErrors.insert(outcome.failureErrors.end(), save.files.failureErrors.begin(),
                                 save.files.failureErrors.end());
    if (save.journalFailed) {
        // No file was touched: each is a file not saved, for the journal's reason.
        outcome.failureErrors = {save.journalError};
        // An empty record holds no earlier tags, which is what keeps makeTrackEditSaveWork from
        // offering an undo.
        outcome.record = {};
        return outcome;
    }
    if (save.filesFailed) {
        // A full disk: the files already written went back and the rows stayed as they were,
        // so none of the files was saved; the failures give the reasons.
        outcome.unrestored = save.unrestored;
        // Two tracks left out and 8 files handed to the save give 10 that were not saved.
        outcome.noneSavedOf = leftOut + save.fileCount;
        outcome.record = {};
        return outcome;
    }
    if (!save.saved()) {
        // The rows stayed as they were: so did the files, byte for byte.
        outcome.unrestored = save.unrestored;
        // Replaces the sum built so far: without the rows no track of the selection counts as
        // saved, whatever its file did.
        outcome.failures = static_cast<int>(copies.selection.size());
        outcome.databaseFailed = true;
        outcome.record = {};
        return outcome;
    }
    outcome.filesWritten = static_cast<int>(save.files.writtenIndexes.size());
    // Kept for the restore, which changes these files again and has to store new stamps for them.
    for (std::size_t index : save.files.writtenIndexes)
        if (eligible[index].track_id) outcome.record.retaggedFiles.push_back({*eligible[index].track_id, paths[index]});
    outcome.record.withCover = save.files.withCover;
    outcome.record.rowsBefore = std::move(before);
    outcome.record.tagsBefore = std::move(save.files.tagsBefore);
    return outcome;
}

// The people and album copies stay at their defaults on both sides, so the rating is the one field
// that can differ and the files take the ratings-only scope. An unchanged rating writes nothing;
// an empty one clears it.
TrackEditOutcome applyTrackRating(Data::LibraryDatabase& database, const Data::Track& track,
                                  std::optional<std::int32_t> rating)
{
    TrackMetadataPresenter::EditCopies copies;
    copies.selection = {track};
    copies.editedTrack = track;
    copies.editedTrack.rating = rating;
    return applyTrackEdits(database, copies, {});
}

namespace {

// The record is shared and const, so copies of the action are cheap and all see the same state.
UndoStack::Action trackRestoreAction(UndoStack& stack, std::shared_ptr<const TrackEditRecord> record,
                                     Editor::EditFailureReport report)
{
    return [&stack, record = std::move(record), report = std::move(report)] {
        if (!runTrackEditRestore(stack, *record, report)) stack.reportFailure();
    };
}

}  // namespace

bool runTrackEditRestore(UndoStack& stack, const TrackEditRecord& record, const Editor::EditFailureReport& report)
{
    // A record emptied after a failed save has no database and cannot be restored.
    if (!record.database) return false;
    Data::LibraryDatabase& database = *record.database;
    std::vector<std::string> paths;
    for (const Tags::TrackFileInfo& file : record.tagsBefore) paths.push_back(file.path);
    // Becomes the redo: it takes the same paths and cover choice, and is filled with the present
    // rows and tags while the restore replaces them.
    TrackEditRecord inverse;
    inverse.database = record.database;
    inverse.withCover = record.withCover;
    inverse.retaggedFiles = record.retaggedFiles;
    std::vector<Data::RetaggedFileStamp> stamps;
    const Editor::JournalledTagSave save = Editor::saveTagsJournalled(
        database, paths, true,
        [&](Data::TagSaveJournal* journal) { return Editor::rewriteFileTags(record.tagsBefore, record.withCover, journal); },
        [&](const Editor::AlbumFileWrite&, const Data::TagSaveJournal* journal) {
            // Read inside the row step, after the files were rewritten; stamps taken earlier would
            // describe the contents just replaced.
            stamps = Data::readRetaggedFileStamps(record.retaggedFiles);
            return trackSaveInOneSavepoint(database, "track_edit_restore", [&] {
                for (const Data::Track& was : record.rowsBefore) {
                    if (!was.track_id) continue;
                    // The present row is copied before the old one is saved over it, or the redo
                    // would have nothing to return to.
                    inverse.rowsBefore.push_back(Data::Track::loadById(&database, *was.track_id, true));
                    Data::Track row = was;
                    row.database = &database;
                    // The caches date from when the record was made; they are dropped so that the
                    // row goes by its ids and not by objects that may have changed since.
                    row.albumCache.reset();
                    row.composerCache.reset();
                    row.artistsCache.reset();
                    if (!row.saveSync()) return false;
                }
                return Data::writeRetaggedFileStamps(database.connection(), stamps)
                       && Editor::noteTagSaveInLibrary(database, journal);
            });
        });
    // On failure the inverse is discarded and no redo is pushed. The report is optional and is
    // tested before the call.
    if (!save.saved()) {
        if (report) report(Editor::tagSaveErrorText(save));
        return false;
    }
    // The file step returns the tags it found before rewriting, which are the edited ones the redo
    // has to bring back.
    inverse.tagsBefore = save.files.tagsBefore;
    stack.pushRedo(trackRestoreAction(stack, std::make_shared<const TrackEditRecord>(std::move(inverse)), report));
    return true;
}

// Call only with the record of a kept save. It is frozen here in a shared const copy, and the
// first undo builds its own inverse from it.
void pushTrackEditUndo(UndoStack& stack, TrackEditRecord record, Editor::EditFailureReport report)
{
    stack.push(Util::localizedString("TrackMetadataChangesSave"),
               trackRestoreAction(stack, std::make_shared<const TrackEditRecord>(std::move(record)), std::move(report)));
}

// Turns an outcome into what the panel shows: an error, a report on tracks left out, and a
// function that registers the undo. The undo is not pushed here; that waits until the caller runs
// registerUndo.
TrackMetadataPresenter::SaveWork makeTrackEditSaveWork(Data::LibraryDatabase& database, UndoStack& stack,
                                                       Editor::EditFailureReport report)
{
    return [&database, &stack, report](const TrackMetadataPresenter::EditCopies& copies,
                                       const std::function<void(float)>& progress) {
        TrackEditOutcome outcome = applyTrackEdits(database, copies, progress);
        TrackMetadataPresenter::SaveOutcome result;
        // A track left out as it shares its file was announced before the save: leaving it is
        // what the save was to do, no failure.
        const int left = static_cast<int>(outcome.sharedFilesLeft.size());
        std::vector<int> errors;
        for (const int error : outcome.failureErrors)
            if (error != Editor::kSharedFileFailure) errors.push_back(error);
        // With 5 failures of which 2 are shared files, 3 are left to report as errors.
        const int failed = outcome.failures - left;
        // The order matters: a database failure also sets the failure count, so it has to be
        // tested before the plain count. Within it, files that could not be put back get their own
        // text with their number.
        if (outcome.databaseFailed && outcome.unrestored == 0)
            result.error = Editor::metadataLibrarySaveErrorText();
        else if (outcome.failures > 0 && outcome.databaseFailed)
            result.error = Editor::metadataUnrestoredErrorText(outcome.unrestored);
        else if (outcome.noneSavedOf > 0)
            result.error = Editor::metadataNoneSavedErrorText(outcome.noneSavedOf - left, failed, errors);
        else if (failed > 0)
            result.error = Editor::metadataSaveErrorText(failed, errors);
        if (!outcome.databaseFailed && outcome.noneSavedOf == 0 && left > 0)
            result.report = Editor::metadataSavedReportText(outcome.filesWritten, outcome.sharedFilesLeft);
        // Without earlier tags no file was written, so there is nothing to undo.
        if (!outcome.databaseFailed && !outcome.record.tagsBefore.empty()) {
            auto record = std::make_shared<TrackEditRecord>(std::move(outcome.record));
            // The record is moved out when this runs, so it serves a single call. The shared
            // pointer is there because std::function needs a copyable callable.
            result.registerUndo = [&stack, record, report] { pushTrackEditUndo(stack, std::move(*record), report); };
        }
        return result;
    };
}

}  // namespace Corvelane::Controller
