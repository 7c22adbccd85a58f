// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/artists/Artist.h"

#include "library/albums/Album.h"
#include "library/tracks/SortKeys.h"

namespace Corvelane::Data {

Artist::Artist(LibraryDatabase* db) : database(db) {}

Artist::Artist(const std::string& artistName, const std::string& artistSortName)
{
    type = ArtistType::file;
    name = artistName;
    setSortName(artistSortName);
    objectSource = ObjectSource::fileTemp;
}

Artist::Artist(const Artist&) = default;
Artist::Artist(Artist&&) noexcept = default;
Artist& Artist::operator=(const Artist&) = default;
Artist& Artist::operator=(Artist&&) noexcept = default;
Artist::~Artist() = default;

void Artist::setSortName(const std::string& text)
{
    sortName = text;
    sortBinaryName = type == ArtistType::library ? librarySortKey(database, text) : lowerAsciiCopy(text);
}

std::string imageForWidth(uint64_t width, const std::string& thumbnail, const std::string& small,
                          const std::string& large)
{
    const std::string* order[3] = {&thumbnail, &small, &large};
    if (width > 300)
        order[0] = &large, order[2] = &thumbnail;
    else if (width > 60)
        order[0] = &small, order[1] = &large, order[2] = &thumbnail;
    for (const std::string* address : order) {
        if (!address->empty())
            return *address;
    }
    return {};
}

std::string Artist::imageUrl(uint64_t width, uint64_t /*height*/) const
{
    // Service-built addresses come with the service clients; the stored ones are chosen by width.
    return service ? imageForWidth(width, strmThumbnail, strmSmallImage, strmLargeImage) : std::string();
}

bool Artist::isSameArtist(const Artist& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case ArtistType::streaming:
        return streamingId == other.streamingId && service == other.service;
    case ArtistType::file:
        return name == other.name && sortName == other.sortName;
    case ArtistType::library:
        return database == other.database && artist_id == other.artist_id;
    default:
        return false;
    }
}

std::optional<int64_t> artistLinkId(const Artist& artist, bool hraByLibraryId)
{
    if (artist.service && !(hraByLibraryId && *artist.service == Streaming::Service::HRA)) return artist.streamingId;
    return artist.artist_id;
}

std::string linkName(std::string name)
{
    for (auto& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    return name;
}

}  // namespace Corvelane::Data
