// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window in the real program, under an X server, in the light and the dark theme:
// on every tab each named control is drawn by the interface's own control (the program's debug
// log names the class), no stock push button, tool button, check box, combo box or tab bar stands
// where a drawn one belongs, no stock frame where a settings box belongs (its help button shows
// only while the pointer is over its header band), and a screen reader on the accessibility bus
// finds the drawn check boxes and switches under their names as check boxes (the appearance's
// choices of one of two as radio buttons) with the state the page shows (a pop-up goes by its current choice there, as the toolkit names combo boxes on this
// system) and the tab row as page tabs. A picture of every tab in both themes is kept for people.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <regex>
#include <optional>
#include <set>
#include <string>

namespace TestFile_app_ControlsProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

// The session's summary: the last line that is a JSON object (the X server may say goodbye
// after it), the session's first line too where it printed nothing before. Empty when none.
std::string summaryLine(const std::string& output)
{
    const std::string printed = "\n" + output;
    const std::size_t start = printed.rfind("\n{\"problems\"");
    if (start == std::string::npos) return {};
    return printed.substr(start + 1, printed.find('\n', start + 1) - start - 1);
}

TEST(ControlsProgram, EverySettingsTabShowsTheInterfacesOwnControlsToTheEyeAndToAScreenReader)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v gdbus") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or gdbus missing";
    TempHome home;
    WindowSession session(home);
    // Qt's bridge joins the accessibility bus only while a screen reader is said to be wanted.
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    Util::UserDefaults::setInteger("DarkMode", 0);
    ASSERT_EQ(session.run("controls_session.py", {(session.shots / "controls-settings").string()}), 0)
        << session.output;
    const std::string last = summaryLine(session.output);
    ASSERT_FALSE(last.empty()) << session.output;
    rapidjson::Document summary;
    summary.Parse(last.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output;

    // Where a settings Part puts a control, the class that draws it.
    const std::map<std::string, std::string> expected = {
        {"loadingOpenButton", "SettingsOpenButton"},    {"showHdAnalyzerButton", "PushButton"},
        {"polarityGlobalButton", "ArtworkButton"},      {"upsamplingTypeButton", "SettingsPopUpButton"},
        {"audioBufferSlider", "SettingsSlider"},        {"processingSignalTriangle", "ArtworkView"},
        {"addFolderButton", "PushButton"},              {"syncAtStartButton", "CheckButton"},
        {"localMetadataHelpButton", "HelpButton"},      {"sortOrderButton", "SettingsPopupButton"},
        {"databasePathButton", "PushButton"},           {"localDatabaseBackupButton", "PushButton"},
        {"lastfmButton", "PushButton"},                 {"lastfmLogo", "QLabel"},
        {"languageButton", "SettingsPopupButton"},      {"showCoversButton", "CheckButton"},
        {"darkThemeSwatch", "ThemeSelectImage"},        {"largeFontRing", "LargeFontSelectButton"},
        {"startupViewButton", "SettingsPopupButton"},   {"resetWarningsButton", "PushButton"},
        {"debugInfoButton", "PushButton"},              {"updatesFrequencyButton", "SettingsPopupButton"},
        {"creditsButton", "CreditsButton"},
        {"activeDeviceButton", "CustPopupButton"},      {"audioLockedButton", "ArtworkButton"},
        {"settingsTabBar", "SegmentedControl"},         {"volumeStepsDecreaseButton", "ArtworkButton"},
        {"volumeStepsIncreaseButton", "ArtworkButton"}, {"computerBox", "SettingsBox"},
        {"audioDeviceBox", "SettingsBox"},              {"computerHelpButton", "HelpButton"},
        {"audioDeviceHelpButton", "HelpButton"},       {"processingPathCategory", "AudioCategoryLabel"},
    };
    const std::set<std::string> stock = {"QPushButton", "QCheckBox", "QComboBox", "QSlider",
                                         "QTabBar",     "QToolButton", "QFrame"};
    // The appearance's choices of one of two, texts and pictures, read as radio buttons.
    const std::set<std::string> choices = {"darkThemeSwatch", "lightThemeSwatch", "darkThemeButton", "lightThemeButton",
                                           "normalFontRing",  "largeFontRing",    "normalFontButton", "largeFontButton"};
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        ASSERT_TRUE(summary["classes"].HasMember(theme)) << session.output;
        const auto& tabs = summary["classes"][theme];
        EXPECT_EQ(tabs.MemberCount(), 5u);
        std::set<std::string> seen;
        int readerChecks = 0;
        for (auto tab = tabs.MemberBegin(); tab != tabs.MemberEnd(); ++tab) {
            const std::string number = tab->name.GetString();
            const auto* reader = summary["accessible"].HasMember(theme) ? &summary["accessible"][theme] : nullptr;
            for (auto control = tab->value.MemberBegin(); control != tab->value.MemberEnd(); ++control) {
                const std::string name = control->name.GetString();
                const std::string cls = control->value[0].GetString();
                const std::string accessible = control->value[1].GetString();
                const std::string state = control->value[2].GetString();
                seen.insert(name);
                EXPECT_FALSE(stock.contains(cls)) << "tab " << number << ": " << name << " is a " << cls;
                if (const auto want = expected.find(name); want != expected.end()) {
                    EXPECT_EQ(cls, want->second) << "tab " << number << ": " << name;
                }
                // What a screen reader finds under the control's name, where it is on screen.
                if (!reader || accessible.empty() || !reader->HasMember(accessible.c_str())) continue;
                // Several controls may go by one name (a gear and the pop-up of its stage): one of
                // them must be this one.
                const auto readerHas = [&](const std::string& role, std::optional<bool> checked) {
                    for (const auto& entry : (*reader)[accessible.c_str()].GetArray())
                        if (entry[0].GetString() == role && (!checked || entry[1].GetBool() == *checked)) return true;
                    return false;
                };
                if (state != "-") {
                    EXPECT_TRUE(readerHas(choices.contains(name) ? "radio button" : "check box", state == "on"))
                        << name << " [" << accessible << "] " << state;
                    ++readerChecks;
                }
            }
        }
        for (const auto& [name, cls] : expected) EXPECT_TRUE(seen.contains(name)) << name << " on no tab";
        // The program never downloads an update: no control offers to.
        EXPECT_FALSE(seen.contains("updatesAutoButton"));
        if (summary["accessible"].HasMember(theme)) {
            const auto& names = summary["accessible"][theme];
            for (auto entry = names.MemberBegin(); entry != names.MemberEnd(); ++entry) {
                EXPECT_EQ(std::string(entry->name.GetString()).find("Download updates"), std::string::npos)
                    << entry->name.GetString();
            }
        }
        // A stage's gear opens the options panel drawn as the settings' popup panel, with a drawn
        // close button.
        ASSERT_TRUE(summary["panels"].HasMember(theme)) << session.output;
        const auto& panel = summary["panels"][theme];
        ASSERT_TRUE(panel.HasMember("settingsPopupView") && panel.HasMember("settingsPopupCloseButton")) << session.output;
        EXPECT_STREQ(panel["settingsPopupView"][0].GetString(), "SettingsPopupView");
        EXPECT_STREQ(panel["settingsPopupCloseButton"][0].GetString(), "ArtworkButton");
        EXPECT_STREQ(panel["settingsPopupCloseButton"][1].GetString(), "Close");
        ASSERT_TRUE(panel.HasMember("settingsPopupHelpButton")) << session.output;
        EXPECT_STREQ(panel["settingsPopupHelpButton"][0].GetString(), "HelpButton");
        // The acknowledgements and the debug information open the settings' own modal text
        // window, closed by its OK button, not the program's general popup.
        for (const char* button : {"creditsButton", "debugInfoButton"}) {
            SCOPED_TRACE(button);
            ASSERT_TRUE(summary["popups"].HasMember(theme) && summary["popups"][theme].HasMember(button)) << session.output;
            const auto& popup = summary["popups"][theme][button];
            ASSERT_TRUE(popup.HasMember("SettingsModalPopup") && popup.HasMember("closeButton") &&
                        popup.HasMember("textView"))
                << session.output;
            EXPECT_STREQ(popup["SettingsModalPopup"][0].GetString(), "SettingsModalPopup");
            EXPECT_STREQ(popup["closeButton"][0].GetString(), "PushButton");
            EXPECT_STREQ(popup["closeButton"][1].GetString(), "OK");
        }
        // The checks above read the tree: a screen reader that found nothing fails here.
        EXPECT_GE(readerChecks, 8) << session.output;
        // The tab row reads as five page tabs, the one last opened selected.
        if (summary["accessible"].HasMember(theme)) {
            int tabs = 0, selected = 0;
            for (auto entry = summary["accessible"][theme].MemberBegin(); entry != summary["accessible"][theme].MemberEnd();
                 ++entry)
                for (const auto& found : entry->value.GetArray())
                    if (std::string(found[0].GetString()) == "page tab") {
                        ++tabs;
                        selected += found[1].GetBool() ? 1 : 0;
                    }
            EXPECT_EQ(tabs, 5) << session.output;
            EXPECT_EQ(selected, 1) << session.output;
        }
    }

    // The onboarding over the window of a first start, in both themes: its picture is drawn from
    // the artwork, its page buttons are the plain push buttons its layout names, and its panel
    // has the colours of the theme the user chose.
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        Util::UserDefaults::setInteger("RemainingOnboardings", 2);
        Util::UserDefaults::setInteger("DarkMode", std::string(theme) == "dark" ? 1 : 0);
        ASSERT_EQ(session.run("controls_session.py", {(session.shots / "controls").string(), "onboarding", theme}), 0)
            << session.output;
        const std::string last = summaryLine(session.output);
        ASSERT_FALSE(last.empty()) << session.output;
        rapidjson::Document onboarding;
        onboarding.Parse(last.c_str());
        ASSERT_TRUE(!onboarding.HasParseError() && onboarding.IsObject()) << session.output;
        EXPECT_TRUE(onboarding["problems"].Empty()) << session.output;
        ASSERT_TRUE(onboarding["classes"].HasMember(theme)) << session.output;
        const auto& page = onboarding["classes"][theme]["onboarding"];
        ASSERT_TRUE(page.HasMember("onboardingPicture")) << session.output;
        EXPECT_STREQ(page["onboardingPicture"][0].GetString(), "OnboardingPicture");
        EXPECT_GE(page.MemberCount(), 2u) << session.output;
        // The overlay's panel and texts take the palette of the user's appearance.
        ASSERT_TRUE(onboarding.HasMember("look") && onboarding["look"].HasMember(theme)) << session.output;
        const bool dark = std::string(theme) == "dark";
        EXPECT_STREQ(onboarding["look"][theme]["panel"].GetString(), dark ? "#212528" : "#e7e8e9") << session.output;
        EXPECT_STRNE(onboarding["look"][theme]["text"].GetString(),
                     onboarding["look"][theme]["panel"].GetString());
    }
}

// The track metadata panel over the library's tracks, in both themes: the File page's folder
// button is the editor's drawn one; its Save and Revert stay the plain push buttons its layout
// names. A picture of the window with the panel is kept for each theme.
TEST(ControlsProgram, TheTrackPanelsFolderButtonIsTheDrawnOne)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v sqlite3 && command -v sox && command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, sox or flac missing";
    TempHome home;
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localTracks')");
    WindowSession session(home);
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        Util::UserDefaults::setInteger("DarkMode", std::string(theme) == "dark" ? 1 : 0);
        // Each run opens the panel itself: the last run's open panel is not brought back.
        sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                    "DELETE FROM preferences WHERE name = 'MetadataIsPanelOpen'");
        ASSERT_EQ(session.run("controls_metadata_session.sh",
                              {(session.shots / ("controls-metadata-" + std::string(theme) + ".png")).string()}),
                  0)
            << session.output << session.programLog();
        std::map<std::string, std::string> classes;
        const std::regex entry(R"( (\w+) (\w+) \[[^\]]*\] (?:on|off|-);)");
        const std::size_t at = session.output.find("classes Metadata panel classes:");
        ASSERT_NE(at, std::string::npos) << session.output;
        const std::string line = session.output.substr(at, session.output.find('\n', at) - at);
        for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it)
            classes[(*it)[1].str()] = (*it)[2].str();
        EXPECT_EQ(classes["fileShowInFilesButton"], "ArtworkButton") << line;
        EXPECT_EQ(classes["metadataSaveButton"], "QPushButton") << line;
        EXPECT_TRUE(session.printed("exit 0")) << session.output;
    }
}

// An album whose files credit a composer, a soloist, a conductor and an ensemble (tagged by
// metaflac on the first file, by mutagen on the second): its page, in both themes, shows the
// credits under the tracks in the titled box, each role once with its people in the order the
// tracks give them, drawn by the credits table. The header's Credits button opens the credits
// popover, a row per person, whose composer link opens the composer's artist page.
TEST(ControlsProgram, AnAlbumWhoseFilesCreditPeopleShowsThemInItsCreditsBox)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v sqlite3 && command -v sox && command -v flac && command -v metaflac && "
                   "/usr/bin/python3 -c 'import mutagen'") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, sox, flac, metaflac or mutagen "
                        "missing";
    TempHome home;
    const auto retag = [](const std::string& path, std::size_t index) -> std::string {
        const std::string command =
            index == 0 ? "metaflac --set-tag=COMPOSER=Brahms --set-tag=CONDUCTOR=Abbado "
                         "'--set-tag=ORCHESTRA=Berliner Philharmoniker' " + shellQuote(path)
                       : "/usr/bin/python3 -c 'import sys, mutagen.flac; f = mutagen.flac.FLAC(sys.argv[1]); "
                         "f[\"COMPOSER\"] = \"Schumann\"; f[\"SOLOISTS\"] = \"Argerich\"; f[\"CONDUCTOR\"] = \"Abbado\"; "
                         "f.save()' " + shellQuote(path);
        return runCommand(command) == 0 ? std::string() : "tagging failed: " + command;
    };
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second"}, 1, {}, {}, retag);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    WindowSession session(home);
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        Util::UserDefaults::setInteger("DarkMode", std::string(theme) == "dark" ? 1 : 0);
        ASSERT_EQ(session.run("credits_session.py", {library, session.shots.string(), theme}), 0)
            << session.output << session.programLog();
        EXPECT_TRUE(session.printed("album page albumDetails\n")) << session.output;
        EXPECT_TRUE(session.printed("credits  Composer = Brahms, Schumann,; Soloist = Argerich,; Conductor = Abbado,; "
                                    "Ensemble = Berliner Philharmoniker,;\n"))
            << session.output << session.programLog();
        EXPECT_TRUE(session.printed("credits controls  creditsBox TitledBox [] -; creditsTable CreditsTable [Credits] -;\n"))
            << session.output;
        // Brahms, Schumann, Argerich, Abbado and the orchestra.
        EXPECT_TRUE(session.printed("popover rows 5\n")) << session.output << session.programLog();
        EXPECT_TRUE(session.printed("popover link opened artistDetails Brahms\n")) << session.output << session.programLog();
    }
}

}  // namespace TestFile_app_ControlsProgramTest
