// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/InfoLines.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Util {

namespace {

// Chooses one of three texts by the count; the public functions differ only in the string table
// keys they hand over. Zero and one have texts of their own, used as they stand, so a placeholder
// in those would be shown literally. Any other count, a negative one included, takes the multiple
// text.
std::string countLine(std::int64_t count, const char* noKey, const char* oneKey, const char* multipleKey)
{
    if (count == 0) return localizedString(noKey);
    if (count == 1) return localizedString(oneKey);
    // 12 becomes plain digits without grouping and replaces the text's first placeholder.
    return fillPlaceholders(localizedString(multipleKey), {std::to_string(count)});
}

}  // namespace

std::string infoLineAlbums(std::int64_t count)
{
    return countLine(count, "InfoLineNoAlbum", "InfoLineOneAlbum", "InfoLineMultipleAlbums");
}

std::string infoLineTracks(std::int64_t count)
{
    return countLine(count, "InfoLineNoTrack", "InfoLineOneTrack", "InfoLineMultipleTracks");
}

std::string infoLineArtists(std::int64_t count)
{
    return countLine(count, "InfoLineNoArtist", "InfoLineOneArtist", "InfoLineMultipleArtists");
}

std::string infoLinePlaylists(std::int64_t count)
{
    return countLine(count, "InfoLineNoPlaylist", "InfoLineOnePlaylist", "InfoLineMultiplePlaylists");
}

std::string infoLineRadios(std::int64_t count)
{
    return countLine(count, "InfoLineNoRadio", "InfoLineOneRadio", "InfoLineMultipleRadios");
}

std::string infoLinePodcasts(std::int64_t count)
{
    return countLine(count, "InfoLineNoPodcast", "InfoLineOnePodcast", "InfoLineMultiplePodcasts");
}

}  // namespace Corvelane::Util
