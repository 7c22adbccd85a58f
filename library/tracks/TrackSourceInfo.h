// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-track input record of the audio sources: where the audio is, which part of it
// belongs to the track, its format and its tags. Copied freely between threads.

#include "library/tracks/Track.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

// A name and the form it sorts by.
struct NamePair {
    std::string name;
    std::optional<std::string> sortName;

    bool operator==(const NamePair&) const = default;
};

using ArtistList = std::vector<NamePair>;

struct AlbumTitle {
    std::string title;
    std::optional<std::string> sortTitle;

    bool operator==(const AlbumTitle&) const = default;
};

struct TrackSourceInfo {
    std::string location;
    std::optional<std::string> cueSheetPath;
    std::optional<std::string> extraInfo;
    std::vector<std::uint8_t> pictureData;
    std::string fileType;
    std::string title = "The item";
    std::optional<std::string> sortTitle = std::string("item the");
    std::string mbid;
    std::string isrc;
    ArtistList artists;
    std::optional<NamePair> composer;
    std::optional<NamePair> conductor;
    std::optional<NamePair> ensemble;
    std::optional<NamePair> soloist;
    std::optional<std::string> instrument;
    std::optional<std::string> period;
    std::optional<std::string> style;
    std::optional<AlbumTitle> album;
    ArtistList albumArtists;
    std::string extraText;
    std::optional<std::string> grouping;
    std::optional<std::string> genre;
    std::optional<std::string> comment;
    std::optional<Track> track;
    std::optional<int64_t> iTunesPersistentID;
    std::optional<int32_t> rating;
    std::optional<int32_t> albumRating;
    uint64_t startFrame = 0;
    // Exclusive end of the track inside the source.
    uint64_t lastFrame = 0;
    int64_t lengthFrames = 0;
    double totalTime = 0.0;
    std::optional<int32_t> trackNumber;
    std::optional<int32_t> trackCount;
    std::optional<int32_t> discNumber;
    std::optional<int32_t> discCount;
    std::optional<int64_t> releaseDate;
    std::optional<int32_t> year;
    int64_t modifiedDate = currentUnixSeconds();
    int32_t bitrate = 320;
    int32_t sampleRate = 44100;
    int32_t bitdepth = 16;
    int32_t audioChannels = 2;
    int32_t mqa = 0;
    std::optional<int32_t> bpm;
    std::optional<double> replayGain;
    std::optional<double> replayGainPeak;
    std::optional<double> loudnessDR;
    std::optional<int32_t> drRating;
    std::optional<double> albumReplayGain;
    std::optional<double> albumReplayGainPeak;
    std::optional<double> albumLoudnessDR;
    std::optional<int32_t> albumDrRating;
    std::string mimeType;
    // With a failed stream address: the HTTP status the service refused it with (404: not
    // offered where the account is, 401: the session ended), 0 when it gave no answer.
    std::int32_t refusedStatus = 0;
    std::string postData;
    bool sample = false;
    double gain = 1.0;
    bool gainEnabled = false;

    static int64_t currentUnixSeconds()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace Corvelane::Data
