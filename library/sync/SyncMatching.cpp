// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/SyncPassState.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/util/Paths.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/sync/SyncFiles.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>

namespace Corvelane::Tags {
std::string sortNameOrName(const SortableName& name) { return name.sortName ? *name.sortName : name.name; }
}  // namespace Corvelane::Tags

namespace Corvelane::Data {

using namespace TrackSql;

std::string SyncFiles::parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

namespace {

enum Role { performer = 0, composerRole = 1, ensembleRole = 2 };

using SyncFiles::parentOf;

// The last element without its last extension; "." and ".." are their own stems and a
// path ending in a separator has none.
std::string stemOf(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return {};
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        return name;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

bool& roleFlag(Artist& a, int role)
{
    return role == composerRole ? a.isComposer : (role == ensembleRole ? a.isEnsemble : a.isPerformer);
}

// Where a track lies, as the album match reads it; the same for every album it is held against.
struct TrackPlace {
    std::string albumFolder;  // albumFolderOfPath of the track's path
    std::string trackFolder;  // the folder of the track's file
};

TrackPlace placeOf(const Track& track)
{
    return {track.albumFolder(), parentOf(track.locationRelPath.native())};
}

// Whether an album in `folder` can hold the track by its folder alone: the track's album
// folder or its own folder, or, for a track with a disc number, a sibling folder.
bool folderMayHold(const std::string& folder, const Track& track, const TrackPlace& place)
{
    return pathsEqual(place.albumFolder, folder) || pathsEqual(place.trackFolder, folder)
           || (track.discNumber && pathsEqual(parentOf(place.trackFolder), parentOf(folder)));
}

// albumMatchesTrack with the title's comparison made by the caller.
bool albumMatchesPlace(const Album& album, bool sameTitle, const Track& track, const TrackPlace& place,
                       LibraryDatabase& db)
{
    try {
        if (!sameTitle)
            return false;
        if (album.parentDeviceOrStreamingId != track.locationDevOrStreamingId)
            return false;
        if (album.objectSource != ObjectSource::library)
            return false;
        if (!folderMayHold(album.parentFolder, track, place))
            return false;
        // Tracks of disc sub-folders ("A/B/CD1") belong to the album of "A/B".
        const std::string& trackFolder = place.trackFolder;
        if (pathsEqual(place.albumFolder, album.parentFolder) || pathsEqual(trackFolder, album.parentFolder))
            return true;
        // Left: a sibling folder, for a track with a disc number.
        if (!album.albumId)
            return false;
        // A sibling folder holds another disc of the album unless a track of the same disc
        // already lies in a different folder.
        return db.runSync(
            [&] {
                auto s = prepare(db.connection(),
                                 "SELECT location_rel_path FROM tracks WHERE album_id = ? AND disc_number = ?");
                if (!s)
                    return false;
                s->bindInt64(1, *album.albumId).bindInt64(2, *track.discNumber);
                while (s->stepResult() == Code::Row)
                    if (!pathsEqual(parentOf(s->columnText(0)), trackFolder))
                        return false;
                return true;
            },
            0);
    } catch (const std::exception&) {
        return false;
    }
}

void setAlbumArtists(LibraryDatabase& db, Album& album, const std::vector<Artist>& list)
{
    std::vector<Artist> unique;
    std::set<std::int64_t> ids;
    std::string joined;
    for (const auto& a : list) {
        if (!a.artist_id || !ids.insert(*a.artist_id).second)
            continue;
        unique.push_back(a);
        appendJoined(joined, a.sortName);
    }
    album.artistsCache = unique;
    album.artistIds = ids.empty() ? std::nullopt : std::optional(ids);
    album.sortBinaryAlbumArtists = librarySortKey(&db, joined);
}

// The album artists of a library album, loaded when the record holds only their ids.
const std::vector<Artist>& artistsOf(LibraryDatabase& db, Album& album)
{
    if (!album.artistsCache) {
        std::vector<Artist> list;
        if (album.artistIds)
            for (std::int64_t id : *album.artistIds) {
                Artist a(&db);
                if (a.loadSync(id))
                    list.push_back(a);
            }
        album.artistsCache = std::move(list);
    }
    return *album.artistsCache;
}

}  // namespace

bool albumMatchesTrack(const Album& album, const std::string& albumTitle, const Track& track, LibraryDatabase& db)
{
    try {
        return albumMatchesPlace(album, librarySortKey(&db, album.title) == librarySortKey(&db, albumTitle), track,
                                 placeOf(track), db);
    } catch (const std::exception&) {
        return false;
    }
}

const std::string& LocalLibraryMediaSync::Pass::sortKeyOf(const std::string& text)
{
    auto it = sortKeys.find(text);
    if (it == sortKeys.end())
        it = sortKeys.emplace(text, librarySortKey(&db(), text)).first;
    return it->second;
}

Artist& LocalLibraryMediaSync::Pass::findOrCreateArtist(const Tags::SortableName& given, int role)
{
    LibraryDatabase& d = db();
    // The pass's keys stay where they are as others join them: no copy of this one.
    const std::string& key = sortKeyOf(given.name);
    Artist* slot = nullptr;
    for (auto& a : artistCache)
        if (sortKeyOf(a.name) == key) {
            slot = &a;
            break;
        }
    if (!slot) {
        Artist fresh(&d);
        if (artistCache.size() > 4) {
            artistCache.front() = fresh;
            slot = &artistCache.front();
        } else {
            artistCache.push_back(fresh);
            slot = &artistCache.back();
        }
        d.runSync(
            [&] {
                auto s = prepare(d.connection(), "SELECT artist_id, name, sort_name, is_performer, is_composer, "
                                                 "is_ensemble FROM artists WHERE source = 0 AND name = ? COLLATE NOCASE");
                if (!s)
                    return false;
                s->bindText(1, given.name);
                if (s->stepResult() != Code::Row)
                    return false;
                slot->artist_id = s->columnInt64(0);
                slot->name = s->columnText(1);
                slot->setSortName(s->columnText(2));
                slot->isPerformer = s->columnInt64(3) != 0;
                slot->isComposer = s->columnInt64(4) != 0;
                slot->isEnsemble = s->columnInt64(5) != 0;
                return true;
            },
            0);
        if (!slot->artist_id) {
            slot->name = given.name;
            slot->setSortName(given.sortName ? *given.sortName : given.name);
            roleFlag(*slot, role) = true;
            d.runSync([&] { return slot->saveTask(); }, 1);
        }
    }
    bool changed = false;
    if (slot->sortName == slot->name && given.sortName && *given.sortName != given.name) {
        slot->setSortName(*given.sortName);
        changed = true;
    }
    if (!roleFlag(*slot, role)) {
        roleFlag(*slot, role) = true;
        changed = true;
    }
    if (changed)
        d.runSync([&] { return slot->saveTask(); }, 1);
    return *slot;
}

void LocalLibraryMediaSync::Pass::resolveTrackArtists(Track& track, const Tags::TrackFileInfo& tags,
                                                      const TrackSourceInfo* entry)
{
    const auto pick = [&](const std::optional<Tags::SortableName>& fromEntry,
                          const std::optional<Tags::SortableName>& fromTags) -> const std::optional<Tags::SortableName>& {
        return fromEntry ? fromEntry : fromTags;
    };
    static const std::optional<Tags::SortableName> none;
    const auto& composer = entry ? pick(entry->composer, tags.composer) : tags.composer;
    if (composer) {
        const Artist& a = findOrCreateArtist(*composer, composerRole);
        track.composer_id = a.artist_id;
        track.sortBinaryComposer = a.sortBinaryName;
        track.composerCache = a;
    } else {
        track.composer_id.reset();
        track.sortBinaryComposer.reset();
        track.composerCache.reset();
    }
    IdSet ids;
    const auto role = [&](const std::optional<Tags::SortableName>& name, int r, std::optional<int64_t>& field) {
        field.reset();
        if (!name)
            return std::string();
        const Artist& a = findOrCreateArtist(*name, r);
        field = a.artist_id;
        if (a.artist_id)
            ids.insert(*a.artist_id);
        return sortKeyOf(name->name);
    };
    const std::string conductorKey = role(entry ? pick(entry->conductor, tags.conductor) : tags.conductor, performer,
                                          track.conductor_id);
    const std::string ensembleKey = role(entry ? pick(entry->ensemble, tags.ensemble) : tags.ensemble, ensembleRole,
                                         track.ensemble_id);
    const std::string soloistKey =
        role(entry ? pick(entry->soloist, tags.soloist) : tags.soloist, performer, track.soloist_id);
    (void)none;
    const auto& performers = entry && !entry->artists.empty() ? entry->artists : tags.artists;
    std::string joined;
    for (const auto& p : performers) {
        const std::string& key = sortKeyOf(p.name);
        if ((track.soloist_id && key == soloistKey) || (track.conductor_id && key == conductorKey)
            || (track.ensemble_id && key == ensembleKey))
            continue;
        const Artist& a = findOrCreateArtist(p, performer);
        if (a.artist_id)
            ids.insert(*a.artist_id);
        appendJoined(joined, a.sortName);
    }
    track.artists_ids = std::move(ids);
    track.artistsCache.reset();
    // The tracks of an album mostly join the same names: the batch keeps the key.
    track.sortBinaryArtists = joined.empty() ? std::nullopt : std::optional(sortKeyOf(joined));
}

void LocalLibraryMediaSync::Pass::resolveTrackAlbum(Track& track, const Tags::TrackFileInfo& tags,
                                                    const TrackSourceInfo* entry, const std::string& scannedPath)
{
    LibraryDatabase& d = db();
    std::string title;
    std::optional<std::string> sortTitle;
    if (entry && entry->album) {
        title = entry->album->title;
    } else if (tags.album) {
        title = tags.album->name;
        sortTitle = Tags::sortNameOrName(*tags.album);
    }
    const bool computed = title.empty();
    const bool iso = Util::dottedExtension(scannedPath) == ".iso";
    const TrackPlace place = placeOf(track);
    const std::string& albumFolder = place.albumFolder;
    const std::string& mountPoint = request.mountPoint;
    if (computed)
        title = iso ? stemOf(scannedPath) : (albumFolder.empty() ? stemOf(mountPoint) : stemOf(albumFolder));
    const std::string& titleKey = sortKeyOf(title);

    const auto keysOf = [&](const std::vector<Tags::SortableName>& names) {
        std::set<std::string> found;
        for (const auto& n : names)
            found.insert(sortKeyOf(n.name));
        return found;
    };
    std::set<std::string> keys;
    std::string derived;
    if (entry && !entry->albumArtists.empty()) {
        keys = keysOf(entry->albumArtists);
    } else if (!tags.albumArtists.empty()) {
        keys = keysOf(tags.albumArtists);
    } else if (computed) {
        const auto chain = [&] {
            if (!parentOf(albumFolder).empty())
                return stemOf(parentOf(albumFolder));
            if (!albumFolder.empty())
                return stemOf(mountPoint);
            if (!parentOf(mountPoint).empty())
                return stemOf(parentOf(mountPoint));
            return std::string();
        };
        if (iso) {
            derived = stemOf(albumFolder);
            if (derived.empty() || sortKeyOf(derived) == sortKeyOf(title))
                derived = chain();
        } else {
            derived = chain();
        }
        keys.insert(sortKeyOf(derived));
    }

    Album* album = nullptr;
    bool changed = false;
    std::optional<AlbumDerivedFields> asMade;
    for (auto& cached : albumCache) {
        if (cached.isAlbumComputed != computed
            || !albumMatchesPlace(cached, sortKeyOf(cached.title) == titleKey, track, place, d))
            continue;
        std::set<std::string> cachedKeys;
        for (const auto& a : artistsOf(d, cached))
            cachedKeys.insert(sortKeyOf(a.name));
        if (cachedKeys == keys || (cached.isAlbumArtistComputed && keys.empty())) {
            album = &cached;
            break;
        }
    }
    if (!album) {
        if (albumCache.size() > 4) {
            albumCache.front() = Album(&d);
            album = &albumCache.front();
        } else {
            albumCache.emplace_back(&d);
            album = &albumCache.back();
        }
        std::vector<std::pair<std::string, std::int64_t>> ids;  // (parent_folder, album_id)
        d.runSync(
            [&] {
                // Only albums that can match are loaded: same volume, and a folder that is the
                // track's album folder or lies beside the track's folder. Without this every
                // album of a common title ("Greatest Hits") is loaded for each new folder.
                static const std::string sql =
                    "SELECT parent_folder, album_id FROM albums WHERE source = 0 AND is_album_computed = ?1 AND title IS "
                    "?2 COLLATE "
                    "NOCASE AND parent_dev_or_strmid = ?3 AND (parent_folder = ?4 OR ?5 = '' OR "
                    + FolderPrefix::condition("parent_folder", 0, 5) + ")";
                const std::string below = FolderPrefix::below(parentOf(place.trackFolder));
                if (below.empty()) {
                    auto s = prepare(d.connection(), sql);
                    if (!s)
                        return false;
                    s->bindInt64(1, computed ? 1 : 0).bindText(2, title).bindText(3, request.deviceId);
                    s->bindText(4, albumFolder).bindText(5, below);
                    while (s->stepResult() == Code::Row)
                        ids.emplace_back(s->columnText(0), s->columnInt64(1));
                    return true;
                }
                // The OR above lets SQLite use the location index for the volume only, which
                // reads every album of the volume at each new folder. Asked apart, the exact
                // folder and the folders below one (a range of the index, its prefix test
                // kept) are each a short index search; merged in the index's order (folder,
                // then id), they give the same albums in the same order.
                static const std::string head =
                    "SELECT parent_folder, album_id FROM albums WHERE source = 0 AND is_album_computed = ?1 AND "
                    "title IS ?2 COLLATE NOCASE AND parent_dev_or_strmid = ?3 AND ";
                static const std::string exactSql = head + "parent_folder = ?4";
                static const std::string belowSql =
                    head + FolderPrefix::range("parent_folder", 4, 5) + " AND " + FolderPrefix::condition("parent_folder", 0, 4);
                const std::string pastBelow = FolderPrefix::pastBelow(parentOf(place.trackFolder));
                std::vector<std::pair<std::string, std::int64_t>> rows;
                for (const std::string* query : {&exactSql, &belowSql}) {
                    auto s = prepare(d.connection(), *query);
                    if (!s)
                        return false;
                    s->bindInt64(1, computed ? 1 : 0).bindText(2, title).bindText(3, request.deviceId);
                    if (query == &exactSql)
                        s->bindText(4, albumFolder);
                    else
                        s->bindText(4, below).bindText(5, pastBelow);
                    while (s->stepResult() == Code::Row)
                        rows.emplace_back(s->columnText(0), s->columnInt64(1));
                }
                std::sort(rows.begin(), rows.end());
                rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
                ids = std::move(rows);
                return true;
            },
            0);
        bool found = false;
        for (const auto& [folder, id] : ids) {
            // Sibling folders of one title (an artist's releases) fail by their folder alone;
            // they are not loaded only to be turned down.
            if (!folderMayHold(folder, track, place))
                continue;
            Album candidate(&d);
            if (!candidate.reload(id) || candidate.isAlbumComputed != computed
                || !albumMatchesPlace(candidate, sortKeyOf(candidate.title) == titleKey, track, place, d))
                continue;
            *album = std::move(candidate);
            found = true;
            break;
        }
        if (found) {
            // The links an album of this batch was written with on its first track's word are
            // no album artists of its own yet: it is read as it was made, without them.
            if (const auto made = madeAlbums.find(*album->albumId); made != madeAlbums.end() && !made->second.artistIds) {
                album->artistIds.reset();
                album->artistsCache.reset();
            }
            auto& artists = const_cast<std::vector<Artist>&>(artistsOf(d, *album));
            for (auto& artist : artists) {
                if (artist.sortName != artist.name)
                    continue;
                const std::string& key = sortKeyOf(artist.name);
                for (const auto& tagged : tags.albumArtists)
                    if (tagged.sortName && sortKeyOf(tagged.name) == key) {
                        Artist copy = artist;
                        copy.setSortName(*tagged.sortName);
                        d.runSync([&] { return copy.saveTask(); }, 1);
                        artist = copy;
                        changed = true;
                        break;
                    }
            }
        } else {
            changed = true;
            album->title = title;
            album->setSortTitle(sortTitle ? *sortTitle : title);
            album->parentDeviceOrStreamingId = request.deviceId;
            album->parentFolder = albumFolder;
            album->isAlbumComputed = computed;
            album->upc = tags.barcode;
            album->replayGain = entry && entry->albumReplayGain ? entry->albumReplayGain : tags.albumGain;
            album->replayGainPeak = entry && entry->albumReplayGainPeak ? entry->albumReplayGainPeak : tags.albumPeak;
            album->loudnessDynamicRange =
                entry && entry->albumLoudnessDR ? entry->albumLoudnessDR : tags.albumDynamicRangeR128;
            album->dynamicRangeDR = entry && entry->albumDrRating ? entry->albumDrRating : tags.albumDynamicRangeDr;
            album->rating = tags.albumRating;
            album->labelName = tags.label.value_or(std::string());
            std::vector<Artist> list;
            if (entry && !entry->albumArtists.empty()) {
                for (const auto& n : entry->albumArtists)
                    list.push_back(findOrCreateArtist(n, performer));
            } else if (computed && !derived.empty()) {
                list.push_back(findOrCreateArtist({derived, std::nullopt}, performer));
            } else {
                for (const auto& n : tags.albumArtists)
                    list.push_back(findOrCreateArtist(n, performer));
            }
            if (!list.empty())
                setAlbumArtists(d, *album, list);
            else
                album->artistsCache = std::vector<Artist>();
            album->isAlbumArtistComputed = list.empty();
            asMade = derivedFieldsOf(*album);
            // Album artists computed from the tracks get their key and links when the batch
            // recomputes the album, after its tracks are written; a track written without the
            // key is written again then. The usual outcome, every track by this track's one
            // artist, is written from the start, and so are the values the recomputation
            // takes from the tracks, as this track gives them: an album of like tracks is
            // then written once. The recomputation takes back whatever its tracks contradict.
            if (list.empty() && track.artists_ids && track.artists_ids->size() == 1 && track.sortBinaryArtists) {
                album->sortBinaryAlbumArtists = track.sortBinaryArtists;
                album->artistIds = track.artists_ids;
            }
            deriveAlbumFromTrack(*album, track);
        }
    }

    if (album->upc.empty() && !tags.barcode.empty()) {
        album->upc = tags.barcode;
        changed = true;
    }
    if (album->labelName.empty() && tags.label && !tags.label->empty()) {
        album->labelName = *tags.label;
        changed = true;
    }
    if (!album->frontCoverImageId && !tags.coverImage.empty()) {
        ImageRecord image(d);
        image.data = tags.coverImage;
        Util::scaleImageData(image.data, 600, 0.8f);
        d.runSync([&] { return image.save(); }, 1);
        if (image.image_id) {
            album->frontCoverImageId = image.image_id;
            changed = true;
        }
    }
    if (changed)
        d.runSync([&] { return album->objectSource == ObjectSource::library && album->saveTask(); }, 1);
    if (asMade) {
        if (album->albumId)
            madeAlbums.emplace(*album->albumId, *asMade);
        else
            setDerivedFields(*album, *asMade);
    }
    track.album_id = album->albumId;
    track.sortBinaryAlbum = album->sortBinaryTitle;
    track.sortBinaryAlbumArtists = album->sortBinaryAlbumArtists;
    track.albumCache.reset();
}

}  // namespace Corvelane::Data
