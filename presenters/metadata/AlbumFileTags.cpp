// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/AlbumFileTags.h"

#include "foundation/log/Log.h"
#include "library/tags/TagSaveJournal.h"
#include "library/tags/TagValues.h"
#include "platform/taglib/FileReplacement.h"

#include <cstring>

namespace Corvelane::Controller::Editor {

namespace {

void applyAlbumValues(Tags::TrackFileInfo& info, const AlbumTagValues& values)
{
    if (values.title) info.album = editedSortable(info.album, *values.title, values.typedSortTitle);
    if (values.albumArtists) info.albumArtists = editedSortables(info.albumArtists, *values.albumArtists, values.albumArtistSortsTyped);
    if (values.albumRatingChanged) info.albumRating = values.albumRating;
    if (values.releaseDateChanged) {
        // A year alone stays a year: no day of it is made up.
        info.year = values.releaseDate ? std::optional<std::int32_t>(Tags::Values::yearOf(*values.releaseDate))
                                       : std::nullopt;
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

AlbumFileWrite::AlbumFileWrite() = default;
AlbumFileWrite::~AlbumFileWrite() = default;
AlbumFileWrite::AlbumFileWrite(AlbumFileWrite&&) noexcept = default;
AlbumFileWrite& AlbumFileWrite::operator=(AlbumFileWrite&&) noexcept = default;

Tags::SortableName editedSortable(const std::optional<Tags::SortableName>& asRead, const std::string& name,
                                  const std::optional<std::string>& typedSort)
{
    Tags::SortableName pair{name, std::nullopt};
    if (typedSort && !typedSort->empty() && *typedSort != name) {
        pair.sortName = typedSort;
    } else if (asRead && asRead->sortName) {
        pair.sortName = *asRead->sortName == asRead->name ? name : *asRead->sortName;
    }
    return pair;
}

std::vector<Tags::SortableName> editedSortables(const std::vector<Tags::SortableName>& asRead,
                                                const std::vector<Tags::SortableName>& edited, bool sortsTyped)
{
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

AlbumFileWrite writeFileTags(const std::vector<std::string>& paths, const FileTagEdit& edit, bool allOrNone,
                             const std::function<void(std::size_t, std::size_t)>& written,
                             Data::TagSaveJournal* journal)
{
    AlbumFileWrite result;
    auto failed = [&](const std::string& path, int error) { noteFailedFile(result, path, error); };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Tags::TrackFileInfo info(paths[i]);
        if (!info.read()) {
            failed(paths[i], 0);
        } else {
            Tags::TrackFileInfo edited = info;
            if (const std::optional<Tags::TagWriteScope> scope = edit(i, edited)) {
                std::unique_ptr<Platform::KeptOriginal> kept;
                int error = 0;
                Tags::TagWriteOptions options;
                options.asRead = &info;
                options.keptOriginal = &kept;
                options.error = &error;
                if (journal)
                    options.beforeReplace = [journal](const std::string& path, const std::string& keptPath) {
                        return journal->noteKept(path, keptPath);
                    };
                if (edited.write(*scope, options)) {
                    result.tagsBefore.push_back(std::move(info));
                    result.kept.push_back(std::move(kept));
                    result.writtenIndexes.push_back(i);
                    result.withCover = result.withCover || *scope == Tags::TagWriteScope::allFieldsAndCover;
                } else {
                    failed(paths[i], error);
                }
            }
        }
        if (written) written(i + 1, paths.size());
    }
    if (allOrNone && result.failures > 0) result.unrestored = restoreWrittenFiles(result, result.withCover);
    return result;
}

AlbumFileWrite writeAlbumFileTags(const std::vector<std::string>& paths, const AlbumTagValues& values,
                                  const std::function<void(std::size_t, std::size_t)>& written,
                                  Data::TagSaveJournal* journal)
{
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
            info = records[i];
            return std::optional(scope);
        },
        true, {}, journal);
}

void noteFailedFile(AlbumFileWrite& files, const std::string& path, int error)
{
    ++files.failures;
    files.failureErrors.push_back(error);
    logMessage("Tag save: " + path + " could not be saved" + (error ? std::string(": ") + std::strerror(error) : std::string()),
               Util::LogWarning);
}

int restoreWrittenFiles(AlbumFileWrite& files, bool withCover)
{
    int failed = 0;
    for (std::size_t i = 0; i < files.tagsBefore.size(); ++i) {
        if (i < files.kept.size() && files.kept[i]) {
            if (!files.kept[i]->restore()) ++failed;
            continue;
        }
        // No bytes were kept (the edit left the file alone): only fields that differ go back.
        const Tags::TrackFileInfo& before = files.tagsBefore[i];
        Tags::TrackFileInfo now(before.path);
        Tags::TagWriteOptions options;
        options.asRead = &now;
        if (!now.read() || !before.write(scopeFor(withCover), options)) ++failed;
    }
    files.kept.clear();
    return failed;
}

}  // namespace Corvelane::Controller::Editor
