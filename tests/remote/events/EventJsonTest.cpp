// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/events/EventJson.h"
#include "remote/events/RemoteEvents.h"

#include <gtest/gtest.h>

#include <limits>

namespace TestFile_remote_events_EventJsonTest {

using namespace Corvelane::Remote;

// Pins the exact text that the JSON writer and the event functions produce, byte for byte,
// including member order and line breaks. The first tests feed the writer broken UTF-8, control
// characters and non-finite numbers; the later ones call the event functions with plain values and
// compare whole strings. The tests share no state, so each can run alone, and a change to one
// member's place or spelling fails here.
TEST(EventJson, WritesValidUtf8AndNullForNonFiniteReals)
{
    struct Case {
        const char* name;
        std::string input;
        std::string written;
    };
    // Broken UTF-8 is replaced byte by byte, not once per sequence: E2 82 lacks its third byte and
    // gives two replacement characters (EF BF BD each), while the surrogate ED A0 80 gives three.
    // The literals are split after \x7F and \xA9 because a hex escape takes every hex digit that
    // follows, so the next "c" or "d" would become part of it.
    const std::vector<Case> cases = {
        {"plain", "abc", "\"abc\""},
        {"escapes", "q\"b\\n\nt\t\x01", "\"q\\\"b\\\\n\\nt\\t\\u0001\""},
        {"two-byte kept", "\xC3\xA9", "\"\xC3\xA9\""},
        {"cut mid-character", "a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"stray continuation", "\x80x", "\"\xEF\xBF\xBDx\""},
        {"overlong", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"four-byte kept", "\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},
        {"plain runs between the others", "ab\x7F" "c\xC3\xA9" "de\"f\x80g\n", "\"ab\x7F" "c\xC3\xA9" "de\\\"f\xEF\xBF\xBDg\\n\""},
    };
    for (const auto& c : cases) EXPECT_EQ(EventJson().string(c.input).text(), c.written) << c.name;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A whole number keeps a fraction, so 50 is written 50.0, but 1e300 already has an exponent
    // and gets none. JSON has no NaN or infinity, hence null.
    EXPECT_EQ(EventJson().beginArray().real(50).real(0.1).real(-12).real(nan).real(inf).real(-inf).real(1e300).endArray().text(),
              "[50.0,0.1,-12.0,null,null,null,1e+300]");
}

// Plain text is taken eight bytes at a time: a byte to escape or replace must be found at
// any offset within a word, next to a word boundary and at the end of the text.
TEST(EventJson, FindsEveryByteToEscapeWhereverItFallsInALongText)
{
    // The NUL entry is built by count, since a plain literal would end at the NUL and give an
    // empty string.
    const std::vector<std::pair<std::string, std::string>> specials = {
        {"\"", "\\\""},         {"\\", "\\\\"},     {"\n", "\\n"},
        {std::string(1, '\0'), "\\u0000"}, {"\x1F", "\\u001f"}, {"\xC3\xA9", "\xC3\xA9"},
        {"\xFF", "\xEF\xBF\xBD"},  {"\x7F", "\x7F"},    {" ", " "},
    };
    const std::string plain = "The quick brown fox jumps over the lazy dog";
    for (const auto& [special, escaped] : specials) {
        // Offsets 0 to 15 cover every position in the first two words of eight bytes, and 16 to 20
        // run on into the third.
        for (std::size_t at = 0; at <= 20; ++at) {
            const std::string input = plain.substr(0, at) + special + plain.substr(at);
            const std::string expected = "\"" + plain.substr(0, at) + escaped + plain.substr(at) + "\"";
            EXPECT_EQ(EventJson().string(input).text(), expected) << "byte " << int(static_cast<unsigned char>(special[0]))
                                                                   << " at " << at;
        }
        // The plain text has 43 bytes, five words and three bytes over, so here the special byte
        // falls in the remainder after the last full word.
        EXPECT_EQ(EventJson().string(plain + special).text(), "\"" + plain + escaped + "\"");
    }
}

TEST(EventJson, CutsOnCharacterBoundariesAndEscapesLogText)
{
    // The two-byte character takes bytes 3 and 4. A limit of 3 would split it, so the cut falls
    // back to 2 bytes; a limit of 4 keeps it whole.
    EXPECT_EQ(cutUtf8("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(cutUtf8("ab\xC3\xA9", 4), "ab\xC3\xA9");
    // A line break or escape byte comes out as visible text, so one logged value stays on one
    // line. Text over the limit is cut to 256 characters and then gets three dots, 259 in all.
    EXPECT_EQ(logSafe("line\nforged\x1b[31m"), "line\\x0aforged\\x1b[31m");
    EXPECT_EQ(logSafe(std::string(300, 'a')), std::string(256, 'a') + "...");
}

TEST(RemoteEvents, SettingsPagesAreNamedAsTheEventNamesThem)
{
    for (unsigned page = 0; page < 5; ++page) {
        const std::string event = settingsReloadEvent(page, std::nullopt, "");
        // Without an item the page name is the last member. For an ending of :"local"} the start
        // skips the colon and the opening quote, and the length, 9 characters less 4, leaves the
        // five letters without the closing quote and brace.
        const std::string name = event.substr(event.rfind(':') + 2, event.size() - event.rfind(':') - 4);
        EXPECT_EQ(settingsPageIndex(name), page) << event;
    }
    for (const char* other : {"", "Audio", "audio/loading", "settings"}) EXPECT_FALSE(settingsPageIndex(other)) << other;
}

TEST(RemoteEvents, TextsAreExact)
{
    // The \n after the type in the R events is part of the text. Allowed actions are bits: 1 | 32
    // lists stop and seek, and 0 an empty array. The last volume argument, even minus infinity,
    // does not show in the text, and the largest 64-bit length is written digit for digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {startupPhaseEvent(2), "A{\"startupPhase\":\"starting\"}"},
        {startupPhaseEvent(1), "A{\"startupPhase\":\"initializing\"}"},
        {signalAuditEvent(true, 50), "M{\"type\":\"signalAudit\",\"computing\":true,\"percent\":50.0}"},
        {viewReloadEvent(7), "R{\"type\":\"view\",\n\"id\":7}"},
        {settingsReloadEvent(0, 5u, ""), "R{\"type\":\"settings\",\n\"page\":\"audio/dacVolume\"}"},
        {settingsReloadEvent(1, std::nullopt, "fingerprintingProgress"),
         "R{\"type\":\"settings\",\n\"page\":\"local\",\n\"item\":\"fingerprintingProgress\"}"},
        {settingsReloadEvent(1, std::nullopt, "a\"b"), "R{\"type\":\"settings\",\n\"page\":\"local\",\n\"item\":\"a\\\"b\"}"},
        {playStatusEvent(3, false, 7, 0), "S{\"playStatus\":\"stopped\",\"shuffle\":false,\"loopMode\":\"none\",\"allowedActions\":[]}"},
        {playStatusEvent(2, false, 2, 1 | 32), "S{\"playStatus\":\"paused\",\"shuffle\":false,\"loopMode\":\"one\",\"allowedActions\":[\"stop\",\"seek\"]}"},
        {volumeEvent(true, true, 0.2, 0, -3), "V{\"hasVolumeControl\":true,\"userSetValue\":0.2,\"value\":0.0,\"mute\":true}"},
        {volumeEvent(true, false, 0.5, 0.5, -std::numeric_limits<double>::infinity()),
         "V{\"hasVolumeControl\":true,\"userSetValue\":0.5,\"value\":0.5,\"mute\":false}"},
        {loadStatusEvent({1, 2, true}, {0, 0, false}, std::numeric_limits<std::uint64_t>::max()),
         "L{\"event\":\"loadStatus\",\"buffers\":[{\"start\":1,\"end\":2,\"loadComplete\":true},{\"start\":0,\"end\":0,"
         "\"loadComplete\":false}],\"songTotalLength\":18446744073709551615}"},
        {overlayMessageEvent(""), "L{\"event\":\"overlayMessage\",\"text\":\"\"}"},
        {stackViewTypeEvent(1), "F{\"type\":\"track\",\"stackViewType\":\"tracksFavorites\"}"},
        {backgroundTaskEvent("Sync", 0.25), "M{\"type\":\"backgroundTask\",\"name\":\"Sync\",\"percent\":0.25}"},
        {popupButtonsEvent({"A", "B"}), "U{\"event\":\"setButtons\",\"buttons\":[\"A\",\"B\"]}"},
    };
    for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

TEST(RemoteEvents, PopupShowAndReplayForms)
{
    PopupSnapshot html;
    html.kind = 7;
    html.title = "T";
    html.html = "<html><body>a &lt;b&gt;</body></html>";
    html.buttons = {"OK"};
    // The "x" does not appear, because this popup was not marked as one that can be disabled.
    EXPECT_EQ(popupShowEvent(html, "x"),
              "U{\"event\":\"show\",\"popupType\":\"htmlAlert\",\"title\":\"T\",\"text\":\"\",\"htmltext\":\"<html><body>a "
              "&lt;b&gt;</body></html>\",\"buttons\":[\"OK\"]}");
    EXPECT_EQ(popupReplayEvent(html),
              "U{\"event\":\"show\",\"popupType\":\"htmlAlert\",\"htmltext\":\"<html><body>a &lt;b&gt;</body></html>\","
              "\"title\":\"T\",\"buttons\":[\"OK\"]}");
    PopupSnapshot progress;
    progress.kind = 5;
    progress.title = "Copy";
    progress.text = "Copying";
    progress.progressTotal = 10;
    progress.progressCurrent = 3;
    progress.progressText = "3 of 10";
    progress.canBeDisabled = true;
    // The show form carries the text for disabling but no progress; the replay form below does the
    // opposite and also orders its members differently.
    EXPECT_EQ(popupShowEvent(progress, "Never again"),
              "U{\"event\":\"show\",\"popupType\":\"progressOperation\",\"title\":\"Copy\",\"text\":\"Copying\","
              "\"buttons\":[],\"canBeDisabledText\":\"Never again\"}");
    EXPECT_EQ(popupReplayEvent(progress),
              "U{\"event\":\"show\",\"popupType\":\"progressOperation\",\"text\":\"Copying\",\"title\":\"Copy\","
              "\"buttons\":[],\"progressCurrent\":3,\"progressTotal\":10,\"progressText\":\"3 of 10\"}");
}

}  // namespace TestFile_remote_events_EventJsonTest
