#pragma once
// What the tag reader knows about one file: its tags, its picture and its audio properties.
// The tag reading itself comes with the tag subsystem; until then the record starts from its
// defaults and the audio sources fill in the properties they learn when they open.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/tracks/TrackSourceInfo.h"

namespace Corvelane::Tags {

struct TrackFileInfo {
    // Any thread.
    explicit TrackFileInfo(std::string path = {});

    std::string path;
    std::optional<std::pair<std::string, std::optional<std::string>>> title;
    Data::ArtistList artists;
    std::optional<Data::AlbumTitle> album;
    Data::ArtistList albumArtists;
    std::optional<Data::NamePair> composer;
    std::optional<Data::NamePair> conductor;
    std::optional<Data::NamePair> ensemble;
    std::optional<Data::NamePair> soloist;
    std::optional<std::string> grouping;
    std::optional<std::string> genre;
    std::optional<std::string> period;
    std::optional<std::string> instrument;
    std::optional<std::string> style;
    std::optional<std::string> comment;
    std::string mbid;
    std::string isrc;
    double duration = 0;
    std::int64_t frameCount = 0;
    std::uint32_t nativeSampleRate = 44100;
    std::uint32_t sampleRate = 44100;
    std::uint32_t bitsPerSample = 16;
    std::uint32_t channels = 2;
    std::uint32_t bitRate = 0;
    std::optional<std::int32_t> trackNumber;
    std::optional<std::int32_t> trackCount;
    std::optional<std::int32_t> discNumber;
    std::optional<std::int32_t> discCount;
    std::optional<std::int32_t> year;
    std::optional<std::int32_t> bpm;
    std::optional<std::int32_t> rating;
    std::optional<std::int32_t> albumRating;
    std::optional<std::int64_t> releaseDate;
    std::optional<double> replayGain;
    std::optional<double> replayGainPeak;
    std::optional<double> loudnessDR;
    std::optional<std::int32_t> drRating;
    std::optional<double> albumReplayGain;
    std::optional<double> albumReplayGainPeak;
    std::optional<double> albumLoudnessDR;
    std::optional<std::int32_t> albumDrRating;
    std::vector<std::uint8_t> pictureData;
    std::string fileType;
    // The encoder entry of the tags, when the file names one.
    std::string encoder;

    // The tag title and its sort form, or the file name without its extension and no sort
    // form. Any thread.
    std::pair<std::string, std::optional<std::string>> displayTitle() const;
};

// The tags mark the file as MQA encoded.
bool isMqaEncoderTag(const TrackFileInfo& info);

}  // namespace Corvelane::Tags
