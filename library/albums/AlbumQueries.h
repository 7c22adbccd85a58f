// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Album grids and lists of the library beyond the main album list: the albums of an artist,
// its appearances and a composer's albums, the albums of a storage folder, the albums still
// without a dynamic-range value, and the track count of a folder. Every statement runs on
// the library database thread; the "task" functions run there (hand them to runSync), the
// others block their caller.

#include "foundation/records/VignetteItem.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class Track;

// The library albums linked to the artist, newest release first (undated last), then by
// title key; tiles appended. Database thread; true.
bool queryArtistAlbums(LibraryDatabase& database, int64_t artistId, std::vector<Controller::VignetteItem>& items);
// Albums holding library tracks of the artist without being linked to it, undated first,
// then by date and title key; tiles appended. Database thread; true.
bool queryArtistAppearanceAlbums(LibraryDatabase& database, int64_t artistId,
                                 std::vector<Controller::VignetteItem>& items);
// With `albumComposerOnly`, the library albums (with tracks) the artist is album composer
// of, newest first; else the albums holding library tracks the artist composed whose album
// composer is someone else, in the appearance order. Database thread; true.
bool queryComposerAlbums(LibraryDatabase& database, int64_t artistId, bool albumComposerOnly,
                         std::vector<Controller::VignetteItem>& items);
// The library albums (with tracks) of one folder of a location, or also of every folder
// below it: exact, case-sensitive folder matches at folder boundaries. `items` is emptied
// first. Any thread (blocks on the database thread).
void queryFolderAlbums(const std::string& locationId, const std::string& folderPath, bool includeSubfolders,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, int artistKind,
                       LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       std::vector<Controller::VignetteItem>& items);
// The tracks of album `albumId` among `persistentIds`, by disc, track, title and path.
// Any thread (blocks on the database thread).
std::vector<Track> queryITunesPlaylistAlbumTracks(int64_t albumId, const std::vector<int64_t>& persistentIds,
                                                  LibraryDatabase& database);
// Library albums without a DR value and without a one-bit track, by album-artist key
// (NULL first); tiles appended. Database thread; true.
bool queryAlbumsWithoutDynamicRange(LibraryDatabase& database, std::vector<Controller::VignetteItem>& items);
// (count, seconds) of the library tracks of one folder of a device, or also of every folder
// below it. Any thread (blocks on the database thread).
std::pair<int32_t, double> folderTracksCountAndDuration(const std::string& deviceId, const std::string& folder,
                                                        bool includeSubfolders, LibraryDatabase& database);
// The library tracks of one album that lie in one folder of a device (or also below it), by
// disc, track number and path. Any thread (blocks on the database thread); throws when the
// database fails.
std::vector<Track> queryFolderAlbumTracks(const std::string& deviceId, const std::string& folder,
                                          bool includeSubfolders, int64_t albumId, LibraryDatabase& database);
// The rows of library album `albumId` by disc, track number and path, without reading the
// album itself. Any thread (blocks on the database thread).
std::vector<Track> queryAlbumTracks(int64_t albumId, LibraryDatabase& database);

}  // namespace Corvelane::Data
