// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two identification requests of the online metadata service and the readers of their
// replies. The service's base address (scheme and host) is a setting of the caller's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/metadata/MusicBrainzMatch.h"

namespace Corvelane::Online {

// Replies longer than this are not read at all.
inline constexpr std::size_t MaxMetadataReplyBytes = 8u << 20;

// The address of the releases that contain a known recording.
std::string recordingLookupUrl(std::string_view baseAddress, std::string_view recordingMbid);
// The address and form body of a fingerprint lookup; the duration is sent in whole seconds.
std::string fingerprintLookupUrl(std::string_view baseAddress);
std::string fingerprintLookupBody(std::string_view fingerprint, std::int32_t durationMs);

struct CandidateReply {
    std::vector<MusicBrainzMatch> candidates;
    // Empty when the reply had the expected shape (even with no candidate in it); otherwise
    // why it was not read, for one log line.
    std::string problem;
};

// A JSON array of releases of the recording `recordingMbid`; elements lacking a required
// member are skipped.
CandidateReply parseRecordingReply(std::string_view body, const std::string& recordingMbid);
// A JSON object in the fingerprint-lookup result format: the recordings of its first result,
// one candidate per release.
CandidateReply parseFingerprintReply(std::string_view body);

// "year-month-day" read as far as it goes (month and day default to 1): midnight UTC of that
// day, 0 when the text does not start with a year.
std::int64_t releaseDateFromText(const std::string& text);

}  // namespace Corvelane::Online
