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

}  // namespace Corvelane::Data
