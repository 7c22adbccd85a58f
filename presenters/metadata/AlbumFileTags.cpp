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

}  // namespace

AlbumFileWrite writeAlbumFileTags(const std::vector<std::string>& paths, const AlbumTagValues& values)
{
    AlbumFileWrite result;
    const bool withCover = values.frontCover.has_value();
    for (const std::string& path : paths) {
        Tags::TrackFileInfo info(path);
        if (!info.read()) {
            ++result.failures;
            continue;
        }
        Tags::TrackFileInfo edited = info;
        applyAlbumValues(edited, values);
        if (edited.write(scopeFor(withCover)))
            result.tagsBefore.push_back(std::move(info));
        else
            ++result.failures;
    }
    if (result.failures > 0) result.unrestored = restoreFileTags(result.tagsBefore, withCover);
    return result;
}

int restoreFileTags(const std::vector<Tags::TrackFileInfo>& tagsBefore, bool withCover)
{
    int failed = 0;
    for (const Tags::TrackFileInfo& info : tagsBefore)
        if (!info.write(scopeFor(withCover))) ++failed;
    return failed;
}

}  // namespace Corvelane::Controller::Editor
