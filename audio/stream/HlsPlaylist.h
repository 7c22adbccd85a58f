// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HLS playlists: a master playlist lists variant streams, a media playlist lists the media
// segments of one stream. The loader fetches a playlist, tells the two kinds apart, parses
// either, and re-fetches a live media playlist into the record it already has.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/stream/DocumentFetch.h"

namespace Corvelane::Audio {

class HlsPlaylist {
public:
    virtual ~HlsPlaylist() = default;
    virtual bool isMaster() const = 0;

    std::uint32_t version = 0;
    bool independentSegments = false;
    // Where the playlist came from, after redirects: the base of its relative addresses and
    // the address a re-fetch asks.
    std::string url;
};

struct HlsVariantStream {
    std::string uri;
    std::uint32_t bandwidth = 0;
    std::uint32_t averageBandwidth = 0;
    double score = 0;
    std::string codecs;  // without its quotes
    std::string audio;   // as written
};

class HlsMasterPlaylist final : public HlsPlaylist {
public:
    bool isMaster() const override { return true; }
    std::vector<HlsVariantStream> variants;
};

struct HlsMediaSegment {
    std::string uri;
    double duration = 0;
    std::uint64_t sequenceNumber = 0;
    // A segment that is a stretch of a larger resource: its length (0: the whole resource)
    // and offset.
    std::uint64_t byteRangeLength = 0;
    std::uint64_t byteRangeOffset = 0;
    double programDateTime = 0;  // seconds since 1970 (UTC); 0 when unknown
    // The initialisation section the segment is under (the EXT-X-MAP before it): its address
    // (empty: none) and byte range. A stream whose later segments come under another one
    // (encoded at another rate) has that section's bytes ahead of them.
    std::string initUri;
    std::uint64_t initByteRangeLength = 0;
    std::uint64_t initByteRangeOffset = 0;
};

class HlsMediaPlaylist final : public HlsPlaylist {
public:
    bool isMaster() const override { return false; }
    // Neither an on-demand nor an ended playlist: segments keep coming.
    bool isLive() const { return !isVod && !endList; }

    // The initialisation section of the segment playing starts at (else the last one listed).
    HlsMediaSegment initSection;
    bool hasInitSection = false;
    std::vector<HlsMediaSegment> segments;
    std::int64_t startIndex = 0;
    std::int64_t loadTime = 0;  // seconds since 1970 of the last fetch that gave a playlist
    bool isVod = false;
    std::uint32_t targetDuration = 0;
    bool endList = false;
};

// Parse results of a media playlist.
inline constexpr int HlsParseFailed = 0;
inline constexpr int HlsParseUnchanged = 1;
inline constexpr int HlsParseUpdated = 2;

// The most media segments one playlist may list.
inline constexpr std::size_t MaxHlsSegments = 100000;

// What the loader needs from its surroundings: the fetch of a document and the wall clock.
struct HlsFetchContext {
    DocumentFetcher fetch;
    std::function<std::int64_t()> now;  // seconds since 1970
};

namespace HlsPlaylistLoader {

// Fetches and parses the playlist at `url`; empty on any failure (logged). Blocks.
std::shared_ptr<HlsPlaylist> load(const std::string& url, const HlsFetchContext& context);

// Parses the lines of a media playlist body after its "#EXTM3U" line into `playlist`.
// The playlist changes only when the result is not HlsParseFailed. Any thread.
int parseMediaPlaylist(HlsMediaPlaylist& playlist, const std::string& lines);

// Re-fetches `playlist` from its url and merges the new text: HlsParseFailed (also for a
// failed fetch) leaves it as it was. Blocks.
int reload(HlsMediaPlaylist& playlist, const HlsFetchContext& context);

}  // namespace HlsPlaylistLoader

}  // namespace Corvelane::Audio
