// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The directory's radio record read into the library's records: the album-shaped radio item,
// one track per stream in order of preference, and whether the directory lists related
// radios and podcasts of the radio. Also the play record and the stream-title scan that
// radio streams and podcast episodes share.

#include "foundation/records/JsonAccess.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"
#include "streaming/client/ServiceAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Streaming {

struct RadioRecord {
    Data::Album item{0, 0, std::string()};
    std::vector<Data::Track> streams;
    bool hasRelatedRadios = false;
    bool hasPodcasts = false;
};

// The title of the object under `member`, or empty. Any thread, as everything below.
std::string titleOfTypedMember(const Data::JsonValue& record, std::string_view member);
// The higher sample rate first, then the higher bitrate.
bool compareRadioStreams(const Data::Track& a, const Data::Track& b);

// Keys from the directory go into addresses as they stand: only letters, digits, ".", "_" and
// "-" (no "/", "?", "#", "%" or blank that could change the request).
bool isDirectoryKeyPart(std::string_view key);
// A stream key "<radio id>/<stream key>" of two such parts.
bool isDirectoryStreamKey(std::string_view key);

// Sample rate and channels from a title of ", "-separated parts ("MP3, 44100 Hz, stereo, 128
// kbps"); a rate outside 8000 to 768000 or channels outside 1 to 32 keep the defaults.
void applyStreamTitle(Data::Track& track, const std::string& title);

// The item of a radio (kind 0) or a podcast feed (kind 1): title, description, picture,
// favourite mark and radio information.
Data::Album directoryItem(const Data::JsonValue& record, int kind, std::uint64_t id, std::string_view title);
// Seconds within a 32-bit count, else nothing.
std::optional<double> directoryDuration(const Data::JsonValue* value);
// The codec's name and bitrate, both or neither.
void applyDirectoryCodec(Data::Track& track, const Data::JsonValue* codec);

// The record when its id is the radio `radioId` and it has a title; nothing otherwise.
std::optional<RadioRecord> readRadioRecord(const Data::JsonValue& record, std::uint64_t radioId);

// What a play record gave.
enum class RadioPlayOutcome { track, noContent, noTitle, noStationId, noStream };
struct RadioPlay {
    RadioPlayOutcome outcome = RadioPlayOutcome::noContent;
    std::optional<Data::Track> track;
};
// The first usable stream of a redirect's radio record, as a track with the radio as album.
RadioPlay readRadioPlay(const Data::JsonValue* root);

// Whether `root` is an "id" ["…", `kind`, …] record.
bool hasDirectoryKind(const Data::JsonValue* root, std::string_view kind);

}  // namespace Corvelane::Streaming
