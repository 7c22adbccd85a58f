// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database phase of an album save and the restore its undo and redo run: one savepoint
// each, so the library either takes the whole change or none of it.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/RetaggedFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class TagSaveJournal;
}

namespace Corvelane::Controller::Editor {

// One artist card of the album editor: the linked artist's id, when it has one, and the
// name and sort name the user sees.
struct ArtistCard {
    std::optional<std::int64_t> artistId;
    std::string name;
    std::string sortName;
};

// What an album save changed, enough to put it back.
struct AlbumEditRecord {
    Data::LibraryDatabase* database = nullptr;
    // The album as loaded, before the save.
    Data::Album album;
    std::vector<Data::Artist> artistsBefore;
    std::vector<Data::Artist> createdArtists;
    // The album's tracks before the save, so that a merge into a duplicate can be undone.
    std::vector<std::int64_t> trackIds;
    std::vector<Tags::TrackFileInfo> tagsBefore;
    // The files written and their tracks, whose rows take the files' new times after each
    // write.
    std::vector<Data::RetaggedFile> retaggedFiles;
    bool artworkChanged = false;
    std::shared_ptr<const std::vector<std::uint8_t>> artworkBefore;
    // The album that holds the tracks after the save: the edited one or its duplicate.
    std::optional<std::int64_t> savedAlbumId;
    // The duplicate that took the tracks and the edits, as it was before.
    std::optional<Data::Album> duplicateBefore;
};

// Copies the album fields a user edits that no track determines: label, release date and
// rating. Any thread.
void copyEditedFields(const Data::Album& from, Data::Album& to);

// Stores `edited` (the loaded album with the user's field edits) with its artists resolved
// from `cards`, in one savepoint: a card whose linked artist still has the card's name and
// sort name is that artist; any other card is the library artist of exactly that name
// (ASCII case ignored, no wildcards), else a new one. Renaming stays the artist editor's,
// so no existing artist is renamed here. A library album of the same title (ASCII case
// ignored) and the same artists takes the tracks and the edits. `artwork` is stored (scaled
// to 600 px) when given. Fills `record` (album, artists before, created artists, track ids,
// saved album id). False, the library unchanged, when a step failed. With `journal`, the
// savepoint also records that the save's library step took the change; the rows of `retagged`
// take their files' new stamps in it as well (RetaggedFiles.h). Any thread but the database one.
bool saveAlbumToLibrary(Data::LibraryDatabase& database, Data::Album edited, const std::vector<ArtistCard>& cards,
                        const std::optional<std::vector<std::uint8_t>>& artwork, AlbumEditRecord& record,
                        const Data::TagSaveJournal* journal = nullptr,
                        const std::vector<Data::RetaggedFile>& retagged = {});

// Puts the album of `record` back in one savepoint: its row (inserted again when the orphan
// clean-up removed it), its artists by name (reused when a library artist of that name and
// sort name exists, else inserted), its tracks and, when the save changed it, its cover from
// `artworkBefore`. Fills `inverse` with what the restore itself changed, so that running the
// inverse repeats the save. False, the library unchanged, when a step failed or the record
// names no album. With `journal` and `retagged`, as saveAlbumToLibrary. Any thread but the
// database one.
bool restoreAlbumInLibrary(const AlbumEditRecord& record, AlbumEditRecord& inverse,
                           const Data::TagSaveJournal* journal = nullptr,
                           const std::vector<Data::RetaggedFile>& retagged = {});

}  // namespace Corvelane::Controller::Editor
