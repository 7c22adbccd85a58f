// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/radio/RadioRecords.h"

#include "library/albums/RadioInfo.h"
#include "streaming/radio/DirectoryReading.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace Corvelane::Streaming {

namespace {


// Counts whole microseconds and then divides, so the result keeps a fraction of a second.
double secondsSince1970()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

// Leading blanks skipped, then decimal digits up to the first other byte; nothing without one.
std::optional<std::uint64_t> leadingNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        // Stops before the next step could overflow: the largest value let through is
        // 1844674407370955160, and ten times that plus 9 still fits. An overlong number gives
        // nothing instead of a wrapped value.
        if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    }
    // Tells "no number" from zero: "abc" gives nothing, "0" gives 0.
    if (digits == 0) return std::nullopt;
    return value;
}

// A stream of the record as a track: its key, title, the scan of the title and the codec.
std::optional<Data::Track> streamTrack(const Data::JsonValue& stream, const std::string& radioKey)
{
    // An entry that is not a "radio.stream", or lacks a usable key or title, gives nothing, and
    // the callers skip it without giving up the whole record.
    const Data::JsonValue* id = Data::jsonMember(stream, "id");
    if (directoryIdKind(id) != std::optional<std::string_view>("radio.stream")) return std::nullopt;
    const auto key = directoryIdKey(id);
    const auto title = Data::jsonString(Data::jsonMember(stream, "title"));
    if (!key || !title || !isDirectoryKeyPart(*key)) return std::nullopt;
    // Joins both keys as "1234/abc", the form isDirectoryStreamKey accepts, so the track's key can
    // later be used to ask for the stream. The check of the key above keeps a second slash out.
    Data::Track track = Data::Track::makeRadioOrPodcastTrack(0, radioKey + "/" + *key);
    track.title.assign(*title);
    applyStreamTitle(track, track.title);
    applyDirectoryCodec(track, Data::jsonMember(stream, "codec"));
    return track;
}

}  // namespace

// Sets name and bitrate together or not at all, so a track never gets one without the other from
// here. The upper limit is checked before the cast, as a larger value would not fit the signed
// field.
void applyDirectoryCodec(Data::Track& track, const Data::JsonValue* codec)
{
    const auto name = codec ? Data::jsonString(Data::jsonMember(*codec, "name")) : std::nullopt;
    const auto bitrate = codec ? Data::jsonUint32(Data::jsonMember(*codec, "bitrate")) : std::nullopt;
    if (name && bitrate && *bitrate <= static_cast<std::uint32_t>(INT32_MAX)) {
        track.fileType.assign(*name);
        track.bitrate = static_cast<std::int32_t>(*bitrate);
    }
}

std::optional<double> directoryDuration(const Data::JsonValue* value)
{
    // NaN and infinity are refused explicitly, because NaN would pass both range comparisons. Zero
    // is accepted.
    const auto seconds = Data::jsonNumber(value);
    // A length no episode has is a misread one: the track keeps its default.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0 || *seconds > 2147483647.0) return std::nullopt;
    return *seconds;
}

// Reads nested titles such as that of "language" or "place". A missing member, one that is no
// object and one without a title all give an empty string.
std::string titleOfTypedMember(const Data::JsonValue& record, std::string_view member)
{
    const Data::JsonValue* object = Data::jsonMember(record, member);
    if (!Data::jsonIsObject(object)) return {};
    const auto title = Data::jsonString(Data::jsonMember(*object, "title"));
    return title ? std::string(*title) : std::string();
}

// Puts the higher sample rate first and uses the bitrate only to break a tie: 48000 at 64 comes
// before 44100 at 320. Equal streams compare false both ways, as the sort requires.
bool compareRadioStreams(const Data::Track& a, const Data::Track& b)
{
    if (a.sampleRate != b.sampleRate) return a.sampleRate > b.sampleRate;
    return a.bitrate > b.bitrate;
}

// Allows 1 to 256 letters, digits, dots, underscores and hyphens. Slashes, "?" and "%" are kept
// out because the key becomes part of an address path; "." and ".." are refused since they would
// be read as steps in that path.
bool isDirectoryKeyPart(std::string_view key)
{
    if (key.empty() || key.size() > 256) return false;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return key != "." && key != "..";
}

// Splits at the first slash only. A second slash stays in the latter part, where it is not an
// allowed character, so "1/2/3" fails, as do "1234" and "1234/".
bool isDirectoryStreamKey(std::string_view key)
{
    const std::size_t slash = key.find('/');
    return slash != std::string_view::npos && isDirectoryKeyPart(key.substr(0, slash)) &&
           isDirectoryKeyPart(key.substr(slash + 1));
}

// Reads the second and third parts of a title split by commas. "MP3, 44100 Hz, stereo, 128" sets
// 44100 and 2 channels. A part that does not fit leaves its field alone, so "44.1 kHz" is read as
// 44 and ignored.
void applyStreamTitle(Data::Track& track, const std::string& title)
{
    const std::size_t first = title.find(", ");
    if (first == std::string::npos) return;
    const std::string_view rest = std::string_view(title).substr(first + 2);
    // Rates and channel counts of real streams; anything else is a misread title.
    if (const auto rate = leadingNumber(rest); rate && *rate >= 8000 && *rate <= 768000)
        track.sampleRate = static_cast<std::int32_t>(*rate);
    const std::size_t second = rest.find(", ");
    if (second == std::string_view::npos) return;
    const std::string_view afterSecond = rest.substr(second + 2);
    // The channel part counts only when another comma follows it; a title ending in "stereo"
    // leaves the channels unset.
    const std::size_t end = afterSecond.find(',');
    if (end == std::string_view::npos) return;
    const std::string part(afterSecond.substr(0, end));
    if (part == "mono") {
        track.audioChannels = 1;
    } else if (part == "stereo") {
        track.audioChannels = 2;
    } else {
        char* parsedEnd = nullptr;
        // Reading a fraction lets "5.1" through, which the cast cuts to 5. The range check comes
        // before the cast and also drops NaN and infinity.
        const double channels = std::strtod(part.c_str(), &parsedEnd);
        if (parsedEnd != part.c_str() && channels >= 1.0 && channels < 33.0)
            track.audioChannels = static_cast<std::int32_t>(channels);
    }
}

// A null root gives false, so after a true result callers may use the root without another check.
bool hasDirectoryKind(const Data::JsonValue* root, std::string_view kind)
{
    return root && directoryIdKind(Data::jsonMember(*root, "id")) == std::optional<std::string_view>(kind);
}

// Shared by the record and the play reply, so both build their item alike. Only the title must be
// there; the other members are optional.
Data::Album directoryItem(const Data::JsonValue& record, int kind, std::uint64_t id, std::string_view title)
{
    Data::Album item(kind, id, std::string(title));
    if (const auto description = Data::jsonString(Data::jsonMember(record, "description")))
        item.abstract.assign(*description);
    item.strmLargeImage = chooseDirectoryPicture(record);
    // The date is the moment of reading, so reading the same record again gives a later one.
    if (directoryIsFavorite(record)) item.favoritedDate = secondsSince1970();
    Data::RadioInfo info;
    info.language = titleOfTypedMember(record, "language");
    info.location = titleOfTypedMember(record, "place");
    if (const auto slogan = Data::jsonString(Data::jsonMember(record, "slogan"))) info.slogan.assign(*slogan);
    // The info is written only if one of its three texts is present. m_listFavorite reads the
    // slogan back from it for the tile.
    if (!info.language.empty() || !info.location.empty() || !info.slogan.empty()) Data::RadioInfo::toJson(item, info);
    return item;
}

// Checks kind, id and title before building anything, so a reply about another radio yields no
// record at all.
std::optional<RadioRecord> readRadioRecord(const Data::JsonValue& record, std::uint64_t radioId)
{
    const Data::JsonValue* id = Data::jsonMember(record, "id");
    if (directoryIdKind(id) != std::optional<std::string_view>("radio")) return std::nullopt;
    const std::string radioKey = std::to_string(radioId);
    // "01234" is not radio 1234: the key must be its decimal text exactly.
    if (directoryIdKey(id) != radioKey) return std::nullopt;
    const auto title = Data::jsonString(Data::jsonMember(record, "title"));
    if (!title) return std::nullopt;

    RadioRecord radio;
    radio.item = directoryItem(record, 0, radioId, *title);
    const Data::JsonValue* content = Data::jsonMember(record, "content");
    const Data::JsonValue* entries = content ? Data::jsonMember(*content, "entries") : nullptr;
    // Looks for listings named after this very radio, such as "radio.1234.radios" and
    // "radio.1234.feeds". They only set the flags; their content is fetched by getRadios and
    // getFeeds.
    for (std::size_t i = 0; i < Data::jsonArraySize(entries); ++i) {
        const Data::JsonValue* entryId = Data::jsonMember(Data::jsonArrayElement(*entries, i), "id");
        if (directoryIdKind(entryId) != std::optional<std::string_view>("listing")) continue;
        const auto name = Data::jsonString(&Data::jsonArrayElement(*entryId, 2));
        if (!name) continue;
        if (*name == "radio." + radioKey + ".radios") radio.hasRelatedRadios = true;
        if (*name == "radio." + radioKey + ".feeds") radio.hasPodcasts = true;
    }
    const Data::JsonValue* streams = Data::jsonMember(record, "streams");
    for (std::size_t i = 0; i < Data::jsonArraySize(streams); ++i)
        if (auto track = streamTrack(Data::jsonArrayElement(*streams, i), radioKey)) {
            track->setAlbum(radio.item);
            radio.streams.push_back(std::move(*track));
        }
    // The stable sort keeps the directory's order among streams with equal rates.
    std::stable_sort(radio.streams.begin(), radio.streams.end(), compareRadioStreams);
    return radio;
}

// Reads a redirect whose "content" is the radio record. Without such content, play is returned as
// constructed; every later exit sets its outcome first.
RadioPlay readRadioPlay(const Data::JsonValue* root)
{
    RadioPlay play;
    const Data::JsonValue* content = root ? Data::jsonMember(*root, "content") : nullptr;
    if (!hasDirectoryKind(root, "redirect") || !Data::jsonIsObject(content)) return play;
    const Data::JsonValue* id = Data::jsonMember(*content, "id");
    const auto key = directoryIdKey(id);
    const auto title = Data::jsonString(Data::jsonMember(*content, "title"));
    // A wrong kind, a missing key and a missing title share this one outcome.
    if (directoryIdKind(id) != std::optional<std::string_view>("radio") || !key || !title) {
        play.outcome = RadioPlayOutcome::noTitle;
        return play;
    }
    // Digits only: "-5" is no radio id, not 2^64 - 5.
    const auto radioId = directoryNumericKey(*key);
    if (!radioId) {
        play.outcome = RadioPlayOutcome::noStationId;
        return play;
    }
    const Data::Album item = directoryItem(*content, 0, *radioId, *title);
    const Data::JsonValue* streams = Data::jsonMember(*content, "streams");
    // The first usable stream in the directory's order wins; unlike readRadioRecord, nothing is
    // sorted here.
    for (std::size_t i = 0; i < Data::jsonArraySize(streams); ++i)
        if (auto track = streamTrack(Data::jsonArrayElement(*streams, i), std::to_string(*radioId))) {
            track->setAlbum(item);
            play.track = std::move(*track);
            play.outcome = RadioPlayOutcome::track;
            return play;
        }
    // Reached when the radio itself was readable but no entry gave a track.
    play.outcome = RadioPlayOutcome::noStream;
    return play;
}

}  // namespace Corvelane::Streaming
