// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/ArtistEditSave.h"

#include "controller/app/UndoStack.h"
#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/tracks/Track.h"
#include "presenters/metadata/JournalledTagSave.h"
#include "presenters/metadata/SharedFileTracks.h"

#include <memory>
#include <strings.h>

namespace Corvelane::Controller::Editor {

namespace {

// Carries an artist edit into the credits of the artist's files and into the library row, and puts
// both back for undo and redo. Saving and restoring have the same shape: saveTagsJournalled() gets
// one step that writes the tags and one that stores the row, the stamps of the written files and
// the journal note under a single commit. What was replaced goes into a record, which
// artistRestoreAction() turns into an undo step. Running that step yields the inverse record for
// the next one.
constexpr unsigned pictureSize = 600;
constexpr float pictureQuality = 0.8f;

// The sort name is set only when it says more than the name: "The Owls" sorted as "Owls, The"
// carries both, while "Owls" sorted as "Owls" carries the name alone.
Tags::SortableName creditOf(const Data::Artist& artist)
{
    Tags::SortableName credit;
    credit.name = artist.name;
    if (artist.sortName != artist.name) credit.sortName = artist.sortName;
    return credit;
}

bool sameName(const std::string& a, const std::string& b)
{
    // Equal byte lengths are required first, so "Owl" does not match "Owls" as a mere prefix.
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The credits naming the old artist become the new one; every other credit of the file,
// also one the library does not know, stays where it is.
bool recredit(Tags::TrackFileInfo& info, const std::string& oldName, const Tags::SortableName& credit)
{
    bool changed = false;
    auto swap = [&](Tags::SortableName& entry) {
        if (!sameName(entry.name, oldName)) return;
        // The whole entry is replaced, so the old sort name goes with the old name.
        entry = credit;
        changed = true;
    };
    for (auto& entry : info.artists) swap(entry);
    for (auto& entry : info.albumArtists) swap(entry);
    // These four credits may be absent, so each is tested before it is dereferenced.
    for (auto* single : {&info.composer, &info.soloist, &info.conductor, &info.ensemble})
        if (*single) swap(**single);
    return changed;
}

// A track that shares its file is turned down, as one write to that file's tags would reach the
// other tracks too.
bool retaggable(const Data::Track& track)
{
    return !sharesItsFileWithOtherTracks(track);
}

// Each run restores the record and hands the inverse to pushRedo() as another action of this same
// kind, so undo and redo can alternate. The record is shared and const, so copies of the action
// use one record. The stack is captured by reference and must outlive the action.
UndoStack::Action artistRestoreAction(UndoStack& stack, std::shared_ptr<const ArtistEditRecord> record, EditFailureReport report)
{
    return [&stack, record = std::move(record), report = std::move(report)] {
        ArtistEditRecord inverse;
        int failed = 0;
        std::vector<int> errors;
        const bool restored = restoreArtistEdit(*record, inverse, failed, &errors);
        // Told before the result is looked at, since a restore can succeed while some of its files
        // failed.
        if (failed > 0 && report) report(metadataSaveErrorText(failed, errors));
        if (restored)
            stack.pushRedo(artistRestoreAction(stack, std::make_shared<const ArtistEditRecord>(std::move(inverse)), report));
        else
            stack.reportFailure();
    };
}

}  // namespace

ArtistSaveOutcome saveArtistEdit(Data::LibraryDatabase& database, const Data::Artist& loaded, Data::Artist edited,
                                 const std::optional<std::vector<std::uint8_t>>& picture)
{
    ArtistSaveOutcome outcome;
    // An artist without a row id, or one that is not a library artist, gets the default outcome
    // and nothing is written.
    if (!loaded.artist_id || edited.type != Data::ArtistType::library) return outcome;
    edited.database = &database;
    const bool renamed = edited.name != loaded.name || edited.sortName != loaded.sortName;
    if (edited.name != loaded.name) {
        // Exact identity: "J%" is the name "J%", never a pattern.
        std::optional<Data::Artist> holder = Data::Artist::findByName(database, edited.name);
        // Finding the artist itself is no conflict; only a different row with that name refuses
        // the rename, before any file is touched.
        if (holder && holder->artist_id != loaded.artist_id) {
            outcome.status = ArtistSaveStatus::nameTaken;
            return outcome;
        }
    }
    // The files first, each tagged with the new credit; then the row, whose commit records
    // that the files stand. A track whose file cannot take the credit keeps the old one.
    std::vector<std::int64_t> trackIds;
    std::vector<std::string> paths;
    // With only a picture changed, both lists stay empty and no file is tagged.
    if (renamed) {
        const Data::IdSet ids = database.runSync([&] { return Data::Track::idsOfArtist(*loaded.artist_id, database); });
        for (std::int64_t id : ids) {
            Data::Track track(&database);
            const bool found = track.reload(id);
            if (!found || !retaggable(track)) {
                ++outcome.failures;
                // A track whose row could not be loaded counts as a failure with code 0, having no
                // more specific reason.
                outcome.failureErrors.push_back(found ? kSharedFileFailure : 0);
                continue;
            }
            const std::optional<std::string> location = track.fileLocation();
            if (!location) {
                ++outcome.failures;
                outcome.failureErrors.push_back(kUnreachableFile);
                continue;
            }
            // The two lists grow together, so one index names a track and its file in both. If
            // track 7 of 4, 7 and 9 is left out, `trackIds` is {4, 9} and written index 1 means
            // track 9.
            trackIds.push_back(id);
            paths.push_back(Util::fileUrlToPath(*location));
        }
    }
    const Tags::SortableName credit = creditOf(edited);
    const JournalledTagSave save = saveTagsJournalled(
        database, paths, false,
        [&](Data::TagSaveJournal* journal) {
            return writeFileTags(
                paths,
                [&](std::size_t, Tags::TrackFileInfo& info) -> std::optional<Tags::TagWriteScope> {
                    // Files still carry the old name, so that is what is searched for. A file
                    // without such a credit returns no scope, as there is nothing to change in it.
                    if (!recredit(info, loaded.name, credit)) return std::nullopt;
                    return Tags::TagWriteScope::allFields;
                },
                false, {}, journal);
        },
        [&](const AlbumFileWrite& files, const Data::TagSaveJournal* journal) {
            std::vector<Data::RetaggedFile> retagged;
            for (std::size_t index : files.writtenIndexes) retagged.push_back({trackIds[index], paths[index]});
            // Read after the tags were written, so the stamps are the new ones, and before
            // runSync(), so this file access stays out of the database call.
            const std::vector<Data::RetaggedFileStamp> stamps = Data::readRetaggedFileStamps(retagged);
            return database.runSync([&] {
                // The commit is the last step of the chain, so any false before it leaves the
                // scope uncommitted.
                Data::WriteScope scope(database, "artist_edit_save");
                if (!scope.opened()) return false;
                if (picture && picture->empty()) {
                    // The user removed the picture: the artist keeps none.
                    edited.image_id.reset();
                } else if (picture) {
                    // A new row: the old one, still named by the recorded artist, is the undo's picture.
                    std::vector<std::uint8_t> scaled = *picture;
                    if (!Util::scaleImageData(scaled, pictureSize, pictureQuality, true)) return false;
                    Data::ImageRecord image(database);
                    image.data = std::move(scaled);
                    if (!image.save()) return false;
                    edited.image_id = image.image_id;
                }
                // The files' new stamps with their new tags, never before them.
                return edited.saveTask() && Data::writeRetaggedFileStamps(database.connection(), stamps)
                       && noteTagSaveInLibrary(database, journal) && scope.commit();
            });
        });
    // Taken before the file failures are added. With 2 tracks left out and a `fileCount` of 3 that
    // all failed, `noneSavedOf` is 2 + 3 = 5, the tracks of the whole attempt.
    const int leftOut = outcome.failures;
    outcome.failures += save.files.failures;
    if (save.filesFailed) outcome.noneSavedOf = leftOut + save.fileCount;
    // The tracks left out above keep their reason beside those of the files.
    const std::vector<int> fileErrors = save.journalFailed ? std::vector<int>{save.journalError} : save.files.failureErrors;
    outcome.failureErrors.insert(outcome.failureErrors.end(), fileErrors.begin(), fileErrors.end());
    if (!save.saved()) return outcome;
    outcome.status = ArtistSaveStatus::saved;
    // The record keeps the artist as loaded, not as edited; its image id still names the earlier
    // picture.
    outcome.record.artist = loaded;
    outcome.record.database = &database;
    for (std::size_t i = 0; i < save.files.writtenIndexes.size(); ++i) {
        // `writtenIndexes` points into `paths`, while `tagsBefore` runs parallel to
        // `writtenIndexes` itself. For {0, 2}, i = 1 pairs paths[2] with tagsBefore[1].
        const std::size_t index = save.files.writtenIndexes[i];
        outcome.record.retaggedFiles.push_back({trackIds[index], paths[index]});
        outcome.record.fileTags.push_back(save.files.tagsBefore[i]);
    }
    return outcome;
}

// Puts the recorded artist and file tags back. A missing row makes it return false; it is not
// inserted again. `failedFiles` is set on every path, `inverse` only on success.
bool restoreArtistEdit(const ArtistEditRecord& record, ArtistEditRecord& inverse, int& failedFiles,
                       std::vector<int>* failureErrors)
{
    failedFiles = 0;
    if (!record.database || !record.artist.artist_id) return false;
    Data::LibraryDatabase& database = *record.database;
    // Read before anything is written, because this state becomes the artist of the inverse.
    Data::Artist current(&database);
    if (!current.loadSync(*record.artist.artist_id)) return false;
    ArtistEditRecord made;
    made.artist = current;
    made.database = &database;
    Data::Artist artist = record.artist;
    artist.database = &database;
    std::vector<std::string> paths;
    // Built in the order of `fileTags`, so the index given to the tag callback also finds the
    // saved tags.
    for (const Tags::TrackFileInfo& saved : record.fileTags) paths.push_back(saved.path);
    const JournalledTagSave save = saveTagsJournalled(
        database, paths, false,
        [&](Data::TagSaveJournal* journal) {
            return writeFileTags(
                paths,
                [&](std::size_t i, Tags::TrackFileInfo& info) -> std::optional<Tags::TagWriteScope> {
                    // The complete saved tags go back, not just the artist credit.
                    info = record.fileTags[i];
                    return Tags::TagWriteScope::allFields;
                },
                false, {}, journal);
        },
        [&](const AlbumFileWrite& files, const Data::TagSaveJournal* journal) {
            std::vector<Data::RetaggedFile> retagged;
            for (std::size_t index : files.writtenIndexes)
                for (const Data::RetaggedFile& file : record.retaggedFiles)
                    if (file.path == paths[index]) retagged.push_back(file);
            const std::vector<Data::RetaggedFileStamp> stamps = Data::readRetaggedFileStamps(retagged);
            return database.runSync([&] {
                Data::WriteScope scope(database, "artist_edit_restore");
                return scope.opened() && artist.saveTask() && Data::writeRetaggedFileStamps(database.connection(), stamps)
                       && noteTagSaveInLibrary(database, journal) && scope.commit();
            });
        });
    failedFiles = save.files.failures;
    if (failureErrors) *failureErrors = save.journalFailed ? std::vector<int>{save.journalError} : save.files.failureErrors;
    if (!save.saved()) return false;
    // Only files written in this run enter the inverse, with the tags they held just before it; a
    // file that failed is not part of the next step.
    for (std::size_t i = 0; i < save.files.writtenIndexes.size(); ++i) {
        const std::string& path = paths[save.files.writtenIndexes[i]];
        for (const Data::RetaggedFile& file : record.retaggedFiles)
            if (file.path == path) made.retaggedFiles.push_back(file);
        made.fileTags.push_back(save.files.tagsBefore[i]);
    }
    inverse = std::move(made);
    return true;
}

void pushArtistEditUndo(UndoStack& stack, ArtistEditRecord record, EditFailureReport report)
{
    stack.push(Util::localizedString("ArtistMetadataChangesSave"),
               artistRestoreAction(stack, std::make_shared<const ArtistEditRecord>(std::move(record)), std::move(report)));
}

}  // namespace Corvelane::Controller::Editor
