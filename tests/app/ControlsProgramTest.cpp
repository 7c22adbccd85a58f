// The settings window in the real program, under an X server, in the light and the dark theme:
// on every tab each named control is drawn by the interface's own control (the program's debug
// log names the class), no stock push button, check box or combo box stands where a drawn one
// belongs, and a screen reader on the accessibility bus finds the drawn check boxes and switches
// under their names as check boxes with the state the page shows (a pop-up goes by its current
// choice there, as the toolkit names combo boxes on this system). A picture of every tab in both
// themes is kept for people.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace TestFile_app_ControlsProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(ControlsProgram, EverySettingsTabShowsTheInterfacesOwnControlsToTheEyeAndToAScreenReader)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v gdbus && "
                   "command -v import") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, gdbus or ImageMagick's import missing";
    TempHome home;
    WindowSession session(home);
    // Qt's bridge joins the accessibility bus only while a screen reader is said to be wanted.
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    Util::UserDefaults::setInteger("DarkMode", 0);
    ASSERT_EQ(session.run("controls_session.py", {(session.shots / "controls-settings").string()}), 0)
        << session.output;
    // The summary is the last line that is a JSON object (the X server may say goodbye after it).
    const std::size_t start = session.output.rfind("\n{\"problems\"");
    ASSERT_NE(start, std::string::npos) << session.output;
    const std::string last = session.output.substr(start + 1, session.output.find('\n', start + 1) - start - 1);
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
        {"updatesAutoButton", "ArtworkButton"},         {"creditsButton", "PushButton"},
    };
    // Plain controls of the device box whose Part names no class of ours.
    const std::set<std::string> plain = {"activeDeviceButton", "audioLockedButton"};
    const std::set<std::string> stock = {"QPushButton", "QCheckBox", "QComboBox", "QSlider"};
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
                if (!plain.contains(name)) {
                    EXPECT_FALSE(stock.contains(cls)) << "tab " << number << ": " << name << " is a " << cls;
                }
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
                    EXPECT_TRUE(readerHas("check box", state == "on")) << name << " [" << accessible << "] " << state;
                    ++readerChecks;
                }
            }
        }
        for (const auto& [name, cls] : expected) EXPECT_TRUE(seen.contains(name)) << name << " on no tab";
        // The checks above read the tree: a screen reader that found nothing fails here.
        EXPECT_GE(readerChecks, 8) << session.output;
    }
}

}  // namespace TestFile_app_ControlsProgramTest
