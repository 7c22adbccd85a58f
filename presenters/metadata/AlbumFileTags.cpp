// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/AlbumFileTags.h"

#include "foundation/log/Log.h"
#include "library/tags/TagSaveJournal.h"
#include "library/tags/TagValues.h"
#include "platform/taglib/FileReplacement.h"

#include <cstring>

namespace Corvelane::Controller::Editor {

namespace {

// Merges the changed album values into each file's tags as read, or puts whole recorded tags back,
// and leaves the reading, writing and rolling back to writeFileTags. Both entry points hand it a
// callback that edits one file's info in place and returns the scope to write. A save sends names
// through editedSortable and editedSortables, which decide whether a sort name is written; a
// restore assigns its record unaltered.
void applyAlbumValues(Tags::TrackFileInfo& info, const AlbumTagValues& values)
{
    if (values.title) info.album = editedSortable(info.album, *values.title, values.typedSortTitle);
    if (values.albumArtists) info.albumArtists = editedSortables(info.albumArtists, *values.albumArtists, values.albumArtistSortsTyped);
    if (values.albumRatingChanged) info.albumRating = values.albumRating;
    if (values.releaseDateChanged) {
        // A year alone stays a year: no day of it is made up.
        info.year = values.releaseDate ? std::optional<std::int32_t>(Tags::Values::yearOf(*values.releaseDate))
                                       : std::nullopt;
        // A year alone clears the full date, or the file's old day would stay beside the new year.
        // A removed date clears both.
        info.releaseDate = values.yearOnly ? std::nullopt : values.releaseDate;
    }
    if (values.label) info.label = values.label->empty() ? std::nullopt : values.label;
    if (values.frontCover) info.coverImage = *values.frontCover;
}

Tags::TagWriteScope scopeFor(bool withCover)
{
    return withCover ? Tags::TagWriteScope::allFieldsAndCover : Tags::TagWriteScope::allFields;
}

}  // namespace

Tags::SortableName editedSortable(const std::optional<Tags::SortableName>& asRead, const std::string& name,
                                  const std::optional<std::string>& typedSort)
{
    Tags::SortableName pair{name, std::nullopt};
    // A typed sort name that is empty or equals the name counts as none typed, and the file's own
    // decides.
    if (typedSort && !typedSort->empty() && *typedSort != name) {
        pair.sortName = typedSort;
    } else if (asRead && asRead->sortName) {
        // With "Walls" as the new name, a file read as "The Wall" sorted "The Wall" gets the sort
        // name "Walls", while one sorted "Wall, The" keeps that.
        pair.sortName = *asRead->sortName == asRead->name ? name : *asRead->sortName;
    }
    return pair;
}

std::vector<Tags::SortableName> editedSortables(const std::vector<Tags::SortableName>& asRead,
                                                const std::vector<Tags::SortableName>& edited, bool sortsTyped)
{
    // One sort name anywhere in the file's list is enough for the edited entries to bring theirs,
    // so a list without any stays so unless the user typed one.
    bool heldSorts = sortsTyped;
    for (const Tags::SortableName& name : asRead) heldSorts = heldSorts || name.sortName.has_value();
    std::vector<Tags::SortableName> list;
    for (const Tags::SortableName& name : edited) {
        Tags::SortableName entry{name.name, std::nullopt};
        if (heldSorts && name.sortName && *name.sortName != name.name) entry.sortName = name.sortName;
        list.push_back(std::move(entry));
    }
    return list;
}

AlbumFileWrite writeAlbumFileTags(const std::vector<std::string>& paths, const AlbumTagValues& values,
                                  const std::function<void(std::size_t, std::size_t)>& written,
                                  Data::TagSaveJournal* journal)
{
    // Tests for a value, not for bytes: an empty picture is a change too and puts the covers in
    // scope.
    const Tags::TagWriteScope scope = scopeFor(values.frontCover.has_value());
    return writeFileTags(
        paths,
        [&](std::size_t, Tags::TrackFileInfo& info) {
            applyAlbumValues(info, values);
            return std::optional(scope);
        },
        true, written, journal);
}

AlbumFileWrite rewriteFileTags(const std::vector<Tags::TrackFileInfo>& records, bool withCover,
                               Data::TagSaveJournal* journal)
{
    std::vector<std::string> paths;
    for (const Tags::TrackFileInfo& record : records) paths.push_back(record.path);
    const Tags::TagWriteScope scope = scopeFor(withCover);
    return writeFileTags(
        paths,
        [&](std::size_t i, Tags::TrackFileInfo& info) {
            // `paths` was built from `records` in order, so index i names the same file in both.
            // The whole info is replaced, which also brings back fields an album edit does not
            // touch.
            info = records[i];
            return std::optional(scope);
        },
        true, {}, journal);
}

}  // namespace Corvelane::Controller::Editor
