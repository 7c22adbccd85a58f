// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/records/JsonAccess.h"
#include "streaming/qobuz/QobuzJson.h"
#include "foundation/strings/DateText.h"
#include "foundation/util/Strings.h"
#include "library/artists/Artist.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

// Nullopt means missing or not a string; an empty string counts as a value. The text is copied out
// of the JSON tree.
std::optional<std::string> text(const JsonValue& object, std::string_view key)
{
    if (const auto value = Data::jsonString(jsonMember(object, key))) return std::string(*value);
    return std::nullopt;
}

// The breaks are deleted and no space takes their place: "One\r\nTwo" becomes "OneTwo".
void removeLineBreaks(std::string& text)
{
    Util::replaceAll(text, "\r", "");
    Util::replaceAll(text, "\n", "");
}

// Changes the letters A to Z and nothing else, whatever the locale, so the bytes of UTF-8
// characters stay intact.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A streaming artist of the Qobuz service; nothing without an integer id and a name.
std::optional<Data::Artist> artistRecord(const JsonValue* object, bool nameMayBeObject, bool composer)
{
    if (!Data::jsonIsObject(object)) return std::nullopt;
    const auto id = Data::jsonInt64(jsonMember(*object, "id"));
    if (!id) return std::nullopt;
    std::string name;
    // Tracks may carry the name as a string or as an object with a "display" text. Albums and
    // composers pass nameMayBeObject as false, and for them anything but a string refuses the
    // artist.
    const JsonValue* nameValue = jsonMember(*object, "name");
    if (const auto plain = Data::jsonString(nameValue)) {
        name = std::string(*plain);
    } else if (nameMayBeObject && Data::jsonIsObject(nameValue)) {
        if (const auto display = Data::jsonString(jsonMember(*nameValue, "display"))) name = std::string(*display);
    } else if (!nameMayBeObject) {
        return std::nullopt;
    }
    // In the looser form a missing or odd name gets this far as an empty string, and is refused
    // here together with a name that was sent empty.
    if (name.empty() && nameMayBeObject) return std::nullopt;
    Data::Artist artist;
    artist.type = Data::ArtistType::streaming;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.service = Service::Qobuz;
    artist.streamingId = *id;
    artist.name = name;
    // After the sort name, `composer` picks the single role flag that is set, isComposer or
    // isPerformer.
    artist.setSortName(name);
    (composer ? artist.isComposer : artist.isPerformer) = true;
    return artist;
}

// kHz as the service writes it, in Hz; nothing for a rate no stream can have.
std::optional<std::int32_t> sampleRateHz(const JsonValue& object)
{
    const auto kHz = Data::jsonNumber(jsonMember(object, "maximum_sampling_rate"));
    if (!kHz) return std::nullopt;
    // 44.1 becomes 44100 and 192 becomes 192000.
    const double hz = *kHz * 1000.0;
    // The range is tested before the cast, because converting a double that doesn't fit into an
    // int32 is undefined. isfinite is needed as well, since a NaN would pass both comparisons.
    if (!std::isfinite(hz) || hz < 1.0 || hz > kMaxSampleRateHz) return std::nullopt;
    return static_cast<std::int32_t>(hz);
}

// Zero, negative and too large values count as not given, so the caller's record keeps the value
// it had.
std::optional<std::int32_t> bounded(const JsonValue& object, std::string_view key, std::int32_t maximum)
{
    const auto value = Data::jsonInt32(jsonMember(object, key));
    if (!value || *value < 1 || *value > maximum) return std::nullopt;
    return value;
}

// The string elements of an array member, in order; nothing when it is no array.
std::vector<std::string> texts(const JsonValue* array)
{
    // Elements that aren't strings are left out, so a position in the result needn't match the
    // position in the array.
    std::vector<std::string> found;
    for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i)
        if (const auto item = Data::jsonString(&Data::jsonArrayElement(*array, i))) found.emplace_back(*item);
    return found;
}

void readPlaylistDescription(const JsonValue& value, Data::Playlist& playlist)
{
    if (auto description = text(value, "description")) {
        // Each "\r\n" turns into two HTML breaks: "a\r\nb" becomes "a<br/><br/>b". A single "\n"
        // is left alone.
        Util::replaceAll(*description, "\r\n", "<br/><br/>");
        playlist.description = std::move(*description);
    }
}

// The tracks that came with a playlist object, each knowing the playlist it was listed in:
// into `out` when given, else into the record.
void readPlaylistTracks(const JsonValue& value, Data::Playlist& playlist, std::vector<Data::Track>* out)
{
    const JsonValue* tracks = jsonMember(value, "tracks");
    if (!Data::jsonIsObject(tracks)) return;
    const JsonValue* items = jsonMember(*tracks, "items");
    // Returning here leaves both `out` and the record untouched, so no empty list is stored.
    if (Data::jsonArraySize(items) == 0) return;
    std::vector<Data::Track> list;
    list.reserve(Data::jsonArraySize(items));
    for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
        try {
            Data::Track track = qobuzTrackFromJson(Data::jsonArrayElement(*items, i));
            // Needs the playlist's id, which both callers set when they construct the record,
            // before they come here.
            track.parentPlaylistId = playlist.streamingId;
            list.push_back(std::move(track));
        } catch (...) {
            // One unreadable track leaves the others standing.
        }
    }
    // The vector is overwritten, not added to.
    if (out)
        *out = std::move(list);
    else
        playlist.streamingTracks = std::make_shared<const std::vector<Data::Track>>(std::move(list));
}

}  // namespace

// Builds a track from its JSON object. An integer id and a title are required, all other fields
// are optional and keep the record's defaults when missing. It and qobuzAlbumFromJson call each
// other, because a track can carry its album and an album its tracks.
Data::Track qobuzTrackFromJson(const JsonValue& value)
{
    if (!Data::jsonIsObject(&value)) qobuzJsonError();
    const auto id = Data::jsonInt64(jsonMember(value, "id"));
    auto title = text(value, "title");
    // qobuzJsonError must not return: both optionals are read right after this line.
    if (!id || !title) qobuzJsonError();
    Data::Track track = Data::Track::makeStreamingTrack(Service::Qobuz, *id);
    removeLineBreaks(*title);
    track.title = *title;
    // Set before the version is joined on. "Song" with version "Live" is shown as "Song (Live)"
    // but sorted as "Song"; albums sort with the version included.
    track.setSortTitle(*title);
    if (const auto work = text(value, "work")) track.grouping = *work;
    if (const auto version = text(value, "version")) track.title += " (" + *version + ")";
    if (const auto isrc = text(value, "isrc")) track.isrc = *isrc;
    track.setComposer(artistRecord(jsonMember(value, "composer"), false, true));
    if (const auto duration = Data::jsonNumber(jsonMember(value, "duration"))) track.totalTime = *duration;
    if (const auto favorited = Data::jsonNumber(jsonMember(value, "favorited_at"))) track.favoritedDate = *favorited;
    if (const auto entry = Data::jsonInt64(jsonMember(value, "playlist_track_id")))
        track.playlistTrackId = std::to_string(*entry);

    std::vector<Data::Artist> performers;
    if (const auto* artists = jsonMember(value, "artists"); Data::jsonIsArray(artists)) {
        for (std::size_t i = 0; i < Data::jsonArraySize(artists); ++i)
            if (auto artist = artistRecord(&Data::jsonArrayElement(*artists, i), true, false))
                performers.push_back(std::move(*artist));
    }
    // The "artists" list comes first. If it gave no usable artist, the single "artist" object is
    // tried, and "performer" when "artist" isn't an object.
    if (!performers.empty()) {
        track.setPerformers(performers);
    } else {
        const JsonValue* single = jsonMember(value, "artist");
        if (!Data::jsonIsObject(single)) single = jsonMember(value, "performer");
        if (auto artist = artistRecord(single, true, false)) track.setPerformers({std::move(*artist)});
    }
    // The album's artists stand in for a track that names none of its own.
    if (const auto* album = jsonMember(value, "album"); Data::jsonIsObject(album)) {
        // An album without an id or title throws, and the whole track is then refused with it.
        Data::Album parsed = qobuzAlbumFromJson(*album);
        if (!parsed.genre.empty()) track.genre = parsed.genre;
        track.releaseDate = parsed.releaseDate;
        // artistsCache is still empty only if no performer was set above, so this test has to come
        // after that block.
        if (!track.artistsCache)
            if (const auto albumArtists = parsed.artists(); !albumArtists.empty()) track.setPerformers(albumArtists);
        track.setAlbum(parsed);
    }

    // The disc and track numbers are read both from "physical_support" or both from the track
    // itself, never one from each.
    const JsonValue* numbers = jsonMember(value, "physical_support");
    if (!Data::jsonIsObject(numbers)) numbers = &value;
    if (const auto disc = Data::jsonInt32(jsonMember(*numbers, "media_number"))) track.discNumber = *disc;
    if (const auto number = Data::jsonInt32(jsonMember(*numbers, "track_number"))) track.trackNumber = *number;

    // Tells whether "audio_info" gave a usable rate, which decides below if the track's own fields
    // are read as well.
    bool rateFound = false;
    if (const auto* audio = jsonMember(value, "audio_info"); Data::jsonIsObject(audio)) {
        if (const auto rate = sampleRateHz(*audio)) {
            track.sampleRate = *rate;
            rateFound = true;
        }
        if (const auto bits = bounded(*audio, "maximum_bit_depth", kMaxBitDepth)) track.bitdepth = *bits;
        if (const auto channels = bounded(*audio, "maximum_channel_count", kMaxChannels)) track.audioChannels = *channels;
        if (const auto gain = Data::jsonNumber(jsonMember(*audio, "replaygain_track_gain"))) track.replayGain = *gain;
        if (const auto peak = Data::jsonNumber(jsonMember(*audio, "replaygain_track_peak"))) track.replayGainPeak = *peak;
    }
    // Older values may be replaced here: without a usable rate in "audio_info", the track's own
    // bit depth and channel count are read too and win over those found there.
    if (!rateFound) {
        if (const auto rate = sampleRateHz(value)) track.sampleRate = *rate;
        if (const auto bits = bounded(value, "maximum_bit_depth", kMaxBitDepth)) track.bitdepth = *bits;
        if (const auto channels = bounded(value, "maximum_channel_count", kMaxChannels)) track.audioChannels = *channels;
    }

    const JsonValue* rights = jsonMember(value, "rights");
    if (!Data::jsonIsObject(rights)) rights = &value;
    // The two flags treat odd values differently: "hires_streamable" becomes false when present
    // but not true, while a "streamable" that isn't a boolean leaves isPlayable unchanged.
    if (const auto* hiRes = jsonMember(*rights, "hires_streamable")) track.hiRes = Data::jsonIsTrue(hiRes);
    if (const auto streamable = Data::jsonBool(jsonMember(*rights, "streamable"))) track.isPlayable = *streamable;
    return track;
}

// Builds an album with its artists, sound format and, if sent, its tracks. An id and a title are
// required.
Data::Album qobuzAlbumFromJson(const JsonValue& value)
{
    if (!Data::jsonIsObject(&value)) qobuzJsonError();
    // The id may be an integer or a string here and is kept as text, whereas a track's id must be
    // an integer.
    const auto id = qobuzIdText(jsonMember(value, "id"));
    if (!id) qobuzJsonError();
    const auto title = text(value, "title");
    if (!title) qobuzJsonError();
    Data::Album album(Service::Qobuz, *id);
    album.title = *title;
    if (const auto version = text(value, "version")) album.title += " (" + *version + ")";
    // Done after the version was joined on, so one pass cleans both parts, and the sort title gets
    // the clean text.
    removeLineBreaks(album.title);
    album.setSortTitle(album.title);
    if (const auto kind = text(value, "release_type")) {
        // Compared in lower case, so "epSingle" and "EPSINGLE" both give 2. A word not in the list
        // gives 5; without any release type the field keeps its default.
        const std::string lower = lowerAscii(*kind);
        album.musicalFormat = lower == "album"                        ? 0
                              : lower == "single" || lower == "epsingle" ? 2
                              : lower == "live"                         ? 3
                              : lower == "compilation"                  ? 4
                                                                        : 5;
    }
    if (const auto upc = text(value, "upc")) album.upc = *upc;
    if (const auto discs = Data::jsonInt32(jsonMember(value, "media_count"))) album.discsCount = *discs;
    album.totalTracks = Data::jsonInt32(jsonMember(value, "tracks_count")).value_or(0);
    album.totalDuration = Data::jsonNumber(jsonMember(value, "duration")).value_or(0.0);
    // A "dates" object takes precedence as a whole: "released_at" is looked at when there is no
    // such object, and not when it merely lacks "original".
    if (const auto* dates = jsonMember(value, "dates"); Data::jsonIsObject(dates)) {
        if (const auto original = text(*dates, "original")) album.releaseDate = utcFromDateText(*original, false);
    } else if (const auto released = Data::jsonInt64(jsonMember(value, "released_at"))) {
        album.releaseDate = *released;
    }
    if (const auto* goodies = jsonMember(value, "goodies"); Data::jsonIsArray(goodies)) {
        for (std::size_t i = 0; i < Data::jsonArraySize(goodies); ++i) {
            const JsonValue& goodie = Data::jsonArrayElement(*goodies, i);
            // A missing id compares unequal to 21 and is skipped as well. The search ends at the
            // first match that has a url; a match without one is passed over.
            if (Data::jsonInt32(jsonMember(goodie, "file_format_id")) != 21) continue;
            if (const auto url = text(goodie, "original_url")) {
                album.leafletBookmark = *url;
                break;
            }
        }
    }
    if (const auto* image = jsonMember(value, "image"); Data::jsonIsObject(image)) {
        if (const auto thumbnail = text(*image, "thumbnail")) album.strmThumbnail = *thumbnail;
        if (const auto small = text(*image, "small")) album.strmSmallImage = *small;
        if (const auto large = text(*image, "large")) album.strmLargeImage = *large;
    }
    if (const auto* genre = jsonMember(value, "genre"); Data::jsonIsObject(genre)) {
        if (const auto name = text(*genre, "name")) album.genre = *name;
        if (const auto genreId = Data::jsonInt64(jsonMember(*genre, "id"))) album.genreId = *genreId;
    }
    std::vector<Data::Artist> artists;
    if (const auto* list = jsonMember(value, "artists"); Data::jsonIsArray(list)) {
        for (std::size_t i = 0; i < Data::jsonArraySize(list); ++i)
            if (auto artist = artistRecord(&Data::jsonArrayElement(*list, i), false, false))
                artists.push_back(std::move(*artist));
    }
    // The single artist is a fallback for a list that is missing or gave nobody. When neither
    // helps, the album's artists are not set.
    if (artists.empty())
        if (auto artist = artistRecord(jsonMember(value, "artist"), false, false)) artists.push_back(std::move(*artist));
    if (!artists.empty()) album.setArtists(artists);
    if (auto composer = artistRecord(jsonMember(value, "composer"), false, true)) album.setStreamingComposer(composer);
    if (const auto* label = jsonMember(value, "label"); Data::jsonIsObject(label)) {
        const auto labelId = Data::jsonInt64(jsonMember(*label, "id"));
        const auto name = text(*label, "name");
        // The label is taken as a pair, so an id without a name, or the reverse, changes nothing.
        if (labelId && name) {
            album.labelId = std::to_string(*labelId);
            album.labelName = *name;
        }
    }
    if (auto description = text(value, "description")) {
        // The two bytes are a no-break space in UTF-8. Such filler paragraphs are cut from the
        // front first, then leading "<br />" tags, so a paragraph, a tag and "Text" leave "Text".
        // Filler further inside the description stays.
        static const std::string emptyParagraph = "<p>\xC2\xA0</p>";
        while (description->compare(0, emptyParagraph.size(), emptyParagraph) == 0)
            description->erase(0, emptyParagraph.size());
        while (description->compare(0, 6, "<br />") == 0) description->erase(0, 6);
        Util::replaceAll(*description, "\r\n", "<br/><br/>");
        album.abstract = *description;
    }
    if (const auto favorited = Data::jsonNumber(jsonMember(value, "favorited_at"))) album.favoritedDate = *favorited;
    const JsonValue* rights = jsonMember(value, "rights");
    if (!Data::jsonIsObject(rights)) rights = &value;
    if (const auto streamable = Data::jsonBool(jsonMember(*rights, "streamable"))) album.isStreamable = *streamable;
    if (const auto* hiRes = jsonMember(*rights, "hires_streamable")) album.isHiResStreamable = Data::jsonIsTrue(hiRes);
    // All three sound values come from one object, either "audio_info" or the album itself. Unlike
    // for tracks, the two are not mixed.
    const JsonValue* audio = jsonMember(value, "audio_info");
    if (!Data::jsonIsObject(audio)) audio = &value;
    if (const auto rate = sampleRateHz(*audio)) album.sampleRate = static_cast<std::uint32_t>(*rate);
    if (const auto bits = bounded(*audio, "maximum_bit_depth", kMaxBitDepth)) album.bitdepth = static_cast<std::uint32_t>(*bits);
    if (const auto channels = bounded(*audio, "maximum_channel_count", kMaxChannels))
        album.audioChannels = static_cast<std::uint32_t>(*channels);
    if (const auto* tracks = jsonMember(value, "tracks"); Data::jsonIsObject(tracks)) {
        const JsonValue* items = jsonMember(*tracks, "items");
        if (Data::jsonArraySize(items) > 0) {
            std::vector<Data::Track> list;
            // Copied before setTracks, so the album given to each track doesn't carry the track
            // list in it.
            Data::Album bare = album;
            const auto albumArtists = album.artists();
            for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
                // There is no catch here: one unreadable track makes the whole album fail, while
                // in a playlist it is just left out.
                Data::Track track = qobuzTrackFromJson(Data::jsonArrayElement(*items, i));
                if (!track.artistsCache && !albumArtists.empty()) track.setPerformers(albumArtists);
                // A track that brought its own album keeps it; the others get the copy.
                if (!track.album_id) track.setAlbum(bare);
                list.push_back(std::move(track));
            }
            album.setTracks(list);
        }
    }
    return album;
}

// Builds a playlist. `userId` is used for nothing but telling the user's own playlists from
// others, and a null `tracks` puts the tracks into the record itself.
Data::Playlist qobuzPlaylistFromJson(const JsonValue& value, const std::string& userId, std::vector<Data::Track>* tracks)
{
    if (!Data::jsonIsObject(&value)) qobuzJsonError();
    auto id = qobuzIdText(jsonMember(value, "id"));
    auto name = text(value, "name");
    if (!id || !name) qobuzJsonError();
    Data::Playlist playlist(Service::Qobuz, std::move(*id));
    removeLineBreaks(*name);
    playlist.title = std::move(*name);
    if (const auto count = Data::jsonInt32(jsonMember(value, "tracks_count"))) playlist.trackCount = *count;
    if (const auto duration = Data::jsonNumber(jsonMember(value, "duration"))) playlist.totalDuration = *duration;
    if (const auto* genres = jsonMember(value, "genres"); Data::jsonIsArray(genres)) {
        std::vector<std::pair<double, std::string>> shares;
        for (std::size_t i = 0; i < Data::jsonArraySize(genres); ++i) {
            const JsonValue& genre = Data::jsonArrayElement(*genres, i);
            if (!Data::jsonIsObject(&genre)) continue;
            auto genreName = text(genre, "name");
            if (!genreName) continue;
            shares.emplace_back(Data::jsonNumber(jsonMember(genre, "percent")).value_or(1.0), std::move(*genreName));
        }
        // Largest share first, with equal shares in the order sent. A genre without a percentage
        // counts as 1.0: Jazz 20, Pop without one and Rock 70 come out as Rock, Jazz, Pop.
        std::stable_sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& share : shares) playlist.streamingGenres.push_back(std::move(share.second));
    }
    // Being an array is enough for the rectangle to win, even an empty one. It then serves for
    // both sizes.
    if (const auto* rectangle = jsonMember(value, "image_rectangle"); Data::jsonIsArray(rectangle)) {
        playlist.largeImageUrls = texts(rectangle);
        playlist.mediumImageUrls = playlist.largeImageUrls;
    } else {
        playlist.mediumImageUrls = texts(jsonMember(value, "images150"));
        playlist.largeImageUrls = texts(jsonMember(value, "images300"));
    }
    // The small images are chosen on their own, whichever form the larger ones had.
    if (const auto* mini = jsonMember(value, "image_rectangle_mini"); Data::jsonIsArray(mini))
        playlist.smallImageUrls = texts(mini);
    else
        playlist.smallImageUrls = texts(jsonMember(value, "images"));
    readPlaylistDescription(value, playlist);
    if (const auto* owner = jsonMember(value, "owner"); Data::jsonIsObject(owner)) {
        playlist.ownerId = qobuzIdText(jsonMember(*owner, "id")).value_or("");
        if (auto ownerName = text(*owner, "name")) playlist.ownerName = std::move(*ownerName);
    }
    // Must follow the reading of the owner, as it compares the id found there.
    playlist.type = playlist.ownerId == userId ? Data::PlaylistType::streamingNormal : Data::PlaylistType::streamingShared;
    readPlaylistTracks(value, playlist, tracks);
    return playlist;
}

Data::Playlist qobuzDynamicTracklistFromJson(const JsonValue& value, std::vector<Data::Track>* tracks)
{
    if (!Data::jsonIsObject(&value)) qobuzJsonError();
    const auto kind = text(value, "type");
    auto title = text(value, "title");
    if (!kind || !title) qobuzJsonError();
    // The type with the prefix is the id. getPlaylist recognises it by the prefix and takes it off
    // again to ask for the tracks.
    Data::Playlist playlist(Service::Qobuz, std::string(kDynamicTracklistPrefix) + *kind);
    removeLineBreaks(*title);
    playlist.title = std::move(*title);
    readPlaylistDescription(value, playlist);
    if (const auto* images = jsonMember(value, "images"); Data::jsonIsObject(images)) {
        // The small image fills two sizes. The copy is made first and the move second; the other
        // way round, the medium list would get an emptied string.
        if (auto small = text(*images, "small")) {
            playlist.mediumImageUrls = {*small};
            playlist.smallImageUrls = {std::move(*small)};
        }
        if (auto large = text(*images, "large")) playlist.largeImageUrls = {std::move(*large)};
    }
    // Two spellings of the count are accepted; "track_count" is tried when "tracks_count" gives no
    // integer.
    if (const auto count = Data::jsonInt32(jsonMember(value, "tracks_count")))
        playlist.trackCount = *count;
    else if (const auto other = Data::jsonInt32(jsonMember(value, "track_count")))
        playlist.trackCount = *other;
    if (const auto duration = Data::jsonNumber(jsonMember(value, "duration"))) playlist.totalDuration = *duration;
    // No owner is read for these lists, so they are always marked as shared.
    playlist.type = Data::PlaylistType::streamingShared;
    readPlaylistTracks(value, playlist, tracks);
    return playlist;
}

}  // namespace Corvelane::Streaming
