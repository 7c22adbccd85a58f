// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/Album.h"
#include "library/albums/AlbumDerivedFields.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "foundation/text/TextFolding.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace Corvelane::Data {

using namespace TrackSql;

Album::Album(LibraryDatabase* db, int64_t id) : database(db)
{
    const bool loaded = database && database->runSync([&] { return load(id); }, 0);
    if (!loaded) {
        logMessage("Exception: Unable to load album " + std::to_string(id), Util::LogError);
        throw std::runtime_error("Unable to load album");
    }
}

void Album::readRow(const Platform::SqliteStatement& s, int o, int64_t id)
{
    auto text = [&](int i) { return s.columnIsNull(o + i) ? std::string() : s.columnText(o + i); };
    auto blob = [&](int i) { return s.columnIsNull(o + i) ? std::string() : s.columnBlob(o + i); };
    albumId = id;
    title = text(0);
    mbTitle = text(1);
    sortTitle = text(2);
    sortBinaryTitle = blob(3);
    sortBinaryAlbumArtists = optBlob(s, o + 4);
    isAlbumArtistComputed = s.columnInt64(o + 5) != 0;
    mbid = text(6);
    upc = text(7);
    labelName = text(8);
    labelId = text(9);
    releaseDate = optDate(s, o + 10);
    isReleaseDateYearOnly = s.columnInt64(o + 11) != 0;
    rating = optInt32(s, o + 12);
    iTunesRating = optInt32(s, o + 13);
    isRatingComputed = s.columnInt64(o + 14) != 0;
    replayGain = optDouble(s, o + 15);
    replayGainPeak = optDouble(s, o + 16);
    loudnessDynamicRange = optDouble(s, o + 17);
    dynamicRangeDR = optInt32(s, o + 18);
    const int64_t mqaValue = s.columnInt64(o + 19);
    mqa = (mqaValue >= 0 && mqaValue <= 2) ? static_cast<int32_t>(mqaValue) : 0;
    frontCoverImageId = optInt64(s, o + 20);
    abstract = text(21);
    leafletBookmark = blob(22);
    parentDeviceOrStreamingId = text(23);
    parentFolder = text(24);
    isAlbumComputed = s.columnInt64(o + 25) != 0;
    composerId = optInt64(s, o + 26);
    isImageComputed = s.columnInt64(o + 27) != 0;
    sampleRate = static_cast<uint32_t>(s.columnInt64(o + 28));
    bitdepth = static_cast<uint32_t>(s.columnInt64(o + 29));
    audioChannels = static_cast<uint32_t>(s.columnInt64(o + 30));
    if (auto number = optInt32(s, o + 31))
        service = static_cast<Streaming::Service>(*number);
    else
        service.reset();
    objectSource = static_cast<ObjectSource>(s.columnInt64(o + 32));
    favoritedDate = optDouble(s, o + 33);
    if (favoritedDate)
        favoritedDate = julianToSeconds(*favoritedDate);
}

bool Album::load(int64_t id)
{
    SqliteConnection& c = database->connection();
    auto s = prepare(c, TrackSql::kAlbumById);
    if (!s)
        return false;
    s->bindInt64(1, id);
    if (s->stepResult() != Code::Row)
        return false;
    readRow(*s, 0, id);
    s.release();

    std::set<int64_t> ids;
    if (auto links = prepare(c, "SELECT artist_id FROM albums_artists WHERE album_id = ?")) {
        links->bindInt64(1, id);
        while (links->stepResult() == Code::Row)
            ids.insert(links->columnInt64(0));
    }
    artistsCache.reset();
    artistIds = ids.empty() ? std::nullopt : std::optional(std::move(ids));
    return true;
}

bool Album::reload(int64_t id)
{
    if (type != AlbumType::library || !database)
        return false;
    composerCache.reset();
    return database->runSync([&] { return load(id); }, 0);
}

std::optional<int64_t> Album::findExistingId()
{
    SqliteConnection& c = database->connection();
    Platform::SqliteCachedStatement s;
    switch (type) {
    case AlbumType::file:
        s = prepare(c, "SELECT album_id FROM albums WHERE title = ? AND parent_dev_or_strmid = ? AND parent_folder = ? "
                       "AND source = 2");
        if (s)
            s->bindText(1, title).bindText(2, parentDeviceOrStreamingId).bindText(3, parentFolder);
        break;
    case AlbumType::streaming:
        s = prepare(c, "SELECT album_id FROM albums WHERE service_id = ? AND parent_dev_or_strmid = ? AND source = 1");
        if (s) {
            bindOptional(*s, 1, service ? std::optional<int64_t>(static_cast<int64_t>(*service)) : std::nullopt);
            s->bindText(2, parentDeviceOrStreamingId);
        }
        break;
    case AlbumType::radio:
    case AlbumType::podcast:
        s = prepare(c, type == AlbumType::radio ? "SELECT album_id FROM albums WHERE parent_dev_or_strmid = ? AND source = 3"
                                                : "SELECT album_id FROM albums WHERE parent_dev_or_strmid = ? AND source = 4");
        if (s)
            s->bindText(1, parentDeviceOrStreamingId);
        break;
    default:
        break;
    }
    if (!s || s->stepResult() != Code::Row)
        return std::nullopt;
    return s->columnInt64(0);
}

Album::StoredKeys Album::m_storedSortKeys(SqliteConnection& c) const
{
    // A key is kept only when the stored value also has the type the UPDATE would bind, or
    // leaving it out would keep a text where a save writes a blob. A new title is written
    // with both keys, as before: the tracks' rewrites also bring their full-text rows the title.
    auto s = prepare(c, "SELECT title, sort_binary_title, sort_binary_album_artists, typeof(sort_binary_title), "
                        "typeof(sort_binary_album_artists) FROM albums WHERE album_id = ? AND typeof(title) = 'text'");
    if (!s || s->bindInt64(1, *albumId).stepResult() != Code::Row || s->columnText(0) != title)
        return {};
    StoredKeys kept;
    kept.title = s->columnText(3) == "blob" && s->columnBlob(1) == sortBinaryTitle;
    kept.artists = s->columnIsNull(2) ? !sortBinaryAlbumArtists
                                      : s->columnText(4) == "blob" && sortBinaryAlbumArtists
                                            && s->columnBlob(2) == *sortBinaryAlbumArtists;
    return kept;
}

bool Album::m_copySortKeysToTracks(SqliteConnection& c, StoredKeys kept) const
{
    // What the album's sort-key triggers do, for the tracks it would change.
    if (kept.title) {
        auto s = prepare(c, "UPDATE tracks SET sort_binary_album = ?1 WHERE album_id = ?2 AND "
                            "sort_binary_album IS NOT ?1");
        if (!s || s->bindBlob(1, sortBinaryTitle).bindInt64(2, *albumId).stepResult() != Code::Done)
            return false;
    }
    if (kept.artists) {
        auto s = prepare(c, "UPDATE tracks SET sort_binary_album_artists = ?1 WHERE album_id = ?2 AND "
                            "sort_binary_album_artists IS NOT ?1");
        if (!s)
            return false;
        bindOptionalBlob(*s, 1, sortBinaryAlbumArtists);
        if (s->bindInt64(2, *albumId).stepResult() != Code::Done)
            return false;
    }
    return true;
}

bool Album::saveTask()
{
    SqliteConnection& c = database->connection();
    const bool update = albumId.has_value();
    // The update found the album's artist links as they should be.
    bool linksKept = false;
    const std::string titleCollated = Util::removeDiacritics(title);
    std::optional<double> favoriteJulian;
    if (favoritedDate)
        favoriteJulian = toJulian(*favoritedDate);
    const std::optional<int64_t> serviceNumber =
        service ? std::optional<int64_t>(static_cast<int64_t>(*service)) : std::nullopt;

    WriteScope scope(*database, "album_save");
    const std::string what = update ? "update for album " : "save for album ";
    if (!scope.opened()) {
        logMessage(what + title + " failed with error " + scope.error(), Util::LogError);
        return false;
    }
    bool ok = false;
    if (update) {
        // Naming a sort key in the UPDATE sets off the trigger that copies it to every track
        // of the album, rewriting each track row and its index entries even when the key is
        // the one stored. A key equal to the stored one (an album recomputed after an import
        // batch) stays out of the UPDATE, and only tracks that differ from it are written:
        // the rows end as the triggers would leave them.
        const StoredKeys kept = m_storedSortKeys(c);
        const std::string keys = std::string(kept.title ? "" : "sort_binary_title = ?, ")
                                 + (kept.artists ? "" : "sort_binary_album_artists = ?, ");
        if (auto s = prepare(c, "UPDATE albums SET " + keys + "title = ?, title_collated = ?, mb_title = ?, "
                                "sort_title = ?, \t\t\t\tis_album_artist_computed = ? , \t\t\t\tis_rating_computed "
                                "= ? ,  mbid = ?, upc = ? , label = ? , label_id = ? , "
                                "\t\t\t\trelease_date = ?, is_reldate_year_only = ?, rating = ? , itunes_rating = ? , "
                                "\t\t\t\treplaygain = ? , replaygain_peak = ? , loudness_dynamic_range = ? , "
                                "dynamic_range_dr = ? , mqa = ? , \t\t\t\tfrontcover_image_id = ? , abstract = ? , "
                                "leaflet_bookmark = ? , parent_dev_or_strmid = ? , \t\t\t\tparent_folder = ? , "
                                "is_album_computed = ? , composer_id = ? , is_image_computed = ? , \t\t\t\tsample_rate "
                                "= ?, bitdepth = ?, audio_channels = ?, service_id = ?, source = ?, favorite_date = ? "
                                "WHERE album_id = ?")) {
            int i = 1;
            if (!kept.title)
                s->bindBlob(i++, sortBinaryTitle);
            if (!kept.artists)
                bindOptionalBlob(*s, i++, sortBinaryAlbumArtists);
            s->bindText(i++, title);
            s->bindText(i++, titleCollated);
            bindTextOrNull(*s, i++, mbTitle);
            s->bindText(i++, sortTitle);
            s->bindInt64(i++, isAlbumArtistComputed);
            s->bindInt64(i++, isRatingComputed);
            bindTextOrNull(*s, i++, mbid);
            bindTextOrNull(*s, i++, upc);
            bindTextOrNull(*s, i++, labelName);
            bindTextOrNull(*s, i++, labelId);
            bindOptionalDate(*s, i++, releaseDate);
            s->bindInt64(i++, isReleaseDateYearOnly);
            bindOptional(*s, i++, rating);
            bindOptional(*s, i++, iTunesRating);
            bindOptional(*s, i++, replayGain);
            bindOptional(*s, i++, replayGainPeak);
            bindOptional(*s, i++, loudnessDynamicRange);
            bindOptional(*s, i++, dynamicRangeDR);
            s->bindInt64(i++, mqa);
            bindOptional(*s, i++, frontCoverImageId);
            bindTextOrNull(*s, i++, abstract);
            if (leafletBookmark.empty())
                s->bindNull(i++);
            else
                s->bindBlob(i++, leafletBookmark);
            s->bindText(i++, parentDeviceOrStreamingId);
            s->bindText(i++, parentFolder);
            s->bindInt64(i++, isAlbumComputed);
            bindOptional(*s, i++, composerId);
            s->bindInt64(i++, isImageComputed);
            s->bindInt64(i++, sampleRate);
            s->bindInt64(i++, bitdepth);
            s->bindInt64(i++, audioChannels);
            bindOptional(*s, i++, serviceNumber);
            s->bindInt64(i++, static_cast<int64_t>(objectSource));
            bindOptional(*s, i++, favoriteJulian);
            s->bindInt64(i++, *albumId);
            ok = s->stepResult() == Code::Done;
        }
        if (ok)
            ok = m_copySortKeysToTracks(c, kept);
        if (ok) {
            // Links that already name exactly the album's artists stay: rewriting them would
            // only cost writes (and their full-text upkeep) on every save of the album.
            std::vector<int64_t> stored;
            if (auto links = prepare(c, "SELECT artist_id FROM albums_artists WHERE album_id = ?")) {
                links->bindInt64(1, *albumId);
                while (links->stepResult() == Code::Row)
                    stored.push_back(links->columnInt64(0));
            }
            std::sort(stored.begin(), stored.end());
            const std::vector<int64_t> wanted = artistIds ? std::vector<int64_t>(artistIds->begin(), artistIds->end())
                                                          : std::vector<int64_t>{};
            linksKept = stored == wanted;
            if (!linksKept) {
                auto del = prepare(c, "DELETE FROM albums_artists WHERE album_id = ?");
                ok = del && del->bindInt64(1, *albumId).stepResult() == Code::Done;
            }
        }
    } else {
        std::string columns = "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, "
                              "is_album_artist_computed, is_reldate_year_only, is_rating_computed, parent_dev_or_strmid, "
                              "parent_folder, is_album_computed, is_image_computed, mqa, sample_rate, bitdepth, "
                              "audio_channels, source";
        std::string values = " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
        std::vector<std::function<void(SqliteStatement&, int)>> binders;
        auto add = [&](bool engaged, const char* column, std::function<void(SqliteStatement&, int)> bind) {
            if (!engaged)
                return;
            columns.append(", ").append(column);
            values.append(", ?");
            binders.push_back(std::move(bind));
        };
        add(!mbTitle.empty(), "mb_title", [&](SqliteStatement& s, int i) { s.bindText(i, mbTitle); });
        add(sortBinaryAlbumArtists.has_value(), "sort_binary_album_artists",
            [&](SqliteStatement& s, int i) { s.bindBlob(i, *sortBinaryAlbumArtists); });
        add(!mbid.empty(), "mbid", [&](SqliteStatement& s, int i) { s.bindText(i, mbid); });
        add(!upc.empty(), "upc", [&](SqliteStatement& s, int i) { s.bindText(i, upc); });
        add(!labelName.empty(), "label", [&](SqliteStatement& s, int i) { s.bindText(i, labelName); });
        add(!labelId.empty(), "label_id", [&](SqliteStatement& s, int i) { s.bindText(i, labelId); });
        add(releaseDate.has_value(), "release_date", [&](SqliteStatement& s, int i) { bindOptionalDate(s, i, releaseDate); });
        add(rating.has_value(), "rating", [&](SqliteStatement& s, int i) { s.bindInt64(i, *rating); });
        add(iTunesRating.has_value(), "itunes_rating", [&](SqliteStatement& s, int i) { s.bindInt64(i, *iTunesRating); });
        add(replayGain.has_value(), "replaygain", [&](SqliteStatement& s, int i) { s.bindDouble(i, *replayGain); });
        add(replayGainPeak.has_value(), "replaygain_peak", [&](SqliteStatement& s, int i) { s.bindDouble(i, *replayGainPeak); });
        add(loudnessDynamicRange.has_value(), "loudness_dynamic_range",
            [&](SqliteStatement& s, int i) { s.bindDouble(i, *loudnessDynamicRange); });
        add(dynamicRangeDR.has_value(), "dynamic_range_dr", [&](SqliteStatement& s, int i) { s.bindInt64(i, *dynamicRangeDR); });
        add(frontCoverImageId.has_value(), "frontcover_image_id",
            [&](SqliteStatement& s, int i) { s.bindInt64(i, *frontCoverImageId); });
        add(!leafletBookmark.empty(), "leaflet_bookmark", [&](SqliteStatement& s, int i) { s.bindBlob(i, leafletBookmark); });
        add(!abstract.empty(), "abstract", [&](SqliteStatement& s, int i) { s.bindText(i, abstract); });
        add(composerId.has_value(), "composer_id", [&](SqliteStatement& s, int i) { s.bindInt64(i, *composerId); });
        add(service.has_value(), "service_id", [&](SqliteStatement& s, int i) { s.bindInt64(i, *serviceNumber); });
        add(favoritedDate.has_value(), "favorite_date", [&](SqliteStatement& s, int i) { s.bindDouble(i, *favoriteJulian); });
        if (auto s = prepare(c, columns + ") VALUES (" + values + ")")) {
            int i = 1;
            s->bindText(i++, title);
            s->bindText(i++, titleCollated);
            s->bindText(i++, sortTitle);
            s->bindBlob(i++, sortBinaryTitle);
            s->bindInt64(i++, isAlbumArtistComputed);
            s->bindInt64(i++, isReleaseDateYearOnly);
            s->bindInt64(i++, isRatingComputed);
            s->bindText(i++, parentDeviceOrStreamingId);
            s->bindText(i++, parentFolder);
            s->bindInt64(i++, isAlbumComputed);
            s->bindInt64(i++, isImageComputed);
            s->bindInt64(i++, mqa);
            s->bindInt64(i++, sampleRate);
            s->bindInt64(i++, bitdepth);
            s->bindInt64(i++, audioChannels);
            s->bindInt64(i++, static_cast<int64_t>(objectSource));
            for (auto& bind : binders)
                bind(*s, i++);
            ok = s->stepResult() == Code::Done;
        }
        if (ok)
            albumId = c.lastInsertRowid();
    }
    if (ok && !linksKept)
        ok = m_insertArtistLinks();
    if (!ok) {
        logMessage(what.substr(0, what.size() - 1) + " rollback " + title + " result: " + c.errorMessage(),
                   Util::LogError);
        scope.rollback();
        if (!update)
            albumId.reset();
        return false;
    }
    if (!scope.commit()) {
        logMessage(what + title + " failed with error " + scope.error(), Util::LogError);
        if (!update)
            albumId.reset();
        return false;
    }
    return true;
}

bool Album::m_insertArtistLinks()
{
    if (!artistIds || artistIds->empty())
        return true;
    auto insert = prepare(database->connection(), "INSERT INTO albums_artists (album_id, artist_id) VALUES (?, ?)");
    if (!insert)
        return false;
    for (int64_t artistId : *artistIds) {
        insert->bindInt64(1, *albumId).bindInt64(2, artistId);
        const bool inserted = insert->stepResult() == Code::Done;
        insert->reset();
        insert->clearBindings();
        if (!inserted)
            return false;
    }
    return true;
}

namespace {

// What the recomputation gathers from an album's tracks, one track at a time, and the
// fields it sets from that (the album artists aside).
struct AlbumTrackTally {
    int64_t n = 0;
    std::map<int64_t, int64_t> composers;
    int32_t ratingSum = 0;
    int64_t minMqa = 2;
    uint32_t bestRate = 0, bestDepth = 0, maxChannels = 1;
    int64_t latest = 0;
    bool yearOnly = false;

    // `releaseDate` in whole seconds as read back from the row.
    void add(std::optional<int64_t> composer, std::optional<int32_t> rating, int64_t mqa, uint32_t rate,
             uint32_t depth, uint32_t channels, std::optional<int64_t> releaseDate, std::optional<int64_t> year)
    {
        ++n;
        if (composer)
            ++composers[*composer];
        if (rating)
            ratingSum += *rating;
        minMqa = std::min<int64_t>(minMqa, mqa);
        if (rate > bestRate || (rate == bestRate && depth > bestDepth)) {
            bestRate = rate;
            bestDepth = depth;
        }
        maxChannels = std::max(maxChannels, channels);
        if (releaseDate) {
            if (*releaseDate > latest) {
                latest = *releaseDate;
                yearOnly = false;
            }
        } else if (year) {
            const int64_t date = startOfYear(static_cast<int>(*year));
            if (date > latest) {
                latest = date;
                yearOnly = true;
            }
        }
    }

    void applyTo(Album& album) const
    {
        if (album.isRatingComputed || (!album.rating && ratingSum > 0)) {
            album.rating = static_cast<int32_t>(ratingSum / n);
            album.isRatingComputed = true;
        }
        int64_t bestComposer = 0, bestCount = 0;
        for (const auto& [id, count] : composers) {
            if (count > bestCount) {
                bestComposer = id;
                bestCount = count;
            }
        }
        if (bestCount > (3 * n) / 4)
            album.composerId = bestComposer;
        album.mqa = minMqa >= 0 ? static_cast<int32_t>(minMqa) : 0;
        album.sampleRate = bestRate;
        album.bitdepth = bestDepth;
        album.audioChannels = maxChannels;
        album.releaseDate = latest > 0 ? std::optional(latest) : std::nullopt;
        album.isReleaseDateYearOnly = yearOnly;
    }
};

}  // namespace

AlbumDerivedFields derivedFieldsOf(const Album& album)
{
    return {album.rating,        album.isRatingComputed,       album.composerId,
            album.mqa,           album.sampleRate,             album.bitdepth,
            album.audioChannels, album.releaseDate,            album.isReleaseDateYearOnly,
            album.artistIds,     album.sortBinaryAlbumArtists, album.isAlbumArtistComputed};
}

void setDerivedFields(Album& album, const AlbumDerivedFields& fields)
{
    album.rating = fields.rating;
    album.isRatingComputed = fields.isRatingComputed;
    album.composerId = fields.composerId;
    album.mqa = fields.mqa;
    album.sampleRate = fields.sampleRate;
    album.bitdepth = fields.bitdepth;
    album.audioChannels = fields.audioChannels;
    album.releaseDate = fields.releaseDate;
    album.isReleaseDateYearOnly = fields.isReleaseDateYearOnly;
    album.artistIds = fields.artistIds;
    album.sortBinaryAlbumArtists = fields.sortBinaryAlbumArtists;
    album.isAlbumArtistComputed = fields.isAlbumArtistComputed;
}

void deriveAlbumFromTrack(Album& album, const Track& track)
{
    AlbumTrackTally tally;
    // The values as the track's row will hold them and the recomputation read them back.
    const std::optional<int64_t> storedRelease =
        track.releaseDate ? std::optional(julianToWholeSeconds(toJulian(static_cast<double>(*track.releaseDate))))
                          : std::nullopt;
    tally.add(track.composer_id, track.rating, track.mqa, static_cast<uint32_t>(track.sampleRate),
              static_cast<uint32_t>(track.bitdepth), static_cast<uint32_t>(track.audioChannels), storedRelease,
              track.year);
    tally.applyTo(album);
}

bool recomputeAlbumFromTracks(Album& album, const std::optional<AlbumDerivedFields>& stored)
{
    if (album.type != AlbumType::library || !album.albumId || !album.database)
        return false;
    return album.database->runSync(
        [&] {
            SqliteConnection& c = album.database->connection();
            // An album that takes its artists from its tracks reads their keys from the same rows
            // as the rest: one walk over the album's tracks, not two.
            const bool artistsFromTracks =
                album.isAlbumArtistComputed || !album.artistIds || !album.sortBinaryAlbumArtists;
            auto s = prepare(c, artistsFromTracks
                                    ? "SELECT composer_id, rating, mqa, sample_rate, bitdepth, audio_channels, "
                                      "release_date, year, sort_binary_artists, track_id, EXISTS (SELECT 1 FROM "
                                      "tracks_artists trart WHERE trart.track_id = tr.track_id) FROM tracks tr WHERE "
                                      "album_id= ?"
                                    : "SELECT composer_id, rating, mqa, sample_rate, bitdepth, audio_channels, "
                                      "release_date, year FROM tracks tr WHERE album_id= ?");
            if (!s)
                return false;
            s->bindInt64(1, *album.albumId);
            AlbumTrackTally tally;
            // Of the tracks with an artist: key -> (count, first track), counted here rather than
            // by a GROUP BY, which sorted every album's rows. The first track of a key is its
            // lowest id, whatever order the rows come in.
            std::map<std::string, std::pair<int64_t, int64_t>> keys;
            while (s->stepResult() == Code::Row) {
                tally.add(optInt64(*s, 0), optInt32(*s, 1), s->columnInt64(2), static_cast<uint32_t>(s->columnInt64(3)),
                          static_cast<uint32_t>(s->columnInt64(4)), static_cast<uint32_t>(s->columnInt64(5)),
                          s->columnIsNull(6) ? std::nullopt : std::optional(julianToWholeSeconds(s->columnDouble(6))),
                          optInt64(*s, 7));
                if (!artistsFromTracks || s->columnIsNull(8) || s->columnInt64(10) == 0)
                    continue;
                const int64_t track = s->columnInt64(9);
                auto [it, inserted] = keys.try_emplace(s->columnBlob(8), 0, track);
                ++it->second.first;
                it->second.second = std::min(it->second.second, track);
            }
            s.release();
            const int64_t n = tally.n;
            if (n == 0)
                return false;
            tally.applyTo(album);

            if (artistsFromTracks) {
                const std::pair<const std::string, std::pair<int64_t, int64_t>>* winner = nullptr;
                for (const auto& entry : keys) {
                    if (!winner || entry.second.first > winner->second.first)
                        winner = &entry;
                }
                if (winner && winner->second.first > (3 * n) / 4) {
                    if (auto a = prepare(c, "SELECT artist_id, sort_name FROM tracks_artists NATURAL JOIN artists "
                                            "WHERE track_id = ?")) {
                        a->bindInt64(1, winner->second.second);
                        std::set<int64_t> ids;
                        std::string joined;
                        while (a->stepResult() == Code::Row) {
                            ids.insert(a->columnInt64(0));
                            appendJoined(joined, a->columnText(1));
                        }
                        album.artistIds = std::move(ids);
                        album.sortBinaryAlbumArtists = librarySortKey(album.database, joined);
                        album.isAlbumArtistComputed = true;
                    }
                }
            }
            if (stored && derivedFieldsOf(album) == *stored)
                return true;
            return album.saveTask();
        },
        0);
}

bool Album::recomputeFromTracks()
{
    return recomputeAlbumFromTracks(*this, std::nullopt);
}

}  // namespace Corvelane::Data
