// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MatchUpdate.h"

#include "foundation/log/Log.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Paths.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/metadata/BestMatch.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/Track.h"

#include <stdexcept>

namespace Corvelane::Online {

namespace {

// Carries the outcome of a lookup into the library's records and, as a separate step, into the
// track's file. applyMatch and markWithoutMatch each hand a lambda to inOneScope, which runs it on
// the database thread; for a match, subjectOf and chooseBestMatch pick the candidate and
// writeMatch saves the track, then artists, then album. Both change the caller's Track in place.
// storeRecordingIdInFile opens no write scope and relies on an id the caller noted before
// applyMatch replaced it.
constexpr double ArtistMatchThreshold = 0.8;

// Runs `work` on the database thread inside one write scope, tagged as identification work.
template <typename Work>
auto inOneScope(Data::LibraryDatabase& database, const char* name, Work&& work)
{
    return database.runSync(
        [&] {
            // The scope is local to the lambda, so it is opened, committed and destroyed on the
            // database thread. An exception from `work` leaves before commit() is reached.
            Data::WriteScope scope(database, name);
            if (!scope.opened())
                throw std::runtime_error("identification: " + scope.error());
            auto result = work();
            // The result is handed out only after the commit succeeded, so a caller never receives
            // the index of a match whose scope failed to commit.
            if (!scope.commit())
                throw std::runtime_error("identification: " + scope.error());
            return result;
        },
        IdentificationChangeTag);
}

// Throws instead of logging because the track is the one record markWithoutMatch writes: without
// it there is nothing worth committing. A track of another type is passed over without an error,
// its changes staying in the object.
void saveTrack(Data::Track& track)
{
    if (track.type == Data::TrackType::libraryTrack && !track.saveSync())
        throw std::runtime_error("identification: the track was not saved");
}

// A match's writes do not depend on one another: a record that could not be saved is logged,
// and the rest of the match is written all the same.
void saveOrLog(bool saved, const char* what)
{
    if (!saved) logMessage(std::string("Identification: ") + what + " was not saved", Util::LogWarning);
}

// Same type check as saveTrack, but a failed save is only logged, so writeMatch goes on to the
// artists and the album.
void saveMatchedTrack(Data::Track& track)
{
    if (track.type == Data::TrackType::libraryTrack) saveOrLog(track.saveSync(), "the track");
}

MatchSubject subjectOf(Data::Track& track, std::optional<Data::Album>& album)
{
    MatchSubject subject;
    subject.title = track.title;
    subject.totalTime = track.totalTime;
    subject.trackNumber = track.trackNumber;
    subject.trackCount = track.trackCount;
    subject.discNumber = track.discNumber;
    subject.discCount = track.discCount;
    if (album) {
        subject.hasAlbum = true;
        subject.albumTitle = album->title;
        subject.albumMbid = album->mbid;
        subject.albumReleaseDate = album->releaseDate;
    }
    if (auto artists = track.artists())
        for (const Data::Artist& artist : *artists)
            subject.artistNames.push_back(artist.name);
    return subject;
}

// The track's artists, or none when a linked artist could not be loaded. The track record
// gives no list for a track without artists, which here is a list of none.
std::optional<std::vector<Data::Artist>> loadedArtists(Data::Track& track)
{
    if (!track.artists_ids || track.artists_ids->empty())
        return std::vector<Data::Artist>{};
    std::optional<std::vector<Data::Artist>> artists = track.artists();
    // Fewer artists than ids means some link did not load. That must stay distinct from an empty
    // list, because writeMatch treats the two cases differently when it links artists.
    if (!artists || artists->size() != track.artists_ids->size())
        return std::nullopt;
    return artists;
}

// The first of `credits` most like `name`, when alike enough.
std::optional<std::size_t> closestCredit(const std::string& name, const std::vector<MusicBrainzArtistCredit>& credits)
{
    std::optional<std::size_t> best;
    double bestScore = -1;
    for (std::size_t i = 0; i < credits.size(); ++i) {
        const double score = Util::titleSimilarity(name, credits[i].name);
        // The strict comparison keeps the earlier of two equal scores, and starting at -1 lets
        // even a score of 0 become the first best. Scores 0.85, 0.92, 0.92 give index 1; 0.70 and
        // 0.79 give nothing, as the best is below 0.8, while exactly 0.8 passes.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (!best || bestScore < ArtistMatchThreshold)
        return std::nullopt;
    return best;
}

// Sets only the MusicBrainz id and name; the library's own name and sort name stay as they are,
// unlike in artistFor.
void adoptCredit(Data::Artist& artist, const MusicBrainzArtistCredit& credit)
{
    artist.mbid = credit.mbid;
    artist.mb_name = credit.name;
    saveOrLog(artist.save(), "an artist");
}

// The library artist that stands for a candidate's artist: found by its id, else found by its
// name (and then given the candidate's id, whatever id it had), else a new one. Empty when
// the save failed.
std::optional<std::int64_t> artistFor(Data::LibraryDatabase& database, const MusicBrainzArtistCredit& credit)
{
    // A hit without an artist_id is no use to the caller, which links by that id, so the search
    // then goes on by name.
    if (auto known = Data::Artist::findByMbid(database, credit.mbid); known && known->artist_id)
        return known->artist_id;
    Data::Artist artist(&database);
    // A record found by name replaces the blank one, so the assignments and the save below serve
    // both the existing and the new artist.
    if (auto named = Data::Artist::findByName(database, credit.name))
        artist = *named;
    artist.name = credit.name;
    artist.mb_name = credit.name;
    artist.setSortName(credit.name);
    artist.mbid = credit.mbid;
    artist.isPerformer = true;
    if (!artist.save())
        return std::nullopt;
    return artist.artist_id;
}

// Takes `best` by value because credits are erased from its list as they are used up: first by the
// composer, then by the track's artists. What is left at the end are the credits that may become
// additional artists.
void writeMatch(Data::LibraryDatabase& database, Data::Track& track, MusicBrainzMatch best, bool completion)
{
    track.mbid = best.recordingMbid;
    if (completion) {
        // Completion fills only fields the track lacks. A 0 for the track number or track count
        // means unknown in the match, so the field then stays empty rather than becoming 0.
        if (!track.trackNumber && best.trackNumber != 0)
            track.trackNumber = best.trackNumber;
        if (!track.trackCount && best.trackCount != 0)
            track.trackCount = best.trackCount;
        if (!track.discNumber)
            track.discNumber = best.discNumber;
        if (!track.discCount)
            track.discCount = best.discCount;
        if (!track.releaseDate && best.releaseDate > 0)
            track.releaseDate = best.releaseDate;
    }
    track.mbDataLoaded = true;
    saveMatchedTrack(track);

    // Loaded before the composer is updated, so a composer who is also one of the track's artists
    // can still be in this list without an id. The loop below then needs the same credit again,
    // which is why it is not erased in that case.
    std::optional<std::vector<Data::Artist>> artists = loadedArtists(track);
    if (auto composer = track.composer(); composer && composer->mbid.empty() && !best.artists.empty()) {
        if (auto index = closestCredit(composer->name, best.artists)) {
            adoptCredit(*composer, best.artists[*index]);
            bool performs = false;
            if (artists)
                for (const Data::Artist& artist : *artists)
                    performs = performs || artist.isSameArtist(*composer);
            // The credit stays on offer to the track's artists only when the composer is one.
            if (artists && !performs)
                best.artists.erase(best.artists.begin() + std::ptrdiff_t(*index));
        }
    }
    if (artists) {
        for (Data::Artist& artist : *artists) {
            if (!artist.mbid.empty())
                continue;
            if (auto index = closestCredit(artist.name, best.artists)) {
                adoptCredit(artist, best.artists[*index]);
                // A used credit is removed so that no second artist adopts it and the linking
                // below does not add it again. The index stays valid because closestCredit
                // searches the shortened list anew for the next artist.
                best.artists.erase(best.artists.begin() + std::ptrdiff_t(*index));
            }
        }
    }
    // With loaded artists (or none linked), leftover credits are added only on completion. When a
    // linked artist could not be loaded, the links are rebuilt from the credits even without
    // completion, starting from an empty set.
    const bool addArtists = artists ? completion && !best.artists.empty() : true;
    if (addArtists) {
        Data::IdSet ids = artists ? track.artists_ids.value_or(Data::IdSet{}) : Data::IdSet{};
        for (const MusicBrainzArtistCredit& credit : best.artists)
            if (auto id = artistFor(database, credit))
                ids.insert(*id);
        // If no credit led to an id and there were none to start from, the track's links are not
        // touched at all.
        if (!ids.empty()) {
            track.setArtistIds(ids);
            saveOrLog(track.updateArtists(), "the track's artists");
        }
    }

    if (auto album = track.album()) {
        // An album that already has a release id is kept unchanged, even when the match names
        // another release.
        if (album->mbid.empty()) {
            album->mbid = best.albumMbid;
            album->mbTitle = best.albumTitle;
            saveOrLog(album->save(), "the album");
            if (album->type == Data::AlbumType::library && album->albumId)
                album->recomputeFromTracks();
        }
        return;
    }
    Data::Album album(&database);
    album.title = best.albumTitle;
    album.setSortTitle(best.albumTitle);
    album.mbid = best.albumMbid;
    album.mbTitle = best.albumTitle;
    if (best.releaseDate > 0)
        album.releaseDate = best.releaseDate;
    // The order matters: the album is saved before the track is linked to it, the track is saved a
    // second time to store that link, and only then are the album's values recomputed from its
    // tracks.
    saveOrLog(album.save(), "the new album");
    track.setAlbum(album);
    saveMatchedTrack(track);
    if (album.albumId)
        album.recomputeFromTracks();
}

}  // namespace

void markWithoutMatch(Data::LibraryDatabase& database, Data::Track& track, bool completion)
{
    inOneScope(database, "identification_none", [&] {
        if (completion && !track.discNumber) {
            if (auto album = track.album()) {
                const std::vector<Data::Track> tracks = album->tracks();
                const Data::Track* fullest = nullptr;
                for (const Data::Track& other : tracks)
                    if (!fullest || other.discCount.value_or(0) > fullest->discCount.value_or(0))
                        fullest = &other;
                // Disc counts of none, 1 and 1 make the fullest say 1, so the track becomes disc 1
                // of 1; counts of 1 and 2 make it say 2 and nothing is changed. An album without
                // tracks leaves `fullest` null, and one where no track has a count fails the
                // comparison with 1.
                if (fullest && fullest->discCount == 1) {
                    track.discNumber = 1;
                    track.discCount = 1;
                }
            }
        }
        track.mbDataLoaded = true;
        saveTrack(track);
        // inOneScope stores what `work` returns, so the lambda needs some value even though nobody
        // uses it.
        return 0;
    });
}

std::size_t applyMatch(Data::LibraryDatabase& database, Data::Track& track, std::vector<MusicBrainzMatch> candidates,
                       bool completion)
{
    if (candidates.empty())
        throw std::invalid_argument("identification: no candidate");
    // A failed write leaves the record as the library still has it.
    const Data::Track before = track;
    try {
        return inOneScope(database, "identification_match", [&] {
            // The album is loaded inside the scope and kept in a local, because subjectOf reads
            // its fields from it.
            std::optional<Data::Album> album = track.album();
            const std::size_t best = chooseBestMatch(subjectOf(track, album), candidates);
            writeMatch(database, track, candidates[best], completion);
            return best;
        });
    } catch (...) {
        // Only the track needs restoring: writeMatch changed the caller's object directly, whereas
        // the artists and the album it changed were its own locals.
        track = before;
        throw;
    }
}

bool storeRecordingIdInFile(Data::Track& track, const std::string& previousMbid, bool allowed)
{
    // `previousMbid` has to be taken before applyMatch runs, since that overwrites track.mbid;
    // taken afterwards, the two would be equal and the file would never be written.
    if (!allowed || track.mbid.empty() || track.mbid == previousMbid || track.cueSheetBookmark)
        return false;
    const std::optional<std::string> location = track.fileLocation();
    if (!location)
        return false;
    Tags::TrackFileInfo info(Util::fileUrlToPath(*location));
    if (!info.read())
        return false;
    info.musicBrainzTrackId = track.mbid;
    // The write is limited to the MusicBrainz id, so the library's other values for the track are
    // not pushed into the file.
    return info.write(Tags::TagWriteScope::musicBrainzIdOnly);
}

}  // namespace Corvelane::Online
