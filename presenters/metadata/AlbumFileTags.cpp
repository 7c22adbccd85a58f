#include "presenters/metadata/AlbumFileTags.h"

namespace Corvelane::Controller::Editor {

namespace {

void applyAlbumValues(Tags::TrackFileInfo& info, const AlbumTagValues& values)
{
    info.album = values.album;
    info.albumArtists = values.albumArtists;
    info.albumRating = values.albumRating;
    info.releaseDate = values.releaseDate;
    info.label = values.label;
    if (values.frontCover) info.coverImage = *values.frontCover;
}

Tags::TagWriteScope scopeFor(bool withCover)
{
    return withCover ? Tags::TagWriteScope::allFieldsAndCover : Tags::TagWriteScope::allFields;
}

// Reads every file, writes what `edit` makes of its record, and puts the written files back
// when one fails.
template <class Edit>
AlbumFileWrite writeAllOrNone(const std::vector<std::string>& paths, bool withCover, Edit edit,
                              const std::function<void(std::size_t, std::size_t)>& written = {})
{
    AlbumFileWrite result;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Tags::TrackFileInfo info(paths[i]);
        if (!info.read()) {
            ++result.failures;
        } else {
            Tags::TrackFileInfo edited = info;
            edit(i, edited);
            if (edited.write(scopeFor(withCover)))
                result.tagsBefore.push_back(std::move(info));
            else
                ++result.failures;
        }
        if (written) written(i + 1, paths.size());
    }
    if (result.failures > 0) result.unrestored = restoreFileTags(result.tagsBefore, withCover);
    return result;
}

}  // namespace

AlbumFileWrite writeAlbumFileTags(const std::vector<std::string>& paths, const AlbumTagValues& values,
                                  const std::function<void(std::size_t, std::size_t)>& written)
{
    return writeAllOrNone(
        paths, values.frontCover.has_value(),
        [&](std::size_t, Tags::TrackFileInfo& info) { applyAlbumValues(info, values); }, written);
}

AlbumFileWrite rewriteFileTags(const std::vector<Tags::TrackFileInfo>& records, bool withCover)
{
    std::vector<std::string> paths;
    for (const Tags::TrackFileInfo& record : records) paths.push_back(record.path);
    return writeAllOrNone(paths, withCover, [&](std::size_t i, Tags::TrackFileInfo& info) { info = records[i]; });
}

int restoreFileTags(const std::vector<Tags::TrackFileInfo>& tagsBefore, bool withCover)
{
    int failed = 0;
    for (const Tags::TrackFileInfo& info : tagsBefore)
        if (!info.write(scopeFor(withCover))) ++failed;
    return failed;
}

}  // namespace Corvelane::Controller::Editor
