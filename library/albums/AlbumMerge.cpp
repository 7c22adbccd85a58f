// Joining duplicate library albums: one title in one folder, or in sibling folders as further
// discs of one release.

#include "library/albums/Album.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <filesystem>
#include <map>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

using Path = std::filesystem::path;

// The albums of one title that could join another, as groups: an album joins only one of
// the same device in the same folder or a sibling folder, so albums whose device and
// parent folder no other album of the title shares are never loaded. A library where many
// albums share a title ("Greatest Hits") stays cheap to merge at every batch of an import.
using GroupKey = std::pair<std::string, std::string>;  // device, parent of the album folder

GroupKey groupKeyOf(const std::string& device, const std::string& folder)
{
    return {device, Path(folder).parent_path().string()};
}

std::vector<std::vector<Album>> loadCandidateGroups(LibraryDatabase& database, const std::string& title,
                                                    const std::optional<std::set<GroupKey>>& only = std::nullopt)
{
    std::vector<GroupKey> keys;
    std::map<GroupKey, std::vector<int64_t>> groups;
    if (auto s = prepare(database.connection(),
                         "SELECT album_id, parent_dev_or_strmid, parent_folder FROM albums "
                         "WHERE title IS ? COLLATE NOCASE")) {
        s->bindText(1, title);
        while (s->stepResult() == Code::Row) {
            GroupKey key = groupKeyOf(s->columnText(1), s->columnText(2));
            if (only && !only->count(key)) continue;
            auto& ids = groups[key];
            if (ids.empty()) keys.push_back(key);
            ids.push_back(s->columnInt64(0));
        }
    }
    std::vector<std::vector<Album>> loaded;
    for (const auto& key : keys) {
        const auto& ids = groups[key];
        if (ids.size() < 2) continue;
        std::vector<Album> albums;
        for (int64_t id : ids) {
            Album album(&database);
            if (album.load(id)) albums.push_back(std::move(album));
        }
        loaded.push_back(std::move(albums));
    }
    return loaded;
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

// The disc of the album's last track in its listing order (disc, track, path), without
// reading its tracks: most groups join nothing, and an import asks at every batch.
std::optional<int32_t> lastDiscOf(Album& album)
{
    if (album.type != AlbumType::library || !album.albumId || !album.database)
        return std::nullopt;
    LibraryDatabase& database = *album.database;
    return database.runSync(
        [&]() -> std::optional<int32_t> {
            auto s = prepare(database.connection(),
                             "SELECT disc_number FROM tracks WHERE album_id = ? "
                             "ORDER BY disc_number DESC, track_number DESC, location_rel_path DESC LIMIT 1");
            if (!s)
                return std::nullopt;
            s->bindInt64(1, *album.albumId);
            if (s->stepResult() != Code::Row)
                return std::nullopt;
            return optInt32(*s, 0);
        },
        0);
}

// Joins the albums of one group that belong together, each kept album taking the tracks
// of those that join it.
void mergeGroup(std::vector<Album>& candidates)
{
    while (!candidates.empty()) {
        Album kept = std::move(candidates.back());
        candidates.pop_back();
        const std::optional<int32_t> lastDisc = lastDiscOf(kept);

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

        std::vector<Track> combined = kept.tracks();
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
        for (std::vector<Album>& group : loadCandidateGroups(database, title))
            mergeGroup(group);
    }
    return true;
}

bool mergeDuplicateAlbums(LibraryDatabase& database, const std::set<int64_t>& albumIds)
{
    // Titles compare as the merge compares them (ASCII case folded), so each is read once.
    std::map<std::string, std::pair<std::string, std::set<GroupKey>>> byTitle;
    if (auto s = prepare(database.connection(),
                         "SELECT title, parent_dev_or_strmid, parent_folder FROM albums WHERE album_id = ?")) {
        for (int64_t id : albumIds) {
            s->reset();
            s->bindInt64(1, id);
            if (s->stepResult() != Code::Row) continue;
            const std::string title = s->columnIsNull(0) ? std::string() : s->columnText(0);
            std::string folded = title;
            for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto& entry = byTitle[folded];
            if (entry.second.empty()) entry.first = title;
            entry.second.insert(groupKeyOf(s->columnText(1), s->columnText(2)));
        }
    }
    for (const auto& [folded, entry] : byTitle) {
        for (std::vector<Album>& group : loadCandidateGroups(database, entry.first, entry.second))
            mergeGroup(group);
    }
    return true;
}

}  // namespace Corvelane::Data
