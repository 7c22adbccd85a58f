// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/AlbumLibrarySave.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/tags/TagSaveJournal.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"

#include <algorithm>
#include <exception>

namespace Corvelane::Controller::Editor {

namespace {

constexpr unsigned coverSize = 600;
constexpr float coverQuality = 0.8f;

// A fresh library artist of that name and sort name. Database thread.
Data::Artist newArtist(Data::LibraryDatabase& database, const std::string& name, const std::string& sortName)
{
    Data::Artist artist(&database);
    artist.name = name;
    artist.setSortName(sortName.empty() ? name : sortName);
    return artist;
}

void addUnlessListed(std::vector<Data::Artist>& list, const Data::Artist& artist)
{
    for (const Data::Artist& listed : list)
        if (listed.isSameArtist(artist)) return;
    list.push_back(artist);
}

// The library artist a name stands for: that exact name, ASCII case ignored, and the same
// sort name; else a new row. Returns false when the insert failed. Database thread.
bool artistByName(Data::LibraryDatabase& database, const std::string& name, const std::string& sortName,
                  Data::Artist& artist, std::vector<Data::Artist>* created)
{
    if (auto found = Data::Artist::findByName(database, name); found && found->sortName == sortName) {
        artist = *found;
        return true;
    }
    artist = newArtist(database, name, sortName);
    if (!artist.saveTask()) return false;
    if (created) created->push_back(artist);
    return true;
}

bool resolveCards(Data::LibraryDatabase& database, const std::vector<ArtistCard>& cards,
                  std::vector<Data::Artist>& list, std::vector<Data::Artist>& created)
{
    for (const ArtistCard& card : cards) {
        if (card.name.empty()) continue;
        Data::Artist artist(&database);
        const bool linkedAsShown = card.artistId && artist.load(*card.artistId) && artist.name == card.name
                                   && artist.sortName == (card.sortName.empty() ? card.name : card.sortName);
        if (!linkedAsShown && !artistByName(database, card.name, card.sortName.empty() ? card.name : card.sortName,
                                            artist, &created))
            return false;
        addUnlessListed(list, artist);
    }
    return true;
}

std::vector<Data::Track> tracksOfIds(Data::LibraryDatabase& database, const std::vector<std::int64_t>& ids)
{
    std::vector<Data::Track> tracks;
    for (std::int64_t id : ids) tracks.push_back(Data::Track::loadById(&database, id, true));
    return tracks;
}

std::vector<std::int64_t> idsOf(std::vector<Data::Track> tracks)
{
    std::vector<std::int64_t> ids;
    for (const Data::Track& track : tracks)
        if (track.track_id) ids.push_back(*track.track_id);
    return ids;
}

// Puts `bytes` into the album's cover row, or a new row when it has none; no bytes drop the
// link (the orphan clean-up removes the row). Database thread.
bool storeCover(Data::LibraryDatabase& database, Data::Album& album, const std::vector<std::uint8_t>* bytes)
{
    if (!bytes || bytes->empty()) {
        album.frontCoverImageId.reset();
        return true;
    }
    Data::ImageRecord image(database);
    if (album.frontCoverImageId && !image.load(*album.frontCoverImageId)) image.image_id.reset();
    image.data = *bytes;
    image.isDataUrl = false;
    if (!image.save()) return false;
    album.frontCoverImageId = image.image_id;
    return true;
}

std::shared_ptr<const std::vector<std::uint8_t>> coverBytes(Data::LibraryDatabase& database, const Data::Album& album)
{
    Data::ImageRecord image(database);
    if (!album.frontCoverImageId || !image.load(*album.frontCoverImageId)) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(image.data);
}

// Gives the stored row of `fields.albumId` the fields a user edits, keeping what its tracks,
// artists and cover make of it; true when there is no such row. Database thread.
bool putEditedFieldsBack(Data::LibraryDatabase& database, const Data::Album& fields)
{
    Data::Album row(&database);
    if (!fields.albumId || !row.load(*fields.albumId)) return true;
    row.title = fields.title;
    row.setSortTitle(fields.sortTitle);
    copyEditedFields(fields, row);
    row.isRatingComputed = fields.isRatingComputed;
    row.isAlbumComputed = fields.isAlbumComputed;
    row.isImageComputed = fields.isImageComputed;
    row.isAlbumArtistComputed = fields.isAlbumArtistComputed;
    return row.saveTask();
}

// Runs `steps` in one savepoint on the database thread: kept only when they all succeed.
template <class Steps>
bool inOneSavepoint(Data::LibraryDatabase& database, const char* name, Steps steps)
{
    return database.runSync([&] {
        // The files were written before this step: whoever reads the log learns why they
        // were put back.
        auto failed = [&](const std::string& why) {
            logMessage(std::string("Album save: the library step ") + name + " failed: " + why, Util::LogWarning);
            return false;
        };
        Data::WriteScope scope(database, name);
        if (!scope.opened()) return failed(scope.error());
        try {
            if (!steps()) return failed(database.connection().errorMessage());
            if (database.deleteOrphans(false) != 0) return failed("the clean-up of orphaned rows failed");
        } catch (const std::exception& e) {
            return failed(e.what());
        }
        return scope.commit() || failed(scope.error());
    });
}

}  // namespace

void copyEditedFields(const Data::Album& from, Data::Album& to)
{
    to.labelName = from.labelName;
    to.releaseDate = from.releaseDate;
    to.isReleaseDateYearOnly = from.isReleaseDateYearOnly;
    to.rating = from.rating;
}

bool saveAlbumToLibrary(Data::LibraryDatabase& database, Data::Album edited, const std::vector<ArtistCard>& cards,
                        const std::optional<std::vector<std::uint8_t>>& artwork, AlbumEditRecord& record,
                        const Data::TagSaveJournal* journal, const std::vector<Data::RetaggedFile>& retagged)
{
    if (!edited.albumId || edited.type != Data::AlbumType::library) return false;
    AlbumEditRecord made;
    made.database = &database;
    made.artworkChanged = artwork.has_value();
    edited.database = &database;
    const std::vector<Data::RetaggedFileStamp> stamps = Data::readRetaggedFileStamps(retagged);
    const bool saved = inOneSavepoint(database, "album_edit_save", [&] {
        Data::Album loaded(&database);
        if (!loaded.load(*edited.albumId)) return false;
        made.album = loaded;
        made.artistsBefore = loaded.artists();
        made.trackIds = idsOf(loaded.tracks());
        if (made.artworkChanged) made.artworkBefore = coverBytes(database, loaded);

        // The duplicate is looked up with the loaded artists: the edited ones are not
        // resolved yet.
        edited.artistIds = loaded.artistIds;
        edited.artistsCache.reset();
        if (std::optional<Data::Album> duplicate = edited.findMatchingAlbum()) {
            made.duplicateBefore = *duplicate;
            std::vector<Data::Track> all = duplicate->tracks();
            for (Data::Track& track : edited.tracks()) all.push_back(std::move(track));
            if (!duplicate->setTracks(all)) return false;
            // The edits go with the tracks into the duplicate, or the merge would drop them;
            // after the move, whose recompute derives these fields from the tracks.
            copyEditedFields(edited, *duplicate);
            edited = *duplicate;
        } else {
            std::vector<Data::Artist> artists;
            if (!resolveCards(database, cards, artists, made.createdArtists) || !edited.setArtists(artists))
                return false;
        }
        edited.isRatingComputed = false;
        if (artwork) {
            std::vector<std::uint8_t> scaled = *artwork;
            if (!Util::scaleImageData(scaled, coverSize, coverQuality, true)) return false;
            if (!storeCover(database, edited, &scaled)) return false;
        }
        edited.isAlbumComputed = false;
        edited.isImageComputed = false;
        edited.isAlbumArtistComputed = false;
        made.savedAlbumId = edited.albumId;
        if (!edited.saveTask()) return false;
        // After the tracks' saves, which write the times they were loaded with. Committed
        // with the change itself: a start after a kill learns from it that the new files
        // stand, and no row holds a new file's stamps beside its old tags.
        return Data::writeRetaggedFileStamps(database.connection(), stamps)
               && (!journal || journal->noteLibraryStep(database.connection()));
    });
    if (saved) record = std::move(made);
    return saved;
}

bool restoreAlbumInLibrary(const AlbumEditRecord& record, AlbumEditRecord& inverse,
                           const Data::TagSaveJournal* journal, const std::vector<Data::RetaggedFile>& retagged)
{
    if (!record.database || !record.album.albumId) return false;
    Data::LibraryDatabase& database = *record.database;
    AlbumEditRecord made;
    made.database = &database;
    made.artworkChanged = record.artworkChanged;
    made.trackIds = record.trackIds;
    const std::vector<Data::RetaggedFileStamp> stamps = Data::readRetaggedFileStamps(retagged);
    const bool restored = inOneSavepoint(database, "album_edit_restore", [&] {
        // What stands now, so that the inverse gives it back.
        const std::int64_t currentId = record.savedAlbumId.value_or(*record.album.albumId);
        Data::Album current(&database);
        if (current.load(currentId)) {
            made.album = current;
            made.artistsBefore = current.artists();
            if (record.artworkChanged) made.artworkBefore = coverBytes(database, current);
        }

        Data::Album album = record.album;
        album.database = &database;
        Data::Album stored(&database);
        if (stored.load(*album.albumId)) {
            // Another album than the one holding the tracks now: a redo of a merge. Its own
            // fields come back with the next undo.
            if (*album.albumId != currentId) made.duplicateBefore = stored;
            album.artistIds = stored.artistIds;
            album.frontCoverImageId = stored.frontCoverImageId;
        } else {
            // The clean-up removed the emptied album: it comes back as a new row.
            album.albumId.reset();
            album.artistIds.reset();
            if (!album.saveTask()) return false;
        }
        std::vector<Data::Artist> artists;
        for (const Data::Artist& before : record.artistsBefore) {
            Data::Artist artist(&database);
            if (!artistByName(database, before.name, before.sortName, artist, &made.createdArtists)) return false;
            addUnlessListed(artists, artist);
        }
        album.artistsCache.reset();
        if (!album.setArtists(artists)) return false;
        // The recorded tracks join what the album holds now (a redo of a merge moves them in
        // beside the duplicate's own).
        std::vector<std::int64_t> ids = album.albumId ? idsOf(album.tracks()) : std::vector<std::int64_t>{};
        for (std::int64_t id : record.trackIds)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        std::vector<Data::Track> tracks = tracksOfIds(database, ids);
        if (!tracks.empty() && !album.setTracks(tracks)) return false;
        if (record.artworkChanged && !storeCover(database, album, record.artworkBefore.get())) return false;
        if (!album.saveTask()) return false;
        // The moved tracks made the album recompute its derived fields; the recorded edited
        // ones win.
        Data::Album fields = record.album;
        fields.albumId = album.albumId;
        made.savedAlbumId = album.albumId;
        return putEditedFieldsBack(database, fields)
               && (!record.duplicateBefore || putEditedFieldsBack(database, *record.duplicateBefore))
               && Data::writeRetaggedFileStamps(database.connection(), stamps)
               && (!journal || journal->noteLibraryStep(database.connection()));
    });
    if (restored) inverse = std::move(made);
    return restored;
}

}  // namespace Corvelane::Controller::Editor
