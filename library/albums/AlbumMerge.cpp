// SPDX-License-Identifier: GPL-3.0-or-later
// Joining duplicate library albums: one title in one folder, or in sibling folders as further
// discs of one release.

#include "library/albums/Album.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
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

// One album of a title as the merge first reads it: enough to group it and to tell whether
// its group can join anything, before the album itself is loaded.
struct CandidateRow {
    int64_t id = 0;
    GroupKey key;
    std::string folder;
};

void appendCandidateRows(Platform::SqliteCachedStatement& s, const std::optional<std::set<GroupKey>>& only,
                         std::vector<CandidateRow>& rows)
{
    while (s->stepResult() == Code::Row) {
        std::string folder = s->columnText(2);
        GroupKey key = groupKeyOf(s->columnText(1), folder);
        if (only && !only->count(key))
            continue;
        rows.push_back({s->columnInt64(0), std::move(key), std::move(folder)});
    }
}

// The albums of `title` (ASCII case folded), in id order, limited to the groups of `only`.
// The title has no index, so reading the whole title a batch at a time is quadratic over an
// import whose albums share a title. A group is the albums whose folder has one parent, and
// the parent is a prefix of each such folder: a range of the location index holds them all.
std::vector<CandidateRow> candidateRows(LibraryDatabase& database, const std::string& title,
                                        const std::optional<std::set<GroupKey>>& only)
{
    std::vector<CandidateRow> rows;
    const auto inRange = [](const GroupKey& key) {
        return !key.first.empty() && !key.second.empty() && static_cast<unsigned char>(key.second.back()) != 0xFF;
    };
    const bool byGroup = only && std::all_of(only->begin(), only->end(), inRange);
    if (!byGroup) {
        if (auto s = prepare(database.connection(), "SELECT album_id, parent_dev_or_strmid, parent_folder FROM albums "
                                                    "WHERE title IS ? COLLATE NOCASE")) {
            s->bindText(1, title);
            appendCandidateRows(s, only, rows);
        }
    } else {
        for (const GroupKey& key : *only) {
            auto s = prepare(database.connection(),
                             "SELECT album_id, parent_dev_or_strmid, parent_folder FROM albums WHERE title IS ?1 COLLATE "
                             "NOCASE AND parent_dev_or_strmid = ?2 AND parent_folder >= ?3 AND parent_folder < ?4");
            if (!s)
                continue;
            std::string past = key.second;
            past.back() = static_cast<char>(past.back() + 1);
            s->bindText(1, title).bindText(2, key.first).bindText(3, key.second).bindText(4, past);
            appendCandidateRows(s, only, rows);
        }
    }
    // The order of a scan of the table, which decides the album each group keeps. The range of
    // a parent also holds the folders of a deeper parent, which its own range reads again.
    std::sort(rows.begin(), rows.end(), [](const CandidateRow& a, const CandidateRow& b) { return a.id < b.id; });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const CandidateRow& a, const CandidateRow& b) { return a.id == b.id; }),
               rows.end());
    return rows;
}

// Whether any album of a group can join another: two albums in one folder, or an album with
// a disc number, without which no sibling folder joins. Most groups are sibling folders of
// one artist, each a release of its own, and are passed over without loading an album.
bool groupMayJoin(LibraryDatabase& database, const std::vector<const CandidateRow*>& group)
{
    std::vector<Path> folders;
    for (const CandidateRow* row : group)
        folders.emplace_back(row->folder);
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (std::size_t j = i + 1; j < folders.size(); ++j)
            if (folders[i] == folders[j])
                return true;
    auto s = prepare(database.connection(),
                     "SELECT 1 FROM tracks WHERE album_id = ? AND disc_number IS NOT NULL LIMIT 1");
    if (!s)
        return true;
    for (const CandidateRow* row : group) {
        s->bindInt64(1, row->id);
        const bool hasDisc = s->stepResult() == Code::Row;
        s->reset();
        if (hasDisc)
            return true;
    }
    return false;
}

std::vector<std::vector<Album>> loadCandidateGroups(LibraryDatabase& database, const std::string& title,
                                                    const std::optional<std::set<GroupKey>>& only = std::nullopt)
{
    const std::vector<CandidateRow> rows = candidateRows(database, title, only);
    std::vector<GroupKey> keys;
    std::map<GroupKey, std::vector<const CandidateRow*>> groups;
    for (const CandidateRow& row : rows) {
        auto& group = groups[row.key];
        if (group.empty())
            keys.push_back(row.key);
        group.push_back(&row);
    }
    std::vector<std::vector<Album>> loaded;
    for (const auto& key : keys) {
        const auto& group = groups[key];
        if (group.size() < 2 || !groupMayJoin(database, group))
            continue;
        std::vector<Album> albums;
        for (const CandidateRow* row : group) {
            Album album(&database);
            if (album.load(row->id)) albums.push_back(std::move(album));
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
