// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/TrackSourceInfo.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Corvelane::Data {

namespace {

// Builds tracks from their different origins: a library row, a list entry still waiting to be
// loaded, a streaming id, a radio or podcast id, or the tags of a file. The factories start from
// the constructor and fill in what their origin knows; those not tied to the library pass a null
// database. createFileTrack does the most: it merges the tagged roles into the artist list, and
// sortInArtistOrder then ranks that list by the role ids just assigned.
int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Artist fileArtist(const NamePair& pair)
{
    return Artist(pair.name, pair.sortName.value_or(pair.name));
}

}  // namespace

// Members are initialised in declaration order, so addedDate has to be declared before
// modifiedDate, which copies it. Both then hold the same second, where a second clock reading
// could differ.
Track::Track(LibraryDatabase* db)
    : addedDate(nowSeconds()), modifiedDate(addedDate), database(db)
{
}

Track::Track(const Track& other) = default;
Track::Track(Track&& other) noexcept = default;
Track& Track::operator=(const Track& other) = default;
Track& Track::operator=(Track&& other) noexcept = default;
Track::~Track() = default;

Track Track::loadById(LibraryDatabase* db, int64_t trackId, bool load)
{
    Track track(db);
    // Without load the result is a bare reference holding just the id, and the database is not
    // read, so a missing row goes unnoticed here; with load it throws.
    if (!load) {
        track.type = TrackType::libraryReference;
        track.track_id = trackId;
        return track;
    }
    if (!track.reload(trackId)) {
        logMessage("Expectiopn: Unable to load track " + std::to_string(trackId), Util::LogError);
        throw std::runtime_error("Unable to load track");
    }
    return track;
}

Track Track::makeLoadingPlaceholder(LibraryDatabase* db, const TrackListEntry& entry)
{
    Track track(db);
    track.type = TrackType::libraryReference;
    track.track_id = entry.track_id;
    // Duration and sort value come from the list entry, so the placeholder carries them before the
    // track's own row is read; the title is only a loading message.
    track.totalTime = entry.totalTime;
    track.listSortValue = entry.sortValue;
    track.title = Util::localizedString("TrackListLoadingMsg");
    return track;
}

Track Track::makeStreamingTrack(Streaming::Service service, int64_t streamingId)
{
    Track track(nullptr);
    track.type = TrackType::streamingTrack;
    track.objectSource = ObjectSource::streamingTemp;
    track.service = service;
    track.locationDevOrStreamingId = std::to_string(streamingId);
    return track;
}

Track Track::makeRadioOrPodcastTrack(uint8_t kind, const std::string& id)
{
    Track track(nullptr);
    // Only kind 1 is a podcast; every other value, 0 included, makes a radio track.
    const bool podcast = kind == 1;
    track.type = podcast ? TrackType::podcastTrack : TrackType::radioTrack;
    track.objectSource = podcast ? ObjectSource::podcast : ObjectSource::radio;
    track.locationType = 2;
    track.locationDevOrStreamingId = id;
    return track;
}

void Track::setSortTitle(const std::string& text)
{
    sortTitle = text;
    // The key is built once, from what m_isLibraryType() answers at this moment, so the type has
    // to be settled before the call. A library track without a database gets an empty key.
    if (m_isLibraryType())
        sortBinaryTitle = librarySortKey(database, text);
    else
        sortBinaryTitle = lowerAsciiCopy(text);
}

// Throws std::runtime_error when the location is neither a file nor an http(s) URL, which is
// checked only after the tags have been copied.
Track Track::createFileTrack(const TrackSourceInfo& info)
{
    Track track(nullptr);
    track.objectSource = ObjectSource::fileTemp;
    track.type = TrackType::fileTrack;
    track.title = info.title;
    track.setSortTitle(info.sortTitle.value_or(info.title));
    track.mbid = info.mbid;
    track.isrc = info.isrc;

    // Artist ids of a file track are list positions, not database ids.
    if (!info.artists.empty()) {
        std::vector<Artist> list;
        // Leaves room for the three roles below, which may each add an artist of their own.
        list.reserve(info.artists.size() + 3);
        for (size_t i = 0; i < info.artists.size(); ++i) {
            Artist artist = fileArtist(info.artists[i]);
            artist.artist_id = static_cast<int64_t>(i);
            artist.isPerformer = true;
            list.push_back(std::move(artist));
        }
        track.artistsCache = std::move(list);
    }
    // The composer stays out of the artist list and gets no list position as id.
    if (info.composer) {
        Artist composer = fileArtist(*info.composer);
        composer.isComposer = true;
        track.composerCache = std::move(composer);
    }

    // Both members are references: setting role.id writes straight into the track's ensemble_id,
    // conductor_id or soloist_id.
    struct Role {
        const std::optional<NamePair>& source;
        std::optional<int64_t>& id;
        bool ensemble;
    };
    const Role roles[] = {{info.ensemble, track.ensemble_id, true},
                          {info.conductor, track.conductor_id, false},
                          {info.soloist, track.soloist_id, false}};
    for (const Role& role : roles) {
        if (!role.source)
            continue;
        // Points into the artist list, so it is used only before the insert below, which may move
        // the elements. The first artist with exactly the same name wins.
        Artist* found = nullptr;
        if (track.artistsCache) {
            for (Artist& artist : *track.artistsCache) {
                if (artist.name == role.source->name) {
                    found = &artist;
                    break;
                }
            }
        }
        if (found) {
            role.id = found->artist_id;
            // An artist already listed keeps its id and is not added twice. As the ensemble it
            // stops counting as a performer; as conductor or soloist its flags stay as they were.
            if (role.ensemble) {
                found->isEnsemble = true;
                found->isPerformer = false;
            }
            continue;
        }
        Artist artist = fileArtist(*role.source);
        if (role.ensemble)
            artist.isEnsemble = true;
        else
            artist.isPerformer = true;
        if (!track.artistsCache)
            track.artistsCache.emplace();
        // The ids in use are 0 to size - 1, so the size is the next free one. With two tagged
        // artists (0 and 1), a new ensemble gets 2 and a new conductor 3. Inserting at the front
        // moves positions but leaves the ids alone.
        artist.artist_id = static_cast<int64_t>(track.artistsCache->size());
        role.id = artist.artist_id;
        track.artistsCache->insert(track.artistsCache->begin(), std::move(artist));
    }
    // Has to follow the role loop, since the order depends on the role ids set there.
    if (track.artistsCache)
        track.sortInArtistOrder(*track.artistsCache);

    track.instrument = info.instrument;
    track.period = info.period;
    track.style = info.style;
    track.grouping = info.grouping;
    track.genre = info.genre;
    track.comment = info.comment;
    track.rating = info.rating;
    track.startFrame = static_cast<int64_t>(info.startFrame);
    track.lastFrame = static_cast<int64_t>(info.lastFrame);
    track.lengthFrames = info.lengthFrames;
    track.totalTime = info.totalTime;
    track.trackNumber = info.trackNumber;
    track.trackCount = info.trackCount;
    track.discNumber = info.discNumber;
    track.discCount = info.discCount;
    track.releaseDate = info.releaseDate;
    track.year = info.year;
    track.modifiedDate = info.modifiedDate;
    track.bitrate = info.bitrate;
    track.sampleRate = info.sampleRate;
    track.bitdepth = info.bitdepth;
    track.audioChannels = info.audioChannels;
    track.mqa = info.mqa;
    track.bpm = info.bpm;
    track.replayGain = info.replayGain;
    track.replayGainPeak = info.replayGainPeak;
    track.loudnessDR = info.loudnessDR;
    track.drRating = info.drRating;
    track.fileType = info.fileType;

    const std::string& location = info.location;
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    if (location.rfind("file://", 0) == 0) {
        const std::string path = Util::fileUrlToPath(location);
        track.locationBookmark = Util::bookmarkForPath(path);
        // Below the volume's mount point, as the folder scan stores it: a path from "/" names no
        // file of a volume mounted elsewhere.
        const auto where = Util::decodeBookmark(track.locationBookmark.value_or(Util::BookmarkData()));
        // When the bookmark does not decode, the volume is looked up from the path, and the path
        // just loses its root: "/music/a.flac" becomes "music/a.flac".
        track.locationDevOrStreamingId = where ? where->volumeId : Util::volumeUuidForPath(path, false);
        track.locationRelPath = where ? std::filesystem::path(where->relativePath) : std::filesystem::path(path).relative_path();
        track.locationType = 1;
        if (info.album)
            track.albumCache = Album(info);
    } else if (location.rfind("https://", 0) == 0 || location.rfind("http://", 0) == 0) {
        // For a stream the fields hold other things: the whole URL goes into locationRelPath and
        // the MIME type into locationDevOrStreamingId. The type changes to radioTrack, while
        // objectSource stays fileTemp.
        track.locationType = 2;
        track.locationRelPath = location;
        track.locationDevOrStreamingId = info.mimeType;
        track.type = TrackType::radioTrack;
    } else {
        logMessage("Exception: Create file track with no file path", Util::LogError);
        throw std::runtime_error("Create file track with no file path");
    }
    if (info.cueSheetPath)
        track.cueSheetBookmark = Util::bookmarkForPath(*info.cueSheetPath);
    return track;
}

void Track::sortInArtistOrder(std::vector<Artist>& list) const
{
    // A role that is not set matches no artist.
    auto holds = [](const std::optional<int64_t>& role, const Artist& artist) {
        return role.has_value() && artist.artist_id == role;
    };
    auto before = [&](const Artist& a, const Artist& b) {
        // Roles are tried in rank order, and the first one that only one of the two artists holds
        // decides. With soloist 2 and conductor 0, the ids 0, 1, 2 end up as 2, 0, 1. If no role
        // separates them, the sort name does.
        for (const auto* role : {&soloist_id, &conductor_id, &ensemble_id}) {
            const bool ra = holds(*role, a);
            const bool rb = holds(*role, b);
            if (ra != rb)
                return ra;
        }
        // std::string compares bytes as unsigned via char_traits, a proper prefix first.
        return a.sortBinaryName < b.sortBinaryName;
    };
    // Being stable, the sort leaves artists with equal roles and equal sort names in their
    // previous order.
    std::stable_sort(list.begin(), list.end(), before);
}

}  // namespace Corvelane::Data
