// Joining duplicate library albums: one title in one folder, or in sibling folders as further
// discs of one release.

#include "library/albums/Album.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <filesystem>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

using Path = std::filesystem::path;

std::vector<Album> loadAlbumsTitled(LibraryDatabase& database, const std::string& title)
{
    std::vector<int64_t> ids;
    if (auto s = prepare(database.connection(), "SELECT album_id FROM albums \t\t\t\t\tWHERE title IS ? COLLATE NOCASE")) {
        s->bindText(1, title);
        while (s->stepResult() == Code::Row)
            ids.push_back(s->columnInt64(0));
    }
    std::vector<Album> albums;
    for (int64_t id : ids) {
        Album album(&database);
        if (album.load(id))
            albums.push_back(std::move(album));
    }
    return albums;
}

// Whether `other` joins `kept`: same device, and the same folder, or a sibling folder whose
// tracks of the kept album's last disc all lie in the kept album's own folder.
bool joinsKept(const Album& kept, const std::optional<int32_t>& lastDisc, Album& other)
{
    if (other.parentDeviceOrStreamingId != kept.parentDeviceOrStreamingId)
        return false;
    const Path keptFolder(kept.parentFolder);
    const Path otherFolder(other.parentFolder);
    if (otherFolder == keptFolder)
        return true;
    if (otherFolder.parent_path() != keptFolder.parent_path() || !lastDisc)
        return false;
    for (const Track& track : other.tracks()) {
        if (track.discNumber == lastDisc && track.locationRelPath.parent_path() != keptFolder)
            return false;
    }
    return true;
}

}  // namespace

bool mergeDuplicateAlbums(LibraryDatabase& database)
{
    std::vector<std::string> titles;
    if (auto s = prepare(database.connection(),
                         "SELECT title, COUNT(*) FROM albums GROUP BY title COLLATE NOCASE HAVING COUNT(*) > 1")) {
        while (s->stepResult() == Code::Row)
            titles.push_back(s->columnIsNull(0) ? std::string() : s->columnText(0));
    }
    for (const std::string& title : titles) {
        std::vector<Album> candidates = loadAlbumsTitled(database, title);
        while (!candidates.empty()) {
            Album kept = std::move(candidates.back());
            candidates.pop_back();
            std::vector<Track> keptTracks = kept.tracks();
            std::optional<int32_t> lastDisc;
            if (!keptTracks.empty())
                lastDisc = keptTracks.back().discNumber;

            std::vector<Album> merged;
            for (auto it = candidates.begin(); it != candidates.end();) {
                if (joinsKept(kept, lastDisc, *it)) {
                    merged.push_back(std::move(*it));
                    it = candidates.erase(it);
                } else {
                    ++it;
                }
            }
            if (merged.empty())
                continue;

            // A flag the user cleared on the kept album stays cleared, so a recomputation
            // cannot replace what the user set.
            auto anyMerged = [&](bool Album::*flag) {
                for (const Album& album : merged) {
                    if (album.*flag)
                        return true;
                }
                return false;
            };
            for (bool Album::*flag : {&Album::isAlbumArtistComputed, &Album::isAlbumComputed,
                                      &Album::isImageComputed, &Album::isRatingComputed})
                kept.*flag = kept.*flag && anyMerged(flag);

            std::vector<Track> combined = std::move(keptTracks);
            for (Album& album : merged) {
                std::vector<Track> more = album.tracks();
                combined.insert(combined.end(), std::make_move_iterator(more.begin()),
                                std::make_move_iterator(more.end()));
            }
            kept.setTracks(combined);
            if (kept.type == AlbumType::library) {
                kept.save();
                if (kept.albumId)
                    kept.recomputeFromTracks();
            }
            for (Album& album : merged) {
                if (album.type == AlbumType::library && album.albumId)
                    album.remove();
            }
        }
    }
    return true;
}

}  // namespace Corvelane::Data
