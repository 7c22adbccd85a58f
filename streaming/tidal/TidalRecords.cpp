// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/tidal/TidalRecords.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Strings.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/utilities/StreamingUtilities.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;

[[noreturn]] void jsonError()
{
    throw std::runtime_error("json error");
}

// A text member up to its first NUL.
std::optional<std::string> text(const JsonValue& object, std::string_view key)
{
    const auto value = Data::jsonString(jsonMember(object, key));
    if (!value) return std::nullopt;
    return std::string(value->substr(0, value->find('\0')));
}

void removeLineBreaks(std::string& text)
{
    Util::replaceAll(text, "\r", "");
    Util::replaceAll(text, "\n", "");
}

std::optional<std::int64_t> dateMember(const JsonValue& object, std::string_view key)
{
    if (const auto date = text(object, key)) return tidalDateFromText(*date);
    return std::nullopt;
}

// A performer of the service from an object with an integer id and a text name.
std::optional<Data::Artist> artistRecord(const JsonValue& object)
{
    const auto id = Data::jsonInt64(jsonMember(object, "id"));
    const auto name = text(object, "name");
    if (!id || !name) return std::nullopt;
    Data::Artist artist;
    artist.type = Data::ArtistType::streaming;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.service = Service::TIDAL;
    artist.streamingId = *id;
    artist.name = *name;
    artist.setSortName(*name);
    artist.isPerformer = true;
    return artist;
}

// Artists inside tracks and albums: the usable elements, no pictures.
std::vector<Data::Artist> artistList(const JsonValue* array)
{
    std::vector<Data::Artist> artists;
    for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i)
        if (auto artist = artistRecord(Data::jsonArrayElement(*array, i))) artists.push_back(std::move(*artist));
    return artists;
}

enum class MediaTag { None, HiResLossless, Mqa };

// The first of the two known tags decides; the rest are not looked at.
MediaTag firstMediaTag(const JsonValue& object)
{
    const JsonValue* media = jsonMember(object, "mediaMetadata");
    if (!Data::jsonIsObject(media)) return MediaTag::None;
    const JsonValue* tags = jsonMember(*media, "tags");
    for (std::size_t i = 0; i < Data::jsonArraySize(tags); ++i) {
        const auto tag = Data::jsonString(&Data::jsonArrayElement(*tags, i));
        if (!tag) continue;
        if (*tag == "HIRES_LOSSLESS") return MediaTag::HiResLossless;
        if (*tag == "MQA") return MediaTag::Mqa;
    }
    return MediaTag::None;
}

bool immersiveOnly(const JsonValue& object)
{
    const JsonValue* media = jsonMember(object, "mediaMetadata");
    if (!Data::jsonIsObject(media)) return false;
    const JsonValue* tags = jsonMember(*media, "tags");
    if (Data::jsonArraySize(tags) != 1) return false;
    const auto tag = Data::jsonString(&Data::jsonArrayElement(*tags, 0));
    return tag && (*tag == "DOLBY_ATMOS" || *tag == "SONY_360RA");
}

}  // namespace

std::optional<std::int64_t> tidalDateFromText(const std::string& text)
{
    if (text.size() < 7) return std::nullopt;
    return utcFromDateText(text, false);
}

Data::Playlist tidalPlaylistFromJson(const JsonValue& object, const std::string& userId)
{
    const auto uuid = text(object, "uuid");
    auto title = text(object, "title");
    if (!uuid || !title) jsonError();
    Data::Playlist playlist(Service::TIDAL, *uuid);
    removeLineBreaks(*title);
    playlist.title = *title;
    if (const auto count = Data::jsonInt32(jsonMember(object, "numberOfTracks"))) playlist.trackCount = *count;
    if (const auto duration = Data::jsonNumber(jsonMember(object, "duration"))) playlist.totalDuration = *duration;
    if (const auto square = text(object, "squareImage")) {
        playlist.streamingImageId = *square;
        playlist.smallImageUrls = {tidalImageUrl(*square, "160x160")};
        playlist.mediumImageUrls = {tidalImageUrl(*square, "320x320")};
        playlist.largeImageUrls = {tidalImageUrl(*square, "1080x1080")};
    } else if (const auto image = text(object, "image")) {
        playlist.smallImageUrls = {tidalImageUrl(*image, "160x107")};
        playlist.mediumImageUrls = {tidalImageUrl(*image, "320x214")};
        playlist.largeImageUrls = {tidalImageUrl(*image, "1080x720")};
    }
    if (const auto description = text(object, "description")) {
        playlist.description = *description;
        Util::replaceAll(playlist.description, "<br/>", "<br/><br/>");
    }
    playlist.type = Data::PlaylistType::streamingShared;
    if (text(object, "type") == std::optional<std::string>("USER")) playlist.type = Data::PlaylistType::streamingNormal;
    if (const auto* creator = jsonMember(object, "creator"); Data::jsonIsObject(creator)) {
        std::optional<std::string> owner;
        // Account ids run past 32 bits: any integer names its owner.
        if (const auto number = Data::jsonInt64(jsonMember(*creator, "id")))
            owner = std::to_string(*number);
        else
            owner = text(*creator, "id");
        if (owner) {
            if (!userId.empty() && *owner == userId) playlist.type = Data::PlaylistType::streamingNormal;
            playlist.ownerId = *owner;
            // A name without an id names nobody the service could look up.
            if (auto name = text(*creator, "name")) playlist.ownerName = std::move(*name);
        }
    }
    return playlist;
}

std::optional<std::int64_t> tidalETagNumber(const std::string& value)
{
    std::string_view digits = value;
    if (digits.size() > 1 && digits.front() == '"') digits.remove_prefix(1);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    std::size_t end = 0;
    if (end < digits.size() && (digits[end] == '-' || digits[end] == '+')) ++end;
    const std::size_t first = end;
    while (end < digits.size() && digits[end] >= '0' && digits[end] <= '9') ++end;
    if (end == first || end - first > 18) return std::nullopt;
    return std::stoll(std::string(digits.substr(0, end)));
}

std::optional<double> tidalFavoriteDate(const std::string& text)
{
    if (text.size() < 7) return std::nullopt;
    const auto whole = utcFromDateText(text, true);
    if (!whole) return std::nullopt;
    // The whole seconds are in `whole`; the fraction is added here.
    double seconds = 0.0;
    double fraction = 0.0;
    if (std::sscanf(text.c_str(), "%*d-%*d-%*dT%*d:%*d:%lf", &seconds) == 1 && seconds >= 0.0 && seconds < 62.0)
        fraction = seconds - static_cast<double>(static_cast<std::int64_t>(seconds));
    return static_cast<double>(*whole) + fraction;
}

Data::Track tidalTrackFromJson(const JsonValue& object)
{
    const auto id = Data::jsonInt64(jsonMember(object, "id"));
    auto title = text(object, "title");
    if (!id || !title) jsonError();
    Data::Track track = Data::Track::makeStreamingTrack(Service::TIDAL, *id);
    removeLineBreaks(*title);
    track.title = *title;
    track.setSortTitle(*title);
    if (const auto version = text(object, "version")) track.title += " (" + *version + ")";
    if (const auto duration = Data::jsonNumber(jsonMember(object, "duration"))) track.totalTime = *duration;
    if (const auto added = dateMember(object, "dateAdded")) track.addedDate = *added;
    if (const auto* album = jsonMember(object, "album"); Data::jsonIsObject(album)) {
        try {
            const Data::Album parsed = tidalAlbumFromJson(*album, false);
            track.setAlbum(parsed);
            track.genre = parsed.genre;
            track.releaseDate = parsed.releaseDate;
        } catch (const std::exception&) {
            // The track stands without its album.
        }
    }
    if (const auto* artists = jsonMember(object, "artists"); Data::jsonIsArray(artists)) {
        const auto performers = artistList(artists);
        if (!performers.empty()) track.setPerformers(performers);
    }
    if (const auto disc = Data::jsonInt32(jsonMember(object, "volumeNumber"))) track.discNumber = *disc;
    if (const auto number = Data::jsonInt32(jsonMember(object, "trackNumber"))) track.trackNumber = *number;
    track.sampleRate = 44100;
    track.bitdepth = 16;
    track.hiRes = false;
    switch (firstMediaTag(object)) {
    case MediaTag::HiResLossless:
        track.bitdepth = 24;
        track.mqa = 0;
        track.hiRes = true;
        break;
    case MediaTag::Mqa:
        track.mqa = 1;
        track.hiRes = true;
        break;
    case MediaTag::None: break;
    }
    if (const auto gain = Data::jsonNumber(jsonMember(object, "replayGain"))) track.replayGain = *gain;
    if (const auto peak = Data::jsonNumber(jsonMember(object, "peak"))) track.replayGainPeak = *peak;
    track.isPlayable = Data::jsonBool(jsonMember(object, "streamReady")).value_or(false);
    return track;
}

Data::Album tidalAlbumFromJson(const JsonValue& object, bool rejectImmersiveOnly)
{
    const JsonValue* idValue = jsonMember(object, "id");
    std::string id;
    if (const auto number = Data::jsonInt64(idValue))
        id = std::to_string(*number);
    else if (const auto idText = text(object, "id"))
        id = *idText;
    else
        jsonError();
    auto title = text(object, "title");
    if (!title) jsonError();
    Data::Album album(Service::TIDAL, id);
    removeLineBreaks(*title);
    album.title = *title;
    album.setSortTitle(*title);
    if (const auto kind = text(object, "type")) {
        if (*kind == "ALBUM") album.musicalFormat = 0;
        else if (*kind == "EP") album.musicalFormat = 1;
        else if (*kind == "SINGLE") album.musicalFormat = 2;
        else if (*kind == "COMPILATION") album.musicalFormat = 4;
    }
    if (const auto discs = Data::jsonInt32(jsonMember(object, "numberOfVolumes"))) album.discsCount = *discs;
    album.totalTracks = Data::jsonInt32(jsonMember(object, "numberOfTracks")).value_or(0);
    album.totalDuration = Data::jsonNumber(jsonMember(object, "duration")).value_or(0.0);
    if (const auto released = dateMember(object, "releaseDate")) album.releaseDate = *released;
    if (const auto cover = text(object, "cover")) {
        album.strmImageId = *cover;
        album.strmThumbnail = tidalImageUrl(*cover, "80x80");
        album.strmSmallImage = tidalImageUrl(*cover, "320x320");
        album.strmLargeImage = tidalImageUrl(*cover, "1280x1280");
    }
    if (const auto* artists = jsonMember(object, "artists"); Data::jsonIsArray(artists)) {
        auto list = artistList(artists);
        album.setArtists(list);
    }
    if (const auto copyright = text(object, "copyright")) album.labelName = *copyright;
    if (const auto booklet = text(object, "bookletURL")) album.leafletBookmark = *booklet;
    album.isHiResStreamable = false;
    if (rejectImmersiveOnly && immersiveOnly(object)) throw std::runtime_error("wrongFormat");
    switch (firstMediaTag(object)) {
    case MediaTag::HiResLossless:
        album.bitdepth = 24;
        album.mqa = 0;
        album.isHiResStreamable = true;
        break;
    case MediaTag::Mqa:
        album.mqa = 1;
        album.isHiResStreamable = true;
        break;
    case MediaTag::None: break;
    }
    return album;
}

Data::Artist tidalArtistFromJson(const JsonValue& object)
{
    auto read = artistRecord(object);
    if (!read) jsonError();
    Data::Artist artist = std::move(*read);
    if (const auto picture = text(object, "picture")) {
        artist.strmImageId = *picture;
        artist.strmThumbnail = tidalImageUrl(*picture, "160x160");
        artist.strmSmallImage = tidalImageUrl(*picture, "320x320");
        artist.strmLargeImage = tidalImageUrl(*picture, "750x750");
    }
    return artist;
}

}  // namespace Corvelane::Streaming
