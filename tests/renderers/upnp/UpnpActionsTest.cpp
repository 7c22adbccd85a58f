// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpAvTransport.h"
#include "renderers/upnp/UpnpServices.h"
#include "tests/renderers/upnp/FakeUpnpStack.h"

#include <gtest/gtest.h>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpActionsTest {
namespace {

using Args = std::vector<std::pair<std::string, std::string>>;

// The result is an optional, so a time of zero and a refused text stay apart: NOT_IMPLEMENTED
// reads as 0, while a time too large for the result gives no value at all.
TEST(UpnpActions, RelTimeTexts)
{
    // A fraction is either decimal or a quotient. In 0:03:25.1/4 the quarter second adds 250 to
    // 205000, .1234 is cut to 123 ms, and a zero divisor drops the fraction but keeps the whole
    // seconds. The hour limit is tested from both sides: 2562047788015 hours are
    // 9223372036854000000 ms, just below the signed 64-bit maximum, and one hour more passes it.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0:03:25", 205000},        {"0:03:25.5", 205500},     {"0:03:25.500", 205500},
        {"0:03:25.1/4", 205250},    {"1:00:00.1234", 3600123}, {"NOT_IMPLEMENTED", 0},
        {"1:05", 3605000},          // a single colon takes its first number as hours
        {"0:00:01.25", 1250},       {"10:00:00", 36000000},    {"0:00:02.3/0", 2000},
        // Times past 64 bits of milliseconds are refused, not wrapped round.
        {"0:9223372036854775807:00", std::nullopt},
        {"9223372036854775807:00:00", std::nullopt},
        {"0:00:9223372036854775807", std::nullopt},
        {"2562047788016:00:00", std::nullopt},
        {"2562047788015:00:00", std::int64_t(2562047788015) * 3600000},
        {"0:00:00.9223372036854775807/2", std::nullopt},
        {"-9223372036854775807:00:00", std::nullopt},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(upnpRelTimeMs(text), ms) << text;
}

// Hours are written without padding, minutes and seconds with two digits and milliseconds with
// three. 3723456 splits into 3600000 + 2 * 60000 + 3 * 1000 + 456, which gives 1:02:03.456.
TEST(UpnpActions, SeekTargetTexts)
{
    // The last case is 2^33 seconds: 2386092 whole hours leave 3392 seconds, which are 56 minutes
    // and 32 seconds.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {3723456, "1:02:03.456"}, {0, "0:00:00.000"}, {360000000, "100:00:00.000"},
        // Beyond 32 bits of milliseconds the hours keep counting instead of wrapping.
        {8589934592000ull, "2386092:56:32.000"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(upnpSeekTarget(ms), text) << ms;
}

TEST(UpnpActions, TransportStatesAndMute)
{
    // State names are matched without regard to case.
    EXPECT_EQ(upnpTransportStateOf("paused_playback"), 3);
    // The blanks XML lets a value carry around it are no part of it.
    EXPECT_EQ(upnpTransportStateOf("PLAYING "), 1);
    // Only blanks at the ends are dropped. One inside the word stays, so the text matches no state
    // and gets 7, a code apart from the 6 of NO_MEDIA_PRESENT.
    EXPECT_EQ(upnpTransportStateOf("PLAY ING"), 7);
    EXPECT_EQ(upnpTransportStateOf("NO_MEDIA_PRESENT"), 6);
    // Answers and events read mute by one rule.
    const std::vector<std::pair<std::string, bool>> mute = {{"1", true}, {"true", true}, {"TRUE", true}, {"0", false},
                                                             {"false", false}, {"10", false}, {"", false}};
    // The whole text has to match: "10" is off although it begins with 1 and is a number other
    // than zero, and an empty value is off too.
    for (const auto& [text, on] : mute)
        EXPECT_EQ(upnpMuteValue(text), on) << text;
}

// Pairs the code the stack answers with, either a UPnP fault (positive) or a library error
// (negative), with the status the caller gets. Status 3 gathers the invalid action and bad
// response codes, 1 is another fault, and 2 means that the renderer could not be reached or did
// not answer.
struct NextUriCase {
    const char* name;
    int code;
    UpnpActionStatus status;
};

TEST(UpnpActions, SetNextAddressOutcomes)
{
    const std::vector<NextUriCase> cases = {
        {"accepted", 0, 0},          {"invalid action fault", 401, 3}, {"library invalid action", -115, 3},
        {"bad response", -113, 3},   {"other fault", 701, 1},          {"refused port", -204, 2},
        {"silent renderer", -207, 2},
    };
    for (const auto& c : cases) {
        // A new stack for each case keeps the record to one action, which the size check below
        // relies on.
        auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        UpnpAvTransport avt(stack);
        avt.controlUrl = "http://127.0.0.2:1/ctl";
        // Success needs an answer document besides the code 0, so the accepted case carries an
        // empty root element.
        stack->answer("SetNextAVTransportURI", {{c.code, c.code == 0 ? "<r/>" : ""}});
        EXPECT_EQ(avt.setNextAVTransportURI("http://a/b", "<DIDL-Lite/>"), c.status) << c.name;
        const auto sent = stack->actionsNamed("SetNextAVTransportURI");
        // A fatal check, because the next line indexes the first record. The arguments are then
        // compared as an ordered list, so a swapped pair fails as well as a wrong value.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].arguments, (Args{{"InstanceID", "0"}, {"NextURI", "http://a/b"}, {"NextURIMetaData", "<DIDL-Lite/>"}}));
    }
}

// UPnP expects arguments in the order the service declares them, so whole ordered lists are
// compared. The five calls are recorded in call order, and the indices below depend on it.
TEST(UpnpActions, ArgumentOrderOfTheVolumeAndTransportActions)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    RenderingControlService rc;
    rc.controlUrl = "http://127.0.0.2:1/rc";
    // The volume is cut to a whole percent, not rounded: 0.999 becomes 99. The true flag appends
    // the sender argument after the standard ones; the setVolumeDb call passes false and goes
    // without it.
    EXPECT_EQ(rc.setVolume(*stack, 0.999, true), 0);
    EXPECT_EQ(rc.setVolumeDb(*stack, -60.0, false), 0);
    EXPECT_EQ(rc.setMute(*stack, true), 0);
    UpnpAvTransport avt(stack);
    avt.controlUrl = "http://127.0.0.2:1/avt";
    EXPECT_EQ(avt.play(), 0);
    EXPECT_EQ(avt.setAVTransportURI("http://x/y", "m"), 0);
    const auto sent = stack->actionsCopy();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].arguments,
              (Args{{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", "99"}, {"X_CHP_SenderID", "Corvelane"}}));
    // Decibels are sent in steps of 1/256 dB, so -60 * 256 gives -15360.
    EXPECT_EQ(sent[1].arguments, (Args{{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", "-15360"}}));
    EXPECT_EQ(sent[2].arguments, (Args{{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "1"}}));
    EXPECT_EQ(sent[3].arguments, (Args{{"InstanceID", "0"}, {"Speed", "1"}}));
    EXPECT_EQ(sent[4].arguments, (Args{{"InstanceID", "0"}, {"CurrentURI", "http://x/y"}, {"CurrentURIMetaData", "m"}}));
    EXPECT_EQ(sent[0].serviceType, kRenderingControlType);
    EXPECT_EQ(sent[4].serviceType, kAvTransportType);
}

// A renderer waking from standby takes seconds to answer what starts or changes playback:
// those actions wait the long deadline, every other one (the position polls first) the short.
TEST(UpnpActions, ActionsThatStartOrChangePlaybackWaitLonger)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    UpnpAvTransport avt(stack);
    avt.controlUrl = "http://127.0.0.2:1/avt";
    RenderingControlService rc;
    rc.controlUrl = "http://127.0.0.2:1/rc";
    // The results are ignored from here on, as only the deadline noted under each action's name
    // matters.
    avt.setAVTransportURI("http://x/y", "m");
    avt.setNextAVTransportURI("http://x/z", "m");
    avt.play();
    avt.pause();
    avt.stop();
    avt.getPositionInfo();
    avt.getTransportInfo();
    avt.getMediaInfo();
    avt.setPlayMode("NORMAL");
    rc.getVolume(*stack);
    rc.setVolume(*stack, 0.5, false);
    const std::vector<std::pair<std::string, std::chrono::milliseconds>> expected = {
        {"SetAVTransportURI", Platform::kUpnpPlaybackActionDeadline},
        {"SetNextAVTransportURI", Platform::kUpnpPlaybackActionDeadline},
        {"Play", Platform::kUpnpPlaybackActionDeadline},
        {"Pause", Platform::kUpnpPlaybackActionDeadline},
        {"Stop", Platform::kUpnpPlaybackActionDeadline},
        {"GetPositionInfo", Platform::kUpnpActionDeadline},
        {"GetTransportInfo", Platform::kUpnpActionDeadline},
        {"GetMediaInfo", Platform::kUpnpActionDeadline},
        {"SetPlayMode", Platform::kUpnpActionDeadline},
        {"GetVolume", Platform::kUpnpActionDeadline},
        {"SetVolume", Platform::kUpnpActionDeadline},
    };
    // The deadlines are read straight from the stack instead of through a copying call such as
    // actionsCopy, so its mutex is held while they are compared.
    std::lock_guard lock(stack->mutex);
    for (const auto& [action, deadline] : expected) {
        // Checked first because at() throws for a missing key, which would hide the name of the
        // action that was not sent.
        ASSERT_TRUE(stack->deadlines.count(action)) << action;
        EXPECT_EQ(stack->deadlines.at(action).count(), deadline.count()) << action;
    }
    // The table above uses the same constants as the code and would follow any change to them, so
    // their values are checked here: at least ten seconds for the long one, exactly three for the
    // short.
    EXPECT_GE(Platform::kUpnpPlaybackActionDeadline.count(), 10000);
    EXPECT_EQ(Platform::kUpnpActionDeadline.count(), 3000);
}

TEST(UpnpActions, NoControlAddressSendsNothing)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    UpnpAvTransport avt(stack);
    RenderingControlService rc;
    // Without a control address a call fails with 1 before it reaches the stack, for plain actions
    // and for questions that return a value alike.
    EXPECT_EQ(avt.play(), 1);
    EXPECT_EQ(avt.getTransportInfo().first, 1);
    EXPECT_EQ(rc.getVolume(*stack).first, 1);
    EXPECT_TRUE(stack->actionsCopy().empty());
}

TEST(UpnpActions, ReadsAnswersAndTheirAbsentValues)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    RenderingControlService rc;
    rc.controlUrl = "http://127.0.0.2:1/rc";
    // Scripted answers are used up in order. The first gives 75 percent as 0.75; the second lacks
    // the element, which still counts as success, with the volume at 0.
    stack->answer("GetVolume", {{0, "<r><CurrentVolume>75</CurrentVolume></r>"}, {0, "<r/>"}});
    EXPECT_DOUBLE_EQ(rc.getVolume(*stack).second, 0.75);
    const auto absent = rc.getVolume(*stack);
    EXPECT_EQ(absent.first, 0);
    EXPECT_DOUBLE_EQ(absent.second, 0.0);
    stack->answer("GetMute", {{0, "<r><CurrentMute>true</CurrentMute></r>"}});
    EXPECT_TRUE(rc.getMute(*stack).second);
    // A 0 without an answer document is a failure.
    stack->answer("GetVolumeDB", {{0, ""}});
    EXPECT_EQ(rc.getVolumeDb(*stack).first, 1);
    UpnpAvTransport avt(stack);
    avt.controlUrl = "http://127.0.0.2:1/avt";
    // The second answer has a readable time but an empty track address, and that alone makes the
    // position call fail with 1.
    stack->answer("GetPositionInfo", {{0, "<r><TrackURI>http://a/audio_f_3_x.wav</TrackURI><RelTime>0:00:02.5</RelTime></r>"},
                                      {0, "<r><TrackURI></TrackURI><RelTime>0:00:02</RelTime></r>"}});
    const auto [ok, position] = avt.getPositionInfo();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(position.relTimeMs, 2500);
    EXPECT_EQ(avt.getPositionInfo().first, 1);
    // An unreadable track count becomes 0 without failing the call. NOT_IMPLEMENTED is passed on
    // as the next address, so callers have to recognise it themselves.
    stack->answer("GetMediaInfo", {{0, "<r><NrTracks>x</NrTracks><NextURI>NOT_IMPLEMENTED</NextURI></r>"}});
    const auto [mediaOk, media] = avt.getMediaInfo();
    EXPECT_EQ(mediaOk, 0);
    EXPECT_EQ(media.nrTracks, 0);
    EXPECT_EQ(media.nextUri, "NOT_IMPLEMENTED");
}

// Wraps an event the way it travels, as escaped text inside a property set. Escaping each
// character once means parsing the outer document gives the inner text back exactly, malformed or
// not.
std::string lastChangeEvent(const std::string& prefix, const std::string& inner)
{
    std::string escaped;
    for (char c : inner) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    // The prefix arrives with its colon, which the namespace declaration has to leave off: "e:"
    // declares xmlns:e.
    return "<" + prefix + "propertyset xmlns:" + (prefix.empty() ? "e" : prefix.substr(0, prefix.size() - 1)) +
           "=\"urn:schemas-upnp-org:event-1-0\"><" + prefix + "property><LastChange>" + escaped + "</LastChange></" + prefix +
           "property></" + prefix + "propertyset>";
}

// The state stands before the nested elements, so a report missing at great depth shows that the
// whole event was dropped, not just the part past the limit.
std::string deepEvent(int depth)
{
    std::string s = "<Event><InstanceID val=\"0\"><TransportState val=\"PLAYING\"/>";
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s + "</InstanceID></Event>";
}

// The numbers in reported are UpnpAvTransportChange values: 0 for the track address, 2 for the
// transport state. Their order counts: the first case names the state before the address, yet the
// address is reported first.
struct LastChangeCase {
    const char* name;
    std::string prefix;
    std::string inner;
    std::vector<std::pair<int, std::string>> reported;
};

TEST(UpnpActions, LastChangeEvents)
{
    // Put unescaped into an attribute, this text breaks the event through its quotes, angle
    // brackets and bare ampersand. The case using it carries two such blocks ahead of the state,
    // so both must be repaired for PLAYING to come through.
    const std::string didl = "<DIDL-Lite xmlns=\"urn:x\"><item id=\"1\"><dc:title>A & B</dc:title></item></DIDL-Lite>";
    const std::vector<LastChangeCase> cases = {
        {"plain", "e:", "<Event><InstanceID val=\"0\"><TransportState val=\"PLAYING\"/><AVTransportURI val=\"http://a/audio_f_1_t.wav\"/></InstanceID></Event>",
         {{0, "http://a/audio_f_1_t.wav"}, {2, "PLAYING"}}},
        {"another prefix", "s:", "<Event><InstanceID val=\"0\"><TransportState val=\"STOPPED\"/></InstanceID></Event>", {{2, "STOPPED"}}},
        {"other instance", "e:", "<Event><InstanceID val=\"1\"><TransportState val=\"PLAYING\"/></InstanceID></Event>", {}},
        {"next address is not the address", "e:", "<Event><InstanceID val=\"0\"><NextAVTransportURI val=\"x\"/></InstanceID></Event>", {}},
        {"badly escaped metadata repaired", "e:",
         "<Event><InstanceID val=\"0\"><AVTransportURIMetaData val=\"" + didl + "\"/><NextAVTransportURIMetaData val=\"" + didl +
             "\"/><TransportState val=\"PLAYING\"/></InstanceID></Event>",
         {{2, "PLAYING"}}},
        {"a megabyte is not parsed", "e:",
         "<Event><InstanceID val=\"0\"><TransportState val=\"PLAYING\"/>" + std::string(1 << 20, ' ') + "</InstanceID></Event>", {}},
        {"deep nesting within the parser's depth", "e:", deepEvent(200), {{2, "PLAYING"}}},
        // Refused whole, never a crash: libxml2 stops at its nesting depth.
        {"deep nesting past the parser's depth is skipped", "e:", deepEvent(5000), {}},
        // Malformed texts the old parser kept part of; each is skipped and leaks nothing.
        {"an unclosed attribute list", "e:", "<Event xmlns=\"a-1-0/AVT/\"><InstanceID val=\"0\"</InstanceID></Event>?", {}},
        {"mismatched end tags", "e:", "<Event><InstanceID val=\"0\"><TransportState val=\"PLAYING\"/></Instance></Event>", {}},
        {"an instance id with a prefix", "e:",
         "<Event xmlns:a=\"urn:a\"><a:InstanceID val=\"0\"><a:TransportState val=\"PAUSED_PLAYBACK\"/></a:InstanceID></Event>",
         {{2, "PAUSED_PLAYBACK"}}},
    };
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    for (const auto& c : cases) {
        // A new transport for each case, so that nothing remembered from an earlier event can
        // affect what is reported.
        UpnpAvTransport avt(stack);
        std::vector<std::pair<int, std::string>> seen;
        avt.onChange = [&](UpnpAvTransportChange kind, const std::string& value) { seen.emplace_back(static_cast<int>(kind), value); };
        const auto document = Platform::IxmlDocument::parse(lastChangeEvent(c.prefix, c.inner));
        // The outer document is valid even where the inner event is broken, so an empty report
        // comes from how the inner text was handled.
        ASSERT_TRUE(document.valid()) << c.name;
        avt.handleLastChange(document);
        EXPECT_EQ(seen, c.reported) << c.name;
    }
}

TEST(UpnpActions, RepairEscapesEveryMetadataBlock)
{
    const std::string text = "<Event><InstanceID val=\"0\"><AVTransportURIMetaData val=\"<DIDL-Lite x=\"1\">a&b</DIDL-Lite>\"/></InstanceID></Event>";
    const std::string repaired = upnpRepairLastChange(text);
    EXPECT_NE(repaired, text);
    EXPECT_TRUE(Platform::IxmlDocument::parse(repaired).valid()) << repaired;
    // Text with nothing to repair comes back unchanged.
    EXPECT_EQ(upnpRepairLastChange("short"), "short");
}

TEST(UpnpActions, SubscriptionIdsKeep43Characters)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    UpnpAvTransport avt(stack);
    // A longer id is cut, not refused. The usual form, "uuid:" and a 36-character UUID, has 41
    // characters and fits whole.
    avt.setSubscriptionId(std::string(60, 'x'));
    EXPECT_EQ(avt.subscriptionId().size(), 43u);
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpActionsTest
}  // namespace Corvelane::Renderers
