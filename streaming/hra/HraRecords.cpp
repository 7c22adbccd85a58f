// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/hra/HraRecords.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Strings.h"
#include "library/artists/Artist.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/hra/HraJson.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

[[noreturn]] void jsonError()
{
    throw std::runtime_error("json error");
}

std::string withoutLineBreaks(std::string text)
{
    Util::replaceAll(text, "\r", "");
    Util::replaceAll(text, "\n", "");
    return text;
}

// Every HRA artist carries streaming id 1: the service names artists but gives no usable id.
Data::Artist artistRecord(const std::string& name, bool composer)
{
    Data::Artist artist;
    artist.type = Data::ArtistType::streaming;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.service = Service::HRA;
    artist.streamingId = 1;
    artist.name = name;
    artist.setSortName(name);
    (composer ? artist.isComposer : artist.isPerformer) = true;
    return artist;
}

// The named artist when both the id member and the name are strings.
std::optional<Data::Artist> namedArtist(const JsonValue& value, std::string_view idKey, std::string_view nameKey,
                                        bool composer)
{
    if (!Data::jsonIsString(jsonMember(value, idKey))) return std::nullopt;
    const auto name = hraOptionalText(value, nameKey);
    if (!name) return std::nullopt;
    return artistRecord(*name, composer);
}

std::int32_t kiloHertz(double kHz)
{
    const double hz = kHz * 1000.0;
    if (!std::isfinite(hz) || hz >= 2147483648.0 || hz <= -2147483649.0) throw std::out_of_range("sample rate");
    return static_cast<std::int32_t>(hz);
}

// (rate, bits) of "format": a number or a text in kHz, the three rates the service writes
// without their decimals read by prefix.
std::pair<std::int32_t, std::int32_t> formatOf(const JsonValue* format)
{
    if (const auto number = Data::jsonNumber(format)) {
        try {
            return {kiloHertz(*number), 24};
        } catch (const std::exception&) {
            return {0, 0};
        }
    }
    const auto text = Data::jsonString(format);
    if (!text) return {0, 0};
    const std::string raw(*text);
    if (raw.rfind("441", 0) == 0) return {44100, 24};
    if (raw.rfind("882", 0) == 0) return {88200, 24};
    if (raw.rfind("1764", 0) == 0) return {176400, 24};
    try {
        return {kiloHertz(Util::parseLocaleNumber(raw)), 24};
    } catch (const std::exception&) {
        return {0, 0};
    }
}

}  // namespace

namespace {

// `ownAlbum`: build the album the object names; the album reader attaches its own instead.
Data::Track trackFromJson(const JsonValue& value, bool ownAlbum)
{
    const auto id = hraOptionalText(value, "playlistAdd");
    const auto title = hraOptionalText(value, "title");
    if (!id || !title) jsonError();

    Data::Track track(nullptr);
    track.type = Data::TrackType::streamingTrack;
    track.objectSource = Data::ObjectSource::streamingTemp;
    track.service = Service::HRA;
    track.isPlayable = true;
    track.hiRes = true;
    track.audioChannels = 2;
    track.bitrate = 0;
    track.addedDate = track.modifiedDate = serviceNowSeconds();
    track.locationDevOrStreamingId = *id;
    track.title = withoutLineBreaks(*title);
    track.setSortTitle(track.title);

    const JsonValue* playtime = jsonMember(value, "playtime");
    if (const auto seconds = Data::jsonNumber(playtime)) {
        track.totalTime = *seconds;
    } else if (const auto text = Data::jsonString(playtime)) {
        try {
            track.totalTime = Util::parseLocaleNumber(std::string(*text));
        } catch (const std::exception&) {
        }
    }
    if (auto work = hraOptionalText(value, "workTitle")) track.grouping = std::move(*work);
    if (auto genre = hraOptionalText(value, "genre")) track.genre = std::move(*genre);

    const auto albumTitle = ownAlbum ? hraOptionalText(value, "album") : std::nullopt;
    const auto albumId = ownAlbum ? hraOptionalText(value, "albumId") : std::nullopt;
    if (ownAlbum && albumTitle && albumId) {
        try {
            Data::Album album(Service::HRA, *albumId);
            album.title = withoutLineBreaks(*albumTitle);
            album.setSortTitle(album.title);
            if (const auto cover = hraOptionalText(value, "cover"))
                album.strmThumbnail = album.strmSmallImage = album.strmLargeImage = hraImageUrl(*cover);
            track.setAlbum(album);
        } catch (const std::exception&) {
        }
    }
    if (const auto date = hraOptionalText(value, "releaseDate"))
        if (const auto seconds = hraDateFromText(*date)) track.releaseDate = *seconds;
    if (auto composer = namedArtist(value, "composerId", "composer", true)) track.setComposer(composer);
    if (auto performer = namedArtist(value, "artistId", "artist", false)) track.setPerformers({std::move(*performer)});
    if (const auto disc = Data::jsonInt32(jsonMember(value, "volumeNumber"))) track.discNumber = *disc;
    if (const auto number = Data::jsonInt32(jsonMember(value, "trackNumber"))) track.trackNumber = *number;
    const auto [rate, bits] = formatOf(jsonMember(value, "format"));
    track.sampleRate = rate;
    track.bitdepth = bits;
    track.isPlayable = true;
    return track;
}

}  // namespace

Data::Track hraTrackFromJson(const JsonValue& value)
{
    return trackFromJson(value, true);
}

Data::Album hraAlbumFromJson(const JsonValue& value)
{
    const JsonValue* idValue = jsonMember(value, "id");
    std::optional<std::string> id;
    if (const auto number = Data::jsonInt64(idValue))
        id = std::to_string(*number);
    else if (const auto text = Data::jsonString(idValue))
        id = std::string(*text);
    const auto title = hraOptionalText(value, "title");
    if (!id || !title) jsonError();

    Data::Album album(Service::HRA, *id);
    album.title = withoutLineBreaks(*title);
    album.setSortTitle(album.title);
    if (const auto volumes = Data::jsonInt32(jsonMember(value, "numberOfVolumes"))) album.discsCount = *volumes;
    album.totalTracks = Data::jsonInt32(jsonMember(value, "trackCount")).value_or(0);
    album.totalDuration = Data::jsonNumber(jsonMember(value, "playtime")).value_or(0.0);
    if (const auto date = hraOptionalText(value, "releaseDate"))
        if (const auto seconds = hraDateFromText(*date)) album.releaseDate = *seconds;

    const JsonValue* cover = jsonMember(value, "cover");
    if (const auto text = Data::jsonString(cover)) {
        album.strmThumbnail = album.strmSmallImage = album.strmLargeImage = hraImageUrl(std::string(*text));
    } else if (Data::jsonIsObject(cover)) {
        const auto fileUrl = [&](std::string_view key) -> std::optional<std::string> {
            const JsonValue* image = jsonMember(*cover, key);
            if (!Data::jsonIsObject(image)) return std::nullopt;
            if (auto url = hraOptionalText(*image, "file_url")) return hraImageUrl(*url);
            return std::nullopt;
        };
        if (auto master = fileUrl("master")) album.strmLargeImage = std::move(*master);
        if (auto preview = fileUrl("preview")) {
            album.strmThumbnail = album.strmSmallImage = *preview;
            if (album.strmLargeImage.empty()) album.strmLargeImage = *preview;
        }
        if (auto thumbnail = fileUrl("thumbnail")) album.strmThumbnail = std::move(*thumbnail);
        if (album.strmThumbnail.empty()) album.strmThumbnail = album.strmSmallImage = album.strmLargeImage;
    }
    if (auto genre = hraOptionalText(value, "genre")) album.genre = std::move(*genre);
    if (auto composer = namedArtist(value, "composerId", "composer", true)) album.setStreamingComposer(composer);
    if (auto artist = namedArtist(value, "artistId", "artist", false)) {
        std::vector<Data::Artist> artists{std::move(*artist)};
        album.setArtists(artists);
    }
    if (auto labelId = hraOptionalText(value, "labelId")) album.labelId = std::move(*labelId);
    if (auto label = hraOptionalText(value, "label")) album.labelName = std::move(*label);
    // The booklet is an address like the cover: a scheme the service already wrote stays.
    if (const auto booklet = hraOptionalText(value, "booklet"))
        album.leafletBookmark = hraImageUrl(*booklet);
    else if (auto bookletUrl = hraOptionalText(value, "bookletURL"))
        album.leafletBookmark = std::move(*bookletUrl);
    if (auto upc = hraOptionalText(value, "upc")) album.upc = std::move(*upc);

    const JsonValue* tracksValue = jsonMember(value, "tracks");
    if (Data::jsonIsArray(tracksValue)) {
        std::vector<Data::Track> tracks;
        tracks.reserve(Data::jsonArraySize(tracksValue));
        std::uint32_t highestRate = 44100;
        for (std::size_t i = 0; i < Data::jsonArraySize(tracksValue); ++i) {
            try {
                Data::Track track = trackFromJson(Data::jsonArrayElement(*tracksValue, i), false);
                track.setAlbum(album);
                if (track.sampleRate > 0 && static_cast<std::uint32_t>(track.sampleRate) > highestRate)
                    highestRate = static_cast<std::uint32_t>(track.sampleRate);
                tracks.push_back(std::move(track));
            } catch (...) {
            }
        }
        // What setTracks stores for a streaming album, without copying every track again.
        album.streamingTracks = std::move(tracks);
        album.sampleRate = highestRate;
    }
    album.bitdepth = 24;
    album.isHiResStreamable = true;
    if (auto caption = hraOptionalText(value, "caption")) album.abstract = std::move(*caption);
    return album;
}

Data::Playlist hraPlaylistFromJson(const JsonValue& value)
{
    const auto id = hraOptionalText(value, "id");
    const auto title = hraOptionalText(value, "title");
    if (!id || !title) jsonError();
    Data::Playlist playlist(Service::HRA, *id);
    playlist.type = Data::PlaylistType::streamingNormal;
    playlist.title = withoutLineBreaks(*title);
    if (const auto count = Data::jsonInt32(jsonMember(value, "trackCount"))) playlist.trackCount = *count;
    // The service spells the playing time in three ways; the first that holds a number counts
    // (a text in the first spelling leaves the duration to the next).
    for (const char* name : {"playlime", "playtime", "duration"}) {
        if (const auto seconds = Data::jsonNumber(jsonMember(value, name))) {
            playlist.totalDuration = *seconds;
            break;
        }
    }
    if (auto genre = hraOptionalText(value, "genre")) playlist.streamingGenres = {std::move(*genre)};
    if (const auto cover = hraOptionalText(value, "playlistCover")) {
        const std::string url = hraImageUrl(*cover);
        playlist.smallImageUrls = playlist.mediumImageUrls = playlist.largeImageUrls = {url};
    }
    if (auto description = hraOptionalText(value, "description")) playlist.description = std::move(*description);
    if (auto author = hraOptionalText(value, "author")) playlist.ownerName = std::move(*author);
    const JsonValue* tracksValue = jsonMember(value, "tracks");
    if (Data::jsonIsArray(tracksValue)) {
        auto tracks = std::make_shared<std::vector<Data::Track>>();
        tracks->reserve(Data::jsonArraySize(tracksValue));
        for (std::size_t i = 0; i < Data::jsonArraySize(tracksValue); ++i) {
            try {
                Data::Track track = hraTrackFromJson(Data::jsonArrayElement(*tracksValue, i));
                track.parentPlaylistId = *id;
                tracks->push_back(std::move(track));
            } catch (...) {
            }
        }
        playlist.trackCount = static_cast<int>(tracks->size());
        playlist.streamingTracks = std::move(tracks);
    }
    return playlist;
}

std::optional<Data::Album> hraSideAlbum(const JsonValue& track, std::string_view titleKey, std::string_view idKey)
{
    const auto title = hraOptionalText(track, titleKey);
    const auto id = hraOptionalText(track, idKey);
    if (!title || !id) return std::nullopt;
    Data::Album album(Service::HRA, *id);
    album.title = *title;
    album.setSortTitle(album.title);
    if (const auto cover = hraOptionalText(track, "cover"))
        album.strmThumbnail = album.strmSmallImage = album.strmLargeImage = hraImageUrl(*cover);
    return album;
}

}  // namespace Corvelane::Streaming
