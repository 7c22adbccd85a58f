// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/Album.h"

#include "foundation/log/Log.h"
#include "foundation/strings/DateText.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "library/albums/AlbumFolder.h"
#include "library/tracks/TrackSourceInfo.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace Corvelane::Data {

Album::Album(LibraryDatabase* db) : database(db) {}

Album::Album(Streaming::Service streamingService, const std::string& streamingId)
{
    type = AlbumType::streaming;
    objectSource = ObjectSource::streamingTemp;
    service = streamingService;
    parentDeviceOrStreamingId = streamingId;
}

Album::Album(int kind, uint64_t numericId, const std::string& stationTitle)
{
    const bool podcast = kind == 1;
    type = podcast ? AlbumType::podcast : AlbumType::radio;
    objectSource = podcast ? ObjectSource::podcast : ObjectSource::radio;
    title = stationTitle;
    setSortTitle(stationTitle);
    if (numericId != 0)
        parentDeviceOrStreamingId = std::to_string(numericId);
}

Album::Album(const Album&) = default;
Album::Album(Album&&) noexcept = default;
Album& Album::operator=(const Album&) = default;
Album& Album::operator=(Album&&) noexcept = default;
Album::~Album() = default;

int64_t startOfYear(int year)
{
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mday = 1;
    return Util::epochFromDate(date);
}

void Album::setSortTitle(const std::string& text)
{
    sortTitle = text;
    sortBinaryTitle = type == AlbumType::library ? librarySortKey(database, text) : lowerAsciiCopy(text);
}

std::string Album::itemUri() const
{
    if (type == AlbumType::library && albumId)
        return "localdb://album/" + std::to_string(*albumId);
    if (type == AlbumType::streaming && service)
        return std::string(Streaming::serviceWord(*service)) + "://album/" + parentDeviceOrStreamingId;
    return {};
}

std::string Album::imageUrl(uint64_t width, uint64_t /*height*/) const
{
    // Addresses built from a service's picture id need the service clients, which hand
    // albums over with their stored addresses filled; those are chosen by width.
    return imageForWidth(width, strmThumbnail, strmSmallImage, strmLargeImage);
}

std::string Album::artistsText(bool useMusicBrainzNames)
{
    std::string text;
    bool first = true;
    for (const Artist& artist : artists()) {
        if (!first)
            text += ", ";
        first = false;
        text += (useMusicBrainzNames && !artist.mb_name.empty()) ? artist.mb_name : artist.name;
    }
    return text;
}

void Album::setStreamingComposer(const std::optional<Artist>& artist)
{
    if (type == AlbumType::streaming)
        composerCache = artist;
}

bool Album::isSameAlbum(const Album& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case AlbumType::streaming:
        return parentDeviceOrStreamingId == other.parentDeviceOrStreamingId && service == other.service;
    case AlbumType::file: {
        if (title != other.title)
            return false;
        if (!artistsCache || !other.artistsCache)
            return !artistsCache && !other.artistsCache;
        if (artistsCache->size() != other.artistsCache->size())
            return false;
        for (std::size_t i = 0; i < artistsCache->size(); ++i) {
            if (!(*artistsCache)[i].isSameArtist((*other.artistsCache)[i]))
                return false;
        }
        return true;
    }
    case AlbumType::library:
        return database == other.database && albumId == other.albumId;
    default:
        return false;
    }
}

Album::Album(const TrackSourceInfo& info)
{
    type = AlbumType::file;
    objectSource = ObjectSource::fileTemp;
    if (!info.album) {
        logMessage("Exception: Construct album with no album in item", Util::LogError);
        throw std::runtime_error("Construct album with no album in item");
    }
    title = info.album->title;
    setSortTitle(info.album->sortTitle.value_or(info.album->title));
    fileCoverImage.assign(info.pictureData.begin(), info.pictureData.end());
    if (!info.albumArtists.empty()) {
        artistsCache.emplace();
        for (const NamePair& pair : info.albumArtists) {
            Artist artist(pair.name, pair.sortName.value_or(pair.name));
            artist.isPerformer = true;
            artistsCache->push_back(std::move(artist));
        }
    }
    if (info.composer) {
        Artist artist(info.composer->name, info.composer->sortName.value_or(info.composer->name));
        artist.isComposer = true;
        composerCache = std::move(artist);
    }
    if (info.releaseDate) {
        releaseDate = info.releaseDate;
    } else if (info.year) {
        releaseDate = startOfYear(*info.year);
        isReleaseDateYearOnly = true;
    }
    rating = info.albumRating;
    sampleRate = static_cast<uint32_t>(info.sampleRate);
    bitdepth = static_cast<uint32_t>(info.bitdepth);
    audioChannels = static_cast<uint32_t>(info.audioChannels);
    replayGain = info.albumReplayGain;
    replayGainPeak = info.albumReplayGainPeak;
    loudnessDynamicRange = info.albumLoudnessDR;
    dynamicRangeDR = info.albumDrRating;

    const std::string path = Util::fileUrlToPath(info.location);
    parentDeviceOrStreamingId = Util::volumeUuidForPath(path, false);
    parentFolder = albumFolderOfPath(std::filesystem::path(path).relative_path().string());
}

}  // namespace Corvelane::Data
