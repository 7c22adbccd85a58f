// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "library/tracks/SortKeys.h"

namespace Corvelane::Data {

void Track::setPerformers(const std::vector<Artist>& performers)
{
    if (type != TrackType::streamingTrack && type != TrackType::radioTrack && type != TrackType::podcastTrack)
        return;
    if (!artistsCache || &*artistsCache != &performers)
        artistsCache = performers;
    if (performers.empty()) {
        sortBinaryArtists.reset();
        return;
    }
    std::string joined;
    for (size_t i = 0; i < performers.size(); ++i) {
        if (i > 0)
            joined.push_back(',');
        joined += performers[i].sortBinaryName;
    }
    sortBinaryArtists = std::move(joined);
}

void Track::computeSortKeys(LibraryDatabase& db)
{
    auto key = [&](const std::string& text) { return librarySortKey(&db, text); };
    auto keyInPlace = [&](std::optional<std::string>& field) {
        if (field)
            field = key(*field);
    };

    sortBinaryTitle = key(sortTitle);
    if (albumCache) {
        sortBinaryAlbum = key(albumCache->sortTitle);
        if (albumCache->sortBinaryAlbumArtists)
            sortBinaryAlbumArtists = key(*albumCache->sortBinaryAlbumArtists);
    } else {
        keyInPlace(sortBinaryAlbum);
        keyInPlace(sortBinaryAlbumArtists);
    }
    if (composerCache)
        sortBinaryComposer = key(composerCache->sortName);
    else
        keyInPlace(sortBinaryComposer);

    if (artistsCache && !artistsCache->empty()) {
        // The library's own rule (the key of the joined sort names), so that a mixed list of
        // library and streaming tracks sorts by artist in one order.
        std::string joined;
        for (const Artist& artist : *artistsCache)
            appendJoined(joined, artist.sortName);
        sortBinaryArtists = key(joined);
    } else if (artistsCache) {
        // An empty cached list gives no key, as the performers setter does.
        sortBinaryArtists.reset();
    } else {
        keyInPlace(sortBinaryArtists);
    }
}

}  // namespace Corvelane::Data
