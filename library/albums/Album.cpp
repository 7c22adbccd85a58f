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
        artists.emplace();
        for (const NamePair& pair : info.albumArtists) {
            Artist artist(pair.name, pair.sortName.value_or(pair.name));
            artist.isPerformer = true;
            artists->push_back(std::move(artist));
        }
    }
    if (info.composer) {
        Artist artist(info.composer->name, info.composer->sortName.value_or(info.composer->name));
        artist.isComposer = true;
        composer = std::move(artist);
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
