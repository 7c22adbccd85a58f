// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our model of an MPEG-DASH presentation (MPD): periods, adaptation sets and representations
// with their base URLs and segment addressing, read from the manifest's XML by the DASH
// elements' local names in the DASH namespace.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

// An Initialization, RepresentationIndex or SegmentURL element: an address and a byte range.
struct DashUrlElement {
    std::string url;    // empty: the base URL itself
    std::string range;  // "first-last" as written; empty: the whole resource
};

struct DashTimelineEntry {
    std::optional<std::uint64_t> t;
    std::uint64_t d = 0;
    std::int64_t r = 0;  // -1: repeat to the next entry or the period's end
};

// One SegmentBase, SegmentList or SegmentTemplate element as written at one level; what a
// level leaves out it takes from the level above.
struct DashSegmentInfo {
    bool present = false;
    std::optional<std::uint64_t> timescale, duration, startNumber;
    std::optional<std::string> initializationTemplate, mediaTemplate;  // SegmentTemplate attributes
    std::optional<DashUrlElement> initialization;
    std::optional<std::string> indexRange;  // SegmentBase
    std::optional<std::vector<DashTimelineEntry>> timeline;
    std::optional<std::vector<DashUrlElement>> segmentUrls;  // SegmentList

    // This element with what it leaves out taken from `outer`.
    DashSegmentInfo over(const DashSegmentInfo& outer) const;
};

// What the period, adaptation-set and representation levels share.
struct DashLevel {
    std::optional<std::string> baseUrl;  // the first BaseURL
    DashSegmentInfo segmentBase, segmentList, segmentTemplate;
    std::string mimeType;
    std::string audioSamplingRate;
    std::optional<std::string> channelConfiguration;  // the first AudioChannelConfiguration's value
};

struct DashRepresentation : DashLevel {
    std::string id;
    std::uint32_t bandwidth = 0;
};

struct DashAdaptationSet : DashLevel {
    std::vector<DashRepresentation> representations;
};

struct DashPeriod : DashLevel {
    std::optional<double> duration;  // seconds
    std::vector<DashAdaptationSet> adaptationSets;
};

struct DashManifest {
    std::string type = "static";
    std::optional<double> availabilityStartTime;  // seconds since 1970
    std::optional<double> mediaPresentationDuration, timeShiftBufferDepth, minimumUpdatePeriod;  // seconds
    std::optional<std::string> baseUrl;
    std::string location;    // where the manifest came from, after redirects
    double fetchTime = 0;    // seconds since 1970
    std::vector<DashPeriod> periods;
};

// The most periods, sets, representations, timeline entries or segment URLs read.
inline constexpr std::size_t MaxDashEntries = 100000;

// Reads a manifest; false with the reason in `error` when it is no MPD or out of bounds.
// Any thread.
bool parseDashManifest(const std::string& text, DashManifest& manifest, std::string& error);

}  // namespace Corvelane::Audio
