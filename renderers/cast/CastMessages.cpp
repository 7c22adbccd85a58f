// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastMessages.h"

#include "foundation/log/Log.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace Corvelane::Chromecast {

namespace {

using CastJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// A text member up to its first NUL, as the receivers' texts are read.
std::string castTextOf(const rapidjson::Value& value)
{
    // The value must already be known to be a string; the callers test IsString first.
    const char* text = value.GetString();
    const std::size_t length = value.GetStringLength();
    const void* nul = std::memchr(text, '\0', length);
    return std::string(text, nul ? static_cast<const char*>(nul) - text : length);
}

// Answers null for a value that is not an object, so callers may pass array entries of any type.
// The pointer leads into the document and must not outlive it.
const rapidjson::Value* castMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject()) return nullptr;
    // The first occurrence of a name counts.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (it->name.IsString() && std::strcmp(it->name.GetString(), name) == 0 &&
            it->name.GetStringLength() == std::strlen(name))
            return &it->value;
    return nullptr;
}

// Leaves `out` as it was when the member is missing or not text, so a field keeps its default.
void castReadText(const rapidjson::Value& object, const char* name, std::string& out)
{
    if (const auto* v = castMember(object, name); v && v->IsString()) out = castTextOf(*v);
}

// Only a JSON true counts; a missing member, the number 1 or the text "true" all give false.
bool castTrue(const rapidjson::Value& object, const char* name)
{
    const auto* v = castMember(object, name);
    return v && v->IsTrue();
}

// Builds the object shared by the requests: the type, then whatever `members` writes, then the
// request id. The callback must write whole key and value pairs and close each object or array it
// opens, or the request id would land inside it. With no extra members, GET_STATUS and id 7 give
// {"type":"GET_STATUS","requestId":7}.
template <typename Members>
std::string castPayload(const std::string& type, std::int64_t requestId, Members&& members)
{
    rapidjson::StringBuffer buffer;
    CastJsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.String(type.data(), static_cast<rapidjson::SizeType>(type.size()));
    members(writer);
    writer.Key("requestId");
    writer.Int64(requestId);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

void castString(CastJsonWriter& writer, const std::string& text)
{
    // The explicit length keeps text after an embedded NUL, which the writer escapes like quotes
    // and control characters.
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

bool castParse(const std::string& payload, rapidjson::Document& document)
{
    Platform::parseJsonText(document, payload);
    // Valid JSON whose root is an array, a number or a text is refused too, so callers can look up
    // members at once.
    return !document.HasParseError() && document.IsObject();
}

}  // namespace

std::string plainPayload(const std::string& type, std::int64_t requestId)
{
    return castPayload(type, requestId, [](CastJsonWriter&) {});
}

std::string launchPayload(const std::string& appId, std::int64_t requestId)
{
    return castPayload("LAUNCH", requestId, [&](CastJsonWriter& w) {
        w.Key("appId");
        castString(w, appId);
    });
}

std::string stopApplicationPayload(const std::string& sessionId, std::int64_t requestId)
{
    return castPayload("STOP", requestId, [&](CastJsonWriter& w) {
        w.Key("sessionId");
        castString(w, sessionId);
    });
}

// The level goes out as given, without clamping; keeping it in range is up to the caller.
std::string setVolumeLevelPayload(double level, std::int64_t requestId)
{
    return castPayload("SET_VOLUME", requestId, [&](CastJsonWriter& w) {
        w.Key("volume");
        w.StartObject();
        w.Key("level");
        w.Double(level);
        w.EndObject();
    });
}

// Shares its type with the level request, but the volume object names only the flag, so muting
// says nothing about the level.
std::string setMutedPayload(bool muted, std::int64_t requestId)
{
    return castPayload("SET_VOLUME", requestId, [&](CastJsonWriter& w) {
        w.Key("volume");
        w.StartObject();
        w.Key("muted");
        w.Bool(muted);
        w.EndObject();
    });
}

std::string loadPayload(const MediaLoadRequest& request, const std::string& sessionId, std::int64_t requestId)
{
    return castPayload("LOAD", requestId, [&](CastJsonWriter& w) {
        w.Key("sessionId");
        castString(w, sessionId);
        w.Key("autoplay");
        w.Bool(request.autoplay);
        // Sent as an empty list: no track is selected.
        w.Key("activeTrackIds");
        w.StartArray();
        w.EndArray();
        w.Key("repeatMode");
        w.String("REPEAT_OFF");
        w.Key("currentTime");
        w.Double(request.currentTime);
        w.Key("media");
        w.StartObject();
        w.Key("contentId");
        castString(w, request.contentId);
        w.Key("contentType");
        castString(w, request.contentType);
        w.Key("streamType");
        // Every stream type other than live is announced as BUFFERED.
        w.String(request.streamType == StreamType::live ? "LIVE" : "BUFFERED");
        w.Key("metadata");
        w.StartObject();
        w.Key("type");
        w.Int(0);
        w.Key("metadataType");
        w.Int(0);
        w.Key("title");
        castString(w, request.title);
        // Without an image address the whole list is left out, rather than sent with an empty url.
        if (!request.imageUrl.empty()) {
            w.Key("images");
            w.StartArray();
            w.StartObject();
            w.Key("url");
            castString(w, request.imageUrl);
            w.EndObject();
            w.EndArray();
        }
        // Closes the metadata, then the media object; castPayload closes the outermost one after
        // adding the request id.
        w.EndObject();
        w.EndObject();
    });
}

// Serves the requests that need nothing but a media session. That id is a number, unlike the text
// sessionId the other payloads carry.
std::string mediaSessionPayload(const std::string& type, std::int64_t mediaSessionId, std::int64_t requestId)
{
    return castPayload(type, requestId, [&](CastJsonWriter& w) {
        w.Key("mediaSessionId");
        w.Int64(mediaSessionId);
    });
}

std::string seekPayload(const std::string& sessionId, double seconds, std::int64_t mediaSessionId,
                        std::int64_t requestId)
{
    // Names both sessions: the text id passed as sessionId and the numeric media session whose
    // position is to change.
    return castPayload("SEEK", requestId, [&](CastJsonWriter& w) {
        w.Key("sessionId");
        castString(w, sessionId);
        w.Key("currentTime");
        w.Double(seconds);
        w.Key("mediaSessionId");
        w.Int64(mediaSessionId);
    });
}

std::string mediaGetStatusPayload(const std::string& sessionId, std::int64_t requestId)
{
    return castPayload("GET_STATUS", requestId, [&](CastJsonWriter& w) {
        w.Key("sessionId");
        castString(w, sessionId);
    });
}

// Each member is optional: one that is missing or of the wrong type leaves the default in the
// result, so a partial status never fails. A caller cannot tell a default from a value the
// receiver sent.
ReceiverStatus readReceiverStatus(const rapidjson::Value& status)
{
    ReceiverStatus result;
    if (const auto* volume = castMember(status, "volume"); volume && volume->IsObject()) {
        if (const auto* v = castMember(*volume, "level"); v && v->IsNumber()) result.volume.level = v->GetDouble();
        if (const auto* v = castMember(*volume, "stepInterval"); v && v->IsNumber())
            result.volume.stepInterval = v->GetDouble();
        result.muted = castTrue(*volume, "muted");
    }
    if (const auto* apps = castMember(status, "applications"); apps && apps->IsArray()) {
        // An entry that is not an object still adds an application with default fields, so the
        // result has as many applications as the array has entries.
        for (const auto& entry : apps->GetArray()) {
            ReceiverApplication app;
            castReadText(entry, "appId", app.appId);
            castReadText(entry, "displayName", app.displayName);
            castReadText(entry, "sessionId", app.sessionId);
            castReadText(entry, "statusText", app.statusText);
            castReadText(entry, "transportId", app.transportId);
            // castTrue would turn a missing member into false; this test leaves the struct's own
            // default in place instead.
            if (const auto* idle = castMember(entry, "isIdleScreen"); idle && idle->IsBool())
                app.isIdleScreen = idle->GetBool();
            if (const auto* spaces = castMember(entry, "namespaces"); spaces && spaces->IsArray())
                for (const auto& space : spaces->GetArray())
                    if (const auto* name = castMember(space, "name"); name && name->IsString())
                        app.namespaces.push_back(castTextOf(*name));
            result.applications.push_back(std::move(app));
        }
    }
    return result;
}

MediaStatus readMediaStatus(const rapidjson::Value& entry)
{
    MediaStatus result;
    // Integers only: a number written with a fraction, even 3.0, is held as a double and ignored.
    // The same goes for the playback rate below, where 1.5 leaves the default.
    if (const auto* v = castMember(entry, "mediaSessionId"); v && v->IsInt64()) result.mediaSessionId = v->GetInt64();
    if (const auto* v = castMember(entry, "playbackRate"); v && v->IsInt()) result.playbackRate = v->GetInt();
    if (const auto* v = castMember(entry, "playerState"); v && v->IsString()) {
        std::string state = castTextOf(*v);
        // Makes the comparison independent of case, so "PLAYING" matches. The unsigned char
        // parameter matters because tolower is undefined for negative values, which bytes above
        // 127 can be where char is signed.
        std::transform(state.begin(), state.end(), state.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A state text not named here, say "LOADING", becomes idle; with no state text at all the
        // struct's default stays.
        result.playerState = state == "buffering" ? PlayerState::buffering
                             : state == "playing" ? PlayerState::playing
                             : state == "paused"  ? PlayerState::paused
                                                  : PlayerState::idle;
    }
    if (const auto* v = castMember(entry, "currentTime"); v && v->IsNumber()) result.currentTime = v->GetDouble();
    if (const auto* media = castMember(entry, "media"); media && media->IsObject())
        castReadText(*media, "contentId", result.contentId);
    return result;
}

// Unlike the other readers it throws when the id or the name is missing or not text, so a caller
// must be ready to catch; the remaining members are optional.
MultizoneDevice readMultizoneDevice(const rapidjson::Value& device)
{
    const auto* id = castMember(device, "deviceId");
    const auto* name = castMember(device, "name");
    if (!id || !id->IsString() || !name || !name->IsString()) {
        logMessage("Chromecast: multizone device without a text deviceId and name", Util::LogError);
        throw std::runtime_error("Chromecast: erroneous multizone device json received");
    }
    MultizoneDevice result;
    result.deviceId = castTextOf(*id);
    result.name = castTextOf(*name);
    if (const auto* volume = castMember(device, "volume"); volume && volume->IsObject()) {
        if (const auto* v = castMember(*volume, "level"); v && v->IsNumber()) result.level = v->GetDouble();
        result.muted = castTrue(*volume, "muted");
    }
    // A negative or fractional number is not taken as a bit set, and the flags then keep their
    // defaults.
    if (const auto* caps = castMember(device, "capabilities"); caps && caps->IsUint64()) {
        const std::uint64_t bits = caps->GetUint64();
        // The shift binds tighter than the mask, so each line isolates one bit. For 4101, which is
        // 4096 + 4 + 1, the flags 12, 2 and 0 are set while 5 and 11 are clear.
        result.capability2 = bits >> 2 & 1;
        result.capability0 = bits & 1;
        result.capability5 = bits >> 5 & 1;
        result.capability11 = bits >> 11 & 1;
        result.capability12 = bits >> 12 & 1;
    }
    return result;
}

// Gives none for an empty list as well as for an unusable payload; mediaStatusesOf is the one that
// tells the two apart.
std::optional<MediaStatus> firstMediaStatus(const std::string& payload)
{
    rapidjson::Document document;
    if (!castParse(payload, document)) return std::nullopt;
    const auto* status = castMember(document, "status");
    if (!status || !status->IsArray() || status->Empty()) return std::nullopt;
    // The result owns its texts, so it stays valid after the local document is destroyed on
    // return.
    return readMediaStatus((*status)[0]);
}

std::optional<std::vector<MediaStatus>> mediaStatusesOf(const std::string& payload)
{
    rapidjson::Document document;
    if (!castParse(payload, document)) return std::nullopt;
    const auto* status = castMember(document, "status");
    // An empty array passes and yields an empty list, meaning no media session; none is kept for a
    // payload without a usable status.
    if (!status || !status->IsArray()) return std::nullopt;
    std::vector<MediaStatus> sessions;
    for (const auto& entry : status->GetArray()) sessions.push_back(readMediaStatus(entry));
    return sessions;
}

std::optional<ReceiverStatus> receiverStatusOf(const std::string& payload)
{
    rapidjson::Document document;
    if (!castParse(payload, document)) return std::nullopt;
    const auto* status = castMember(document, "status");
    // Here the status is a single object, whereas the media replies above carry an array under the
    // same name.
    if (!status || !status->IsObject()) return std::nullopt;
    return readReceiverStatus(*status);
}

std::optional<std::int64_t> requestIdOf(const std::string& payload)
{
    rapidjson::Document document;
    if (!castParse(payload, document)) return std::nullopt;
    const auto* id = castMember(document, "requestId");
    // Zero and negative ids are returned like any other; none means that no integer id was there.
    // An id sent as text, such as "7", counts as absent.
    if (!id || !id->IsInt64()) return std::nullopt;
    return id->GetInt64();
}

}  // namespace Corvelane::Chromecast
