// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/EmbeddedStrings.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/Languages.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace TestFile_foundation_strings_LocalizedStringTest {

using namespace Corvelane;
using namespace Corvelane::Util;

namespace {

// Checks the texts shown to the user: key lookup, placeholders, count and audio format lines,
// language choice, version, dates and durations. The fixture's home and locale members are built
// before SetUp runs, so the reset of the support folder and the reload of the string tables happen
// with LC_ALL at C.UTF-8, and the tests start out in English. The last test needs no fixture: it
// compares the compiled-in tables with the JSON files directly.
class LocalizedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetApplicationSupportFolderForTesting();
        reloadLocalizedStringsForTesting();
    }
    // TearDown runs before the fixture's members are destroyed, so home and locale still exist
    // during this reload.
    void TearDown() override { reloadLocalizedStringsForTesting(); }
    Testing::TempHome home;
    Testing::ScopedEnv locale{"LC_ALL", std::string("C.UTF-8")};
};

}  // namespace

TEST_F(LocalizedTextTest, KeysGiveTheirTextOrThemselves)
{
    EXPECT_EQ(localizedString("TransportChannelsStereo"), "Stereo");
    EXPECT_EQ(localizedString("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
    // With true the key is looked up in the help table, which has no text for it, so the key
    // itself comes back.
    EXPECT_EQ(localizedString("TransportChannelsStereo", true), "TransportChannelsStereo");
    EXPECT_EQ(localizedString(""), "");
    // A key that is part of a longer text is looked up, and given back, as that part alone.
    const std::string_view longer = "TransportChannelsStereoAndMore";
    // The first 23 characters are exactly "TransportChannelsStereo". A string_view does not end in
    // a zero byte, so a lookup that ignored its length would read on into "AndMore" and miss the
    // key.
    EXPECT_EQ(localizedString(longer.substr(0, 23)), "Stereo");
    EXPECT_EQ(localizedString(longer.substr(0, 20)), "TransportChannelsSte");
}

TEST_F(LocalizedTextTest, PlaceholdersAreFilledWithoutPrintf)
{
    struct Case {
        const char* format;
        std::vector<std::string> values;
        const char* result;
    };
    // Width, precision and flags are parsed but not applied: "%5.2f" with "3.5" gives "3.5", not "
    // 3.50". "%2$@" picks its value by position. In "%n%d" the unknown %n stays as written and
    // uses up no value, so %d still gets the first one. In "50% off", printf would take "% o" as
    // an octal conversion; here it remains plain text.
    const Case cases[] = {
        {"%lld albums", {"12"}, "12 albums"},
        {"%@ and %s", {"a", "b"}, "a and b"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"100%%", {}, "100%"},
        {"%s %s %s", {"x"}, "x  "},  // a placeholder without a value stays empty
        {"%n%d", {"%s"}, "%n%s"},     // %n is no placeholder; a value is never re-read
        {"%5.2f dB", {"3.5"}, "3.5 dB"},
        {"50% off", {}, "50% off"},
        {"ends with %", {}, "ends with %"},
        {"%-08lu", {"7"}, "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillPlaceholders(c.format, c.values), c.result) << c.format;
}

TEST_F(LocalizedTextTest, CountLinesPickTheirKey)
{
    struct Case {
        std::string (*line)(std::int64_t);
        const char* none;
        const char* one;
        const char* many;
    };
    const Case cases[] = {
        {infoLineAlbums, "No albums", "1 album", "12 albums"},
        {infoLineTracks, "No tracks", "1 track", "12 tracks"},
        {infoLineArtists, "No artists", "1 artist", "12 artists"},
        {infoLinePlaylists, "No playlists", "1 playlist", "12 playlists"},
        {infoLineRadios, "No radios", "1 radio", "12 radios"},
        {infoLinePodcasts, "No podcasts", "1 podcast", "12 podcasts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line(0), c.none);
        EXPECT_EQ(c.line(1), c.one);
        EXPECT_EQ(c.line(12), c.many);
    }
    // A negative count takes the plural text, not the one for none.
    EXPECT_EQ(infoLineTracks(-3), "-3 tracks");
}

TEST_F(LocalizedTextTest, AudioFormatLine)
{
    struct Case {
        std::uint32_t bits, rate, channels;
        bool lfe;
        const char* text;
    };
    // One-bit audio is named by its multiple of 44100: 2822400 is 64 times that, hence DSD64, and
    // 11289600 is 256 times, hence DSD256. 2822399 is no such multiple, so it falls back to
    // bits/rate, with 2822.399 rounded to 2822.4. Six channels read "5.1 ch." with an LFE channel
    // and "6 ch." without. A zero in bits, rate or channels gives "No audio device".
    const Case cases[] = {
        {24, 96000, 2, false, "24/96kHz Stereo"},
        {16, 44100, 2, false, "16/44.1kHz Stereo"},
        {24, 88200, 1, false, "24/88.2kHz Mono"},
        {32, 352800, 2, false, "32/352.8kHz Stereo"},
        {1, 2822400, 2, false, "DSD64 Stereo"},
        {1, 11289600, 6, true, "DSD256 5.1 ch."},
        {1, 2822399, 1, false, "1/2822.4kHz Mono"},
        {16, 44100, 6, false, "16/44.1kHz 6 ch."},
        {24, 0, 2, false, "No audio device"},
        {0, 44100, 2, false, "No audio device"},
        {24, 44100, 0, false, "No audio device"},
    };
    for (const auto& c : cases) EXPECT_EQ(audioFormatText(c.bits, c.rate, c.channels, c.lfe), c.text) << c.text;
}

TEST_F(LocalizedTextTest, LanguageChoiceAndTableLanguage)
{
    const auto list = uiLanguageList();
    // An ASSERT, since the lines below index up to 6.
    ASSERT_EQ(list.size(), 7u);
    // The empty code stands for following the system, and setting it further down undoes the
    // choice of "fr".
    EXPECT_EQ(list[0], std::make_pair(std::string(), std::string("System language")));
    EXPECT_EQ(list[2].first, "fr");
    EXPECT_EQ(list[6].first, "zh-Hans");

    EXPECT_EQ(preferredUiLanguage(), "");
    EXPECT_EQ(stringTableLanguage(), "en");
    setPreferredUiLanguage("fr");
    EXPECT_EQ(preferredUiLanguage(), "fr");
    EXPECT_EQ(stringTableLanguage(), "fr");
    setPreferredUiLanguage("");
    EXPECT_EQ(preferredUiLanguage(), "");
    UserDefaults::setStringList("AppleLanguages", {"de", "en"});
    EXPECT_EQ(preferredUiLanguage(), "");  // the system's list, not a choice
    UserDefaults::setStringList("AppleLanguages", {"../../etc"});
    EXPECT_EQ(stringTableLanguage(), "en") << "a code is never a path";
    // With the stored list gone, LC_ALL is left to decide the language in the loop below.
    UserDefaults::removeValue("AppleLanguages");

    // The territory, the encoding and the "@" modifier are dropped, so "ja_JP@calendar=japanese"
    // gives "ja"; zh_CN becomes "zh-Hans", and C and POSIX fall back to English.
    const std::pair<const char*, const char*> environments[] = {
        {"de_DE.UTF-8", "de"}, {"zh_CN.UTF-8", "zh-Hans"}, {"C", "en"}, {"POSIX", "en"}, {"ja_JP@calendar=japanese", "ja"}};
    for (const auto& [value, language] : environments) {
        Testing::ScopedEnv env("LC_ALL", std::string(value));
        // No reload comes between the passes, so the language has to be worked out from the
        // environment at each call.
        EXPECT_EQ(stringTableLanguage(), language) << value;
    }
}

TEST_F(LocalizedTextTest, VersionAndConfigurationFile)
{
    const std::string version = appVersionText();
    // Stops the test on a short text, because back() needs at least one character.
    ASSERT_GE(version.size(), 5u);
    EXPECT_NE(version.find(" ("), std::string::npos);
    EXPECT_EQ(version.back(), ')');
    EXPECT_EQ(iniFilePath(), home.dataHome() + "/Corvelane/corvelane-forge.ini");
}

TEST_F(LocalizedTextTest, DatesAndDurations)
{
    struct DateCase {
        int year, month, day;
        std::int64_t epoch;
    };
    // As in std::tm, years count from 1900 and months from 0. {100, 1, 29} is the leap day of
    // 2000, and {69, 11, 31} lies one day before the epoch, hence -86400. Month 12 runs over into
    // January 1971, 365 days of 86400 seconds after the epoch.
    const DateCase dates[] = {
        {70, 0, 1, 0}, {100, 1, 29, 951782400}, {69, 11, 31, -86400}, {124, 0, 1, 1704067200}, {70, 12, 1, 31536000},
    };
    for (const auto& d : dates) {
        std::tm tm{};
        tm.tm_year = d.year;
        tm.tm_mon = d.month;
        tm.tm_mday = d.day;
        tm.tm_hour = 13;  // time fields are ignored
        EXPECT_EQ(epochFromDate(tm), d.epoch) << d.year << "-" << d.month << "-" << d.day;
        // The same midnight as the system's date command computes it.
        std::string peer;
        // The date command takes no month 13, so the overflow is carried by hand: year 70 with
        // month 12 becomes 1900 + 70 + 1 and month 1, "1971-1-1".
        const std::string day = std::to_string(1900 + d.year + d.month / 12) + "-" + std::to_string(d.month % 12 + 1) + "-" +
                                std::to_string(d.day);
        // An ASSERT, because std::stoll throws on text without a number, which a failed command
        // could leave behind.
        ASSERT_EQ(Testing::runCommand("date -u -d '" + day + "' +%s", &peer), 0);
        EXPECT_EQ(std::stoll(peer), d.epoch) << day;
    }

    // Noon UTC on 15 June 2024 is 15 June in every time zone.
    const std::int64_t midJune = 1718452800;
    // With true as last argument the number picks the form: 0 gives nothing, 2 the year, 3 the
    // whole date. With false, 0 gives the whole date too.
    EXPECT_EQ(formatDate(midJune, 0, true), "");
    EXPECT_EQ(formatDate(midJune, 2, true), "2024");
    EXPECT_EQ(formatDate(midJune, 3, true), "6/15/24");
    EXPECT_EQ(formatDate(midJune, 0, false), "6/15/24");
    // rfind from position 0 tests how the text begins and leaves the part after the date
    // unchecked.
    EXPECT_EQ(formatDateTime(midJune).rfind("Jun 15, 2024", 0), 0u) << formatDateTime(midJune);

    // The largest unit is shown with the next smaller one if that is not zero; the rest is cut
    // off. 3725 is 1 hour, 2 minutes and 5 seconds, and loses the seconds. 86460 is 1 day, 0 hours
    // and 1 minute: the hours are zero and the minute is not moved up, so "1 day" remains.
    const std::pair<std::int64_t, const char*> durations[] = {
        {3725, "1 hr, 2 min"}, {59, "59 sec"}, {0, "0 sec"}, {90061, "1 day, 1 hr"}, {3605, "1 hr"}, {86460, "1 day"},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

// The compiled-in English tables are generated from the JSON files by the build: every text as
// written there (quotes, line breaks, non-ASCII letters), each key once with the first file's text.
TEST(EmbeddedEnglishStrings, HoldTheTablesOfTheResourceFilesAsWritten)
{
    namespace fs = std::filesystem;
    for (const bool help : {false, true}) {
        SCOPED_TRACE(help ? "help table" : "default table");
        // The iterator below does not go into subfolders, so the default pass leaves out the files
        // in help.
        const fs::path folder = fs::path(Testing::sourceDir()) / "resources/strings/en" / (help ? "help" : "");
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        // A directory is listed in no fixed order. Since emplace keeps the first text for a key,
        // sorting settles which file wins.
        std::sort(files.begin(), files.end());
        std::map<std::string, std::string> written;
        for (const auto& file : files) {
            rapidjson::Document doc;
            doc.Parse(Testing::readFile(file.string()).c_str());
            ASSERT_TRUE(doc.IsObject()) << file;
            for (const auto& member : doc.GetObject())
                if (member.value.IsString())
                    written.emplace(std::string(member.name.GetString(), member.name.GetStringLength()),
                                    std::string(member.value.GetString(), member.value.GetStringLength()));
        }
        std::map<std::string, std::string> embedded;
        // emplace reports false for a key already there, so a key embedded twice fails here
        // instead of vanishing in the map.
        for (const auto& s : embeddedEnglishStrings(help)) EXPECT_TRUE(embedded.emplace(s.key, s.text).second) << s.key;
        // Without this check, two empty maps would compare equal and the test would pass having
        // compared nothing.
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(embedded, written);
    }
}

}  // namespace TestFile_foundation_strings_LocalizedStringTest
