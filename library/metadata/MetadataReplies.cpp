// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MetadataReplies.h"

#include "foundation/strings/DateText.h"
#include "foundation/util/Strings.h"
#include "library/metadata/ReplyMembers.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <ctime>
#include <limits>

namespace Corvelane::Online {

namespace {

using namespace ReplyMembers;

// Builds the lookup requests and turns the JSON replies into MusicBrainzMatch candidates. Both
// readers start with parse(), report a wrong outer shape through `problem`, and skip single
// elements that lack a required member. Optional counts go through readCount, which leaves the
// target's value alone when the member is unusable. Dates given as text or as an object both end
// in midnightOf, which shifts them to the std::tm convention: June 1987 becomes year 87 and month
// 5.
std::int64_t midnightOf(int year, int month, int day)
{
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    return Util::epochFromDate(date);
}

// An unsigned count that fits the record's signed 32-bit field.
void readCount(const Value& object, const char* name, std::int32_t& target)
{
    const Value* value = member(object, name);
    // IsUint holds only for whole, non-negative numbers of 32 bits, so -1, 3.5 and "3" leave
    // `target` as it was. 2147483647 is still stored; 2147483648 is not, as the cast could not
    // represent it.
    if (value && value->IsUint() && value->GetUint() <= std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        target = std::int32_t(value->GetUint());
}

// The parsed document, or the reason there is none.
std::string parse(std::string_view body, rapidjson::Document& document)
{
    // The length is checked first, so an oversized body costs no parsing and no memory for a
    // document.
    if (body.size() > MaxMetadataReplyBytes)
        return "reply of " + std::to_string(body.size()) + " bytes is too long";
    Platform::parseJsonText(document, body, Platform::JsonParseMode::validateEncoding);
    if (document.HasParseError())
        return std::string("reply is not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
               " at offset " + std::to_string(document.GetErrorOffset());
    // An empty string means success here, which lets the callers assign it straight to
    // `reply.problem` and test that.
    return {};
}

// The two replies name the artist's id differently, "mbid" in one and "id" in the other, hence
// `idName`. A list that is not an array gives no artists, and an entry without id or name is left
// out; neither rejects the candidate.
std::vector<MusicBrainzArtistCredit> artistsOf(const Value& list, const char* idName)
{
    std::vector<MusicBrainzArtistCredit> artists;
    if (!list.IsArray())
        return artists;
    for (const Value& element : list.GetArray()) {
        const Value* id = stringMember(element, idName);
        const Value* name = stringMember(element, "name");
        if (id && name)
            artists.push_back({text(*id), text(*name)});
    }
    return artists;
}

}  // namespace

std::string recordingLookupUrl(std::string_view baseAddress, std::string_view recordingMbid)
{
    // Encoding keeps the id within one path segment. The base address is joined as it is, so it
    // should not end in a slash.
    return std::string(baseAddress) + "/api/metadata/recording/" + Util::percentEncode(recordingMbid);
}

std::string fingerprintLookupUrl(std::string_view baseAddress) { return std::string(baseAddress) + "/api/acoustid/lookup"; }

std::string fingerprintLookupBody(std::string_view fingerprint, std::int32_t durationMs)
{
    // Integer division drops the fraction: 215999 ms is sent as 215. The fingerprint is encoded
    // because characters such as & or + have a meaning of their own in a form body.
    return "duration=" + std::to_string(durationMs / 1000) + "&fingerprint=" + Util::percentEncode(fingerprint);
}

std::int64_t releaseDateFromText(const std::string& text)
{
    int year = 0, month = 1, day = 1;
    const int read = std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day);
    // sscanf returns the number of fields read, or a negative value for empty text, and both
    // failures fall under 1. "1987" reads one field and gives 1 January, "1987-06" reads two and
    // gives 1 June. %d is decimal, so "08" is 8.
    if (read < 1)
        return 0;
    if (read < 2)
        month = 1;
    if (read < 3)
        day = 1;
    return midnightOf(year, month, day);
}

CandidateReply parseRecordingReply(std::string_view body, const std::string& recordingMbid)
{
    CandidateReply reply;
    // The values read below live inside this document, so it has to outlast every pointer taken
    // from it.
    rapidjson::Document document;
    reply.problem = parse(body, document);
    if (!reply.problem.empty())
        return reply;
    // An empty array passes this test and yields no candidates with no problem, which the caller
    // can tell apart from a malformed reply.
    if (!document.IsArray()) {
        reply.problem = "recording reply is not an array";
        return reply;
    }
    for (const Value& element : document.GetArray()) {
        const Value* title = stringMember(element, "title");
        const Value* albumMbid = stringMember(element, "albumMbid");
        const Value* albumTitle = stringMember(element, "albumTitle");
        const Value* totalTime = member(element, "totalTime");
        // These members are required; counts, date and artists are optional and are read further
        // down.
        if (!title || !albumMbid || !albumTitle || !totalTime || !totalTime->IsNumber())
            continue;
        MusicBrainzMatch match;
        // The id comes from the request, as the elements are not asked to repeat it.
        match.recordingMbid = recordingMbid;
        match.title = text(*title);
        match.albumMbid = text(*albumMbid);
        match.albumTitle = text(*albumTitle);
        match.duration = totalTime->GetDouble();
        readCount(element, "discCount", match.discCount);
        readCount(element, "discNumber", match.discNumber);
        readCount(element, "trackCount", match.trackCount);
        readCount(element, "trackNumber", match.trackNumber);
        if (const Value* date = stringMember(element, "releaseDate"))
            match.releaseDate = releaseDateFromText(text(*date));
        if (const Value* artists = member(element, "artists"))
            match.artists = artistsOf(*artists, "mbid");
        reply.candidates.push_back(std::move(match));
    }
    return reply;
}

CandidateReply parseFingerprintReply(std::string_view body)
{
    CandidateReply reply;
    rapidjson::Document document;
    reply.problem = parse(body, document);
    if (!reply.problem.empty())
        return reply;
    const Value* results = member(document, "results");
    // Only the first result is used. The tests run left to right, so element 0 is touched only
    // once the array is known to have one.
    if (!results || !results->IsArray() || results->Empty() || !(*results)[0].IsObject()) {
        reply.problem = "fingerprint reply has no result";
        return reply;
    }
    const Value* recordings = member((*results)[0], "recordings");
    // Unlike an empty array in the recording reply, an empty list of recordings is reported as a
    // problem.
    if (!recordings || !recordings->IsArray() || recordings->Empty()) {
        reply.problem = "fingerprint reply has no recording";
        return reply;
    }
    for (const Value& recording : recordings->GetArray()) {
        const Value* id = stringMember(recording, "id");
        const Value* duration = member(recording, "duration");
        const Value* title = stringMember(recording, "title");
        if (!id || !duration || !duration->IsNumber() || !title)
            continue;
        // Holds what all releases of this recording share and is copied for each of them. Two
        // recordings with three and one usable releases give four candidates; a recording without
        // a release array gives none.
        MusicBrainzMatch base;
        base.recordingMbid = text(*id);
        base.duration = duration->GetDouble();
        base.title = text(*title);
        if (const Value* artists = member(recording, "artists"))
            base.artists = artistsOf(*artists, "id");
        const Value* releases = member(recording, "releases");
        if (!releases || !releases->IsArray())
            continue;
        for (const Value& release : releases->GetArray()) {
            const Value* releaseId = stringMember(release, "id");
            const Value* releaseTitle = stringMember(release, "title");
            if (!releaseId || !releaseTitle)
                continue;
            MusicBrainzMatch match = base;
            match.albumMbid = text(*releaseId);
            match.albumTitle = text(*releaseTitle);
            readCount(release, "medium_count", match.discCount);
            const Value* mediums = member(release, "mediums");
            // Disc number, track count and track number come from the first medium and its first
            // track. If either is missing, the fields concerned keep their defaults and the
            // release still becomes a candidate.
            if (mediums && mediums->IsArray() && !mediums->Empty() && (*mediums)[0].IsObject()) {
                const Value& medium = (*mediums)[0];
                readCount(medium, "position", match.discNumber);
                readCount(medium, "track_count", match.trackCount);
                const Value* tracks = member(medium, "tracks");
                if (tracks && tracks->IsArray() && !tracks->Empty() && (*tracks)[0].IsObject())
                    readCount((*tracks)[0], "position", match.trackNumber);
            }
            if (const Value* date = member(release, "date"); date && date->IsObject()) {
                const Value* year = member(*date, "year");
                // Without a usable year the date keeps its default, whatever month and day say.
                // The upper limit also keeps the cast to int in range.
                if (year && year->IsUint() && year->GetUint() <= 9999) {
                    // Preset to 1 because readCount leaves them alone when absent: year 1987 with
                    // month 6 and no day gives 1 June 1987, as releaseDateFromText does for
                    // "1987-06".
                    std::int32_t month = 1, day = 1;
                    readCount(*date, "month", month);
                    readCount(*date, "day", day);
                    match.releaseDate = midnightOf(int(year->GetUint()), month, day);
                }
            }
            reply.candidates.push_back(std::move(match));
        }
    }
    return reply;
}

}  // namespace Corvelane::Online
