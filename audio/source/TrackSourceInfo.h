#pragma once
// What the player, the library and the containers know about one track to load: where its
// audio is, which frames of the source belong to it, its format and its tags. A plain value
// that is copied freely between threads; it owns everything it holds.
//
// Header-only on purpose: the library builds tracks and albums from it without linking the
// audio module.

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
    std::optional<std::int64_t> iTunesPersistentID;
    std::optional<std::int32_t> rating;
    std::optional<std::int32_t> albumRating;
    std::uint64_t startFrame = 0;
    // Exclusive end of the track inside the source.
    std::uint64_t lastFrame = 0;
    std::int64_t lengthFrames = 0;
    double totalTime = 0;
    std::optional<std::int32_t> trackNumber;
    std::optional<std::int32_t> trackCount;
    std::optional<std::int32_t> discNumber;
    std::optional<std::int32_t> discCount;
    std::optional<std::int64_t> releaseDate;
    std::optional<std::int32_t> year;
    std::int64_t modifiedDate = currentUnixSeconds();
    std::int32_t bitrate = 320;
    std::int32_t sampleRate = 44100;
    std::int32_t bitdepth = 16;
    std::int32_t audioChannels = 2;
    // 0 not MQA, 1 MQA, 2 the grade with a label of its own.
    std::int32_t mqa = 0;
    std::optional<std::int32_t> bpm;
    std::optional<double> replayGain;
    std::optional<double> replayGainPeak;
    std::optional<double> loudnessDR;
    std::optional<std::int32_t> drRating;
    std::optional<double> albumReplayGain;
    std::optional<double> albumReplayGainPeak;
    std::optional<double> albumLoudnessDR;
    std::optional<std::int32_t> albumDrRating;
    // Content type of a stream; empty lets the factory ask the server.
    std::string mimeType;
    // Request body of a stream; a POST is sent when it is not empty.
    std::string postData;
    // The service delivered a preview excerpt instead of the whole track.
    bool sample = false;
    double gain = 1.0;
    bool gainEnabled = false;

    static std::int64_t currentUnixSeconds()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace Corvelane::Data
