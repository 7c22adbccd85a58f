// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastEnvelope.h"
#include "renderers/cast/CastMessages.h"

#include "renderers/cast/ReceiverPins.h"

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/CastStubReceiver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace Corvelane::Chromecast {
namespace TestFile_renderers_cast_CastMessagesTest {
namespace {

// Payloads are compared as exact text, so a change in member order, spacing or number form fails
// here even when the JSON means the same. The request id comes last in each of them.
TEST(CastPayloads, MemberOrderAndNumberForms)
{
    // Fields not set here keep their defaults, which show up in the expected LOAD text: autoplay
    // is true, currentTime is 0.0, and the images member is left out because there is no image
    // URL.
    MediaLoadRequest gapless;
    gapless.title = "Corvelane gapless playback";
    gapless.contentId = "http://10.0.0.2:49152/corvelane/castAudio_3_ab.wav";
    gapless.contentType = "audio/wav";
    gapless.streamType = StreamType::live;
    // Copied before the changes below, so both LOAD cases share title, content id and content type
    // and differ only in the fields set here.
    MediaLoadRequest withImage = gapless;
    withImage.imageUrl = "http://x/cover.jpg";
    withImage.streamType = StreamType::buffered;
    withImage.currentTime = 12.0;
    withImage.autoplay = false;

    struct Case {
        const char* name;
        std::string payload;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"CONNECT", plainPayload("CONNECT", 731), R"({"type":"CONNECT","requestId":731})"},
        {"LAUNCH", launchPayload("CC1AD845", 2), R"({"type":"LAUNCH","appId":"CC1AD845","requestId":2})"},
        {"receiver STOP", stopApplicationPayload("s-1", 3), R"({"type":"STOP","sessionId":"s-1","requestId":3})"},
        {"volume level", setVolumeLevelPayload(0.25, 4), R"({"type":"SET_VOLUME","volume":{"level":0.25},"requestId":4})"},
        {"volume zero keeps a fraction", setVolumeLevelPayload(0.0, 4),
         R"({"type":"SET_VOLUME","volume":{"level":0.0},"requestId":4})"},
        {"mute", setMutedPayload(true, 5), R"({"type":"SET_VOLUME","volume":{"muted":true},"requestId":5})"},
        {"LOAD of the gapless stream", loadPayload(gapless, "s-1", 6),
         R"({"type":"LOAD","sessionId":"s-1","autoplay":true,"activeTrackIds":[],"repeatMode":"REPEAT_OFF",)"
         R"("currentTime":0.0,"media":{"contentId":"http://10.0.0.2:49152/corvelane/castAudio_3_ab.wav",)"
         R"("contentType":"audio/wav","streamType":"LIVE","metadata":{"type":0,"metadataType":0,)"
         R"("title":"Corvelane gapless playback"}},"requestId":6})"},
        {"LOAD with an image, buffered", loadPayload(withImage, "s-1", 7),
         R"({"type":"LOAD","sessionId":"s-1","autoplay":false,"activeTrackIds":[],"repeatMode":"REPEAT_OFF",)"
         R"("currentTime":12.0,"media":{"contentId":"http://10.0.0.2:49152/corvelane/castAudio_3_ab.wav",)"
         R"("contentType":"audio/wav","streamType":"BUFFERED","metadata":{"type":0,"metadataType":0,)"
         R"("title":"Corvelane gapless playback","images":[{"url":"http://x/cover.jpg"}]}},"requestId":7})"},
        {"PAUSE", mediaSessionPayload("PAUSE", 9, 8), R"({"type":"PAUSE","mediaSessionId":9,"requestId":8})"},
        {"SEEK", seekPayload("s-1", 61.5, 9, 10),
         R"({"type":"SEEK","sessionId":"s-1","currentTime":61.5,"mediaSessionId":9,"requestId":10})"},
        {"media GET_STATUS", mediaGetStatusPayload("s-1", 11), R"({"type":"GET_STATUS","sessionId":"s-1","requestId":11})"},
        {"a quote in a title is escaped", [] {
             // Only the title is set, so this case also pins what an otherwise default request
             // writes: empty content id and type, and a BUFFERED stream. The empty session id is
             // still written as a member.
             MediaLoadRequest r;
             r.title = "a\"b";
             return loadPayload(r, "", 1);
         }(),
         R"({"type":"LOAD","sessionId":"","autoplay":true,"activeTrackIds":[],"repeatMode":"REPEAT_OFF",)"
         R"("currentTime":0.0,"media":{"contentId":"","contentType":"","streamType":"BUFFERED",)"
         R"("metadata":{"type":0,"metadataType":0,"title":"a\"b"}},"requestId":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.payload, c.expected) << c.name;
}

// The parsed document is destroyed on return, so the status handed back must not point into it.
MediaStatus mediaOf(const char* json)
{
    rapidjson::Document d;
    d.Parse(json);
    return readMediaStatus(d);
}

// A missing or wrongly typed member falls back to its default instead of failing the read: session
// 0, rate 1, idle, time 0.0 and no content.
TEST(CastStatusReaders, MediaStatusTypesAndDefaults)
{
    struct Case {
        const char* json;
        std::int64_t session;
        std::int32_t rate;
        PlayerState state;
        double time;
        const char* content;
    };
    // The session id "5" given as text is not converted and reads as 0, and a rate of 1.5 reads as
    // 1. A whole number is fine for the time, so 12 gives 12.0. The state ignores case, as
    // "Paused" shows, but not extra characters: "playing " with its trailing space ends up idle. A
    // root that is an array gives all the defaults.
    const std::vector<Case> cases = {
        {R"({"mediaSessionId":5,"playbackRate":2,"playerState":"PLAYING","currentTime":12,"media":{"contentId":"u"}})",
         5, 2, PlayerState::playing, 12.0, "u"},
        {R"({"playbackRate":1.5,"mediaSessionId":"5","playerState":"Paused"})", 0, 1, PlayerState::paused, 0.0, ""},
        {R"({"playerState":"BUFFERING","currentTime":3.25})", 0, 1, PlayerState::buffering, 3.25, ""},
        {R"({"playerState":"IDLE"})", 0, 1, PlayerState::idle, 0.0, ""},
        {R"({"playerState":"playing "})", 0, 1, PlayerState::idle, 0.0, ""},
        {R"({"playerState":7,"media":"x"})", 0, 1, PlayerState::idle, 0.0, ""},
        {R"([1,2])", 0, 1, PlayerState::idle, 0.0, ""},
    };
    for (const auto& c : cases) {
        const MediaStatus s = mediaOf(c.json);
        EXPECT_EQ(s.mediaSessionId, c.session) << c.json;
        EXPECT_EQ(s.playbackRate, c.rate) << c.json;
        EXPECT_EQ(s.playerState, c.state) << c.json;
        EXPECT_DOUBLE_EQ(s.currentTime, c.time) << c.json;
        EXPECT_EQ(s.contentId, c.content) << c.json;
    }
}

TEST(CastStatusReaders, ReceiverStatusAndMultizoneDevices)
{
    rapidjson::Document d;
    // Mixes good and bad entries on purpose: a mute flag given as text, a namespace whose name is
    // a number, a bare 7 among the namespaces and a bare 3 among the applications.
    d.Parse(R"({"volume":{"muted":"true","level":0.3},"applications":[
        {"appId":"CC1AD845","sessionId":"s","transportId":"t","isIdleScreen":false,
         "namespaces":[{"name":5},{"name":"urn:x-cast:com.google.cast.media"},7]}, 3]})");
    const ReceiverStatus s = readReceiverStatus(d);
    EXPECT_DOUBLE_EQ(s.volume.level, 0.3);
    // The JSON gives no step, so this is the default.
    EXPECT_DOUBLE_EQ(s.volume.stepInterval, 0.02);
    EXPECT_FALSE(s.muted) << "the text true is not true";
    // The bare 3 is not dropped but becomes an empty application, so positions in the list still
    // match the JSON. Bad namespace entries, in contrast, are skipped.
    ASSERT_EQ(s.applications.size(), 2u);
    EXPECT_EQ(s.applications[0].transportId, "t");
    EXPECT_EQ(s.applications[0].namespaces, std::vector<std::string>{"urn:x-cast:com.google.cast.media"});
    EXPECT_EQ(s.applications[1], ReceiverApplication{});

    rapidjson::Document noVolume;
    noVolume.Parse("{}");
    const ReceiverStatus defaults = readReceiverStatus(noVolume);
    // Without a volume object the level defaults to full, not to zero.
    EXPECT_DOUBLE_EQ(defaults.volume.level, 1.0);
    EXPECT_DOUBLE_EQ(defaults.volume.stepInterval, 0.02);

    rapidjson::Document device;
    // The capabilities number is a bit mask: 2085 is 2048 + 32 + 4 + 1, so bits 11, 5, 2 and 0 are
    // set, while bit 12 (4096) is not.
    device.Parse(R"({"deviceId":"d","name":"n","capabilities":2085,"volume":{"level":0.5,"muted":true}})");
    const MultizoneDevice m = readMultizoneDevice(device);
    EXPECT_TRUE(m.capability2 && m.capability0 && m.capability5 && m.capability11);
    EXPECT_FALSE(m.capability12);
    EXPECT_TRUE(m.muted);
    rapidjson::Document negative;
    // As a signed integer -1 has every bit set, yet the reader must not report capability 0 from
    // it. The volume is missing here as well, and that does not make the read throw.
    negative.Parse(R"({"deviceId":"d","name":"n","capabilities":-1})");
    EXPECT_FALSE(readMultizoneDevice(negative).capability0);
    rapidjson::Document nameless;
    nameless.Parse(R"({"deviceId":"d"})");
    // Unlike the lenient defaults elsewhere, a device without a name is an error, so callers must
    // be ready for the exception.
    EXPECT_THROW(readMultizoneDevice(nameless), std::runtime_error);
}

// The id is returned only for a JSON integer that fits. Text and fractions are not converted,
// 18446744073709551615 is too large for a signed 64-bit value, and input that does not parse gives
// no id instead of throwing.
TEST(CastPayloads, RequestIdMustBeAnInteger)
{
    EXPECT_EQ(requestIdOf(R"({"requestId":42})"), 42);
    EXPECT_FALSE(requestIdOf(R"({"requestId":"42"})"));
    EXPECT_FALSE(requestIdOf(R"({"requestId":4.5})"));
    EXPECT_FALSE(requestIdOf(R"({"requestId":18446744073709551615})"));
    EXPECT_FALSE(requestIdOf("not json"));
}

TEST(CastEnvelopeForm, ChallengeEnvelopeAndAuthReplies)
{
    // The length is passed explicitly because the second byte is zero; without it the string would
    // end after the first byte.
    EXPECT_EQ(authChallengeBytes(), std::string("\x0A\x00", 2));

    // The envelope our schema writes is the one written by hand from the wire format.
    CastEnvelope e{"sender-x", "receiver-0", "urn:x-cast:com.google.cast.tp.connection", false, "{}"};
    // The stub takes the namespace first, whereas CastEnvelope lists source and destination before
    // it. Its result starts with the four-byte frame header, which substr(4) removes because
    // serializeEnvelope writes the envelope alone.
    const std::string framed = Testing::CastStubReceiver::frame(e.namespaceText, e.sourceId, e.destinationId, e.payload);
    EXPECT_EQ(serializeEnvelope(e), framed.substr(4));
    const auto back = parseEnvelope(framed.substr(4));
    // Stops the test here if parsing failed, since the lines below dereference the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->destinationId, "receiver-0");
    EXPECT_EQ(back->payload, "{}");
    EXPECT_FALSE(parseEnvelope("")) << "an empty frame lacks the required fields";

    struct Case {
        std::string bytes;
        AuthReply::Kind kind;
        std::int32_t error;
    };
    // The third case begins with the same bytes as the plain response and then adds an error, and
    // the error wins. Empty input is told apart from input that cannot be parsed: the first is
    // neither, the second unreadable. Explicit lengths keep the zero bytes in the strings.
    const std::vector<Case> cases = {
        {std::string("\x12\x00", 2), AuthReply::Kind::response, 0},
        {std::string("\x1A\x02\x08\x01", 4), AuthReply::Kind::error, 1},
        {std::string("\x12\x00\x1A\x02\x08\x02", 6), AuthReply::Kind::error, 2},
        {std::string(), AuthReply::Kind::neither, 0},
        {std::string("\x12\x05\x01", 3), AuthReply::Kind::unreadable, 0},
    };
    for (const auto& c : cases) {
        const AuthReply r = parseAuthReply(c.bytes);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.errorType, c.error);
    }
}

TEST(CastReceiverPins, KeptInTheSettingsAndNeverReplacedSilently)
{
    // Created before the defaults are registered and any pins are read, and kept alive until the
    // end of the test.
    Testing::TempHome home;
    Util::registerUserDefaults();
    auto pins = ReceiverPins::fromSettings();
    pins->remember("living-room", "key-one");
    // A second key for the same receiver leaves the first in place and raises no error, so a
    // caller learns of the mismatch only by comparing with pinned().
    pins->remember("living-room", "key-two");
    EXPECT_EQ(pins->pinned("living-room"), "key-one") << "a pin is only replaced by forgetting it";
    // Loads the pins anew, which shows that remember() wrote to the settings and not just to the
    // object above.
    auto again = ReceiverPins::fromSettings();
    EXPECT_EQ(again->pinned("living-room"), "key-one");
    again->forget("living-room");
    // Loaded once more after forget(), so the removal is checked in the settings as well.
    EXPECT_FALSE(ReceiverPins::fromSettings()->pinned("living-room"));
}

}  // namespace
}  // namespace TestFile_renderers_cast_CastMessagesTest
}  // namespace Corvelane::Chromecast
