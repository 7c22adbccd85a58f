// SPDX-License-Identifier: GPL-3.0-or-later
// The small scanners of the stream input: addresses in playlists and manifests resolved as a
// browser does and kept only for http and https, and ISO 8601 dates and durations.

#include <gtest/gtest.h>

#include "audio/stream/IsoTime.h"
#include "audio/stream/UrlResolution.h"

namespace TestFile_audio_stream_StreamTextTest {

using namespace Corvelane::Audio;

// Feeds tables of text to the URL and ISO 8601 helpers and compares each answer with a value
// worked out by hand. The URL tests pass strings in and compare the string returned, both for
// following a reference and for writing an address to a log. The time tests use a bool result plus
// a double filled through a reference, and look at the double only when parsing succeeds. Each row
// is independent, and a failure prints the row's input text.
TEST(UrlResolution, ReferencesResolveAsInTheStandardAndOnlyWebAddressesRemain)
{
    // The query on the base is there to be dropped: no resolved address below carries token=x, and
    // "?q=1" replaces it while keeping list.m3u8.
    const std::string base = "http://host:8080/a/b/list.m3u8?token=x";
    struct Case {
        const char* reference;
        const char* resolved;
    };
    // Dot segments are worked off against the directory /a/b/. In "./../../../x.ts" the first two
    // ".." reach the root and the third has nothing left to remove, giving /x.ts. The scheme comes
    // out in lower case, while the host keeps its capitals.
    const std::vector<Case> cases = {
        {"seg1.ts", "http://host:8080/a/b/seg1.ts"},
        {"httpfoo.ts", "http://host:8080/a/b/httpfoo.ts"},  // a name, not a scheme
        {"dir//x.ts", "http://host:8080/a/b/dir//x.ts"},
        {"../c/seg.ts", "http://host:8080/a/c/seg.ts"},
        {"./../../../x.ts", "http://host:8080/x.ts"},
        {"/root.ts", "http://host:8080/root.ts"},
        {"//cdn.example/s.ts", "http://cdn.example/s.ts"},
        {"?q=1", "http://host:8080/a/b/list.m3u8?q=1"},
        {"seg.ts?token=y#frag", "http://host:8080/a/b/seg.ts?token=y#frag"},
        {"HTTPS://Other/x/./y.ts", "https://Other/x/y.ts"},
        {"file:///etc/passwd", ""},
        {"ftp://host/x.ts", ""},
        {"data:audio/aac;base64,AAAA", ""},
        {"javascript:alert(1)", ""},
        {"http:relative.ts", ""},  // a scheme without a host leads nowhere
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveWebReference(base, c.reference), c.resolved) << c.reference;
    EXPECT_EQ(resolveWebReference("file:///music/list.m3u8", "seg.ts"), "");
    EXPECT_EQ(resolveWebReference("not a url", "seg.ts"), "");
}

TEST(UrlResolution, LoggedAddressesKeepNoTokensAndNoLineBreaks)
{
    EXPECT_EQ(loggedAddress("http://user:pw@h:81/a%20b/list.m3u8?token=secret#x"), "http://h:81/a b/list.m3u8");
    // Escapes are decoded before line breaks are replaced, so %0A and %0D each end as "?" and the
    // entry stays on one line.
    EXPECT_EQ(loggedAddress("http://h/evil%0A2024 [error] forged%0D.m3u8"), "http://h/evil?2024 [error] forged?.m3u8");
}

TEST(IsoTime, DatesWithZonesAndFractions)
{
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    };
    // The zone offset is subtracted to reach UTC: 13:00:05.5 at +01:00 and 07:30:05.5 at -0430 are
    // both 12:00:05.5Z. A time without a zone counts as UTC, and seconds may be left out, but a
    // date alone is refused.
    const std::vector<Case> cases = {
        {"1970-01-01T00:00:00Z", true, 0},
        {"2024-03-01T12:00:05.5Z", true, 1709294405.5},
        {"2024-03-01T13:00:05.5+01:00", true, 1709294405.5},
        {"2024-03-01T07:30:05.5-0430", true, 1709294405.5},
        {"2024-03-01T12:00", true, 1709294400},
        {"2024-03-01T12:00:05", true, 1709294405},
        {"2024-03-01", false, 0},
        {"2024-13-01T12:00:00Z", false, 0},
        {"2024-03-01T12:00:00Y", false, 0},
        {"2024-03-01T12:00:00+99:00", false, 0},
        {"garbage", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a parser that reports success without writing the result fails the
        // comparison.
        double seconds = -1;
        EXPECT_EQ(parseIsoDateTime(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(IsoTime, DurationsOfDaysHoursMinutesAndSeconds)
{
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    };
    // Units add up, so PT1H2M3.5S is 3600 + 120 + 3.5 = 3723.5. M means minutes only after the T;
    // before it, it means months and is refused, even as 0M.
    const std::vector<Case> cases = {
        {"PT20.0S", true, 20},
        {"PT1H2M3.5S", true, 3723.5},
        {"P1DT2H", true, 93600},
        {"P0Y0M0DT0H0M2S", false, 0},  // years and months have no fixed length
        {"P0DT0H0M2S", true, 2},
        {"PT1.5M", true, 90},
        {"PT0S", true, 0},
        {"P1M", false, 0},
        {"PT", false, 0},
        {"P", false, 0},
        {"-PT5S", false, 0},
        {"PT5S3M", false, 0},
        {"PT5", false, 0},
        {"T5S", false, 0},
    };
    for (const auto& c : cases) {
        double seconds = -1;
        EXPECT_EQ(parseIsoDuration(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
        }
    }
}

}  // namespace TestFile_audio_stream_StreamTextTest
