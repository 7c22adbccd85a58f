// SPDX-License-Identifier: GPL-3.0-or-later
// The player's volume and its audio settings in the real window, under a real X server, on the
// commonest output there is: an ALSA device without a mixer (ALSA's "file" plugin writing what
// it is given). Nothing can change the level at the start, so the transport bar shows no volume
// control; after one track played and was stopped, every options panel of the audio settings
// opens without the lock popup; the software volume turned on there shows the controls, and
// the desktop's volume and the wheel over the slider each scale the samples the device gets.
// The audio tab's lock row says the device is held exactly while it is.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_app_PlaybackWindowProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

std::vector<float> floatsOf(const std::string& bytes)
{
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Signed 32-bit samples as fractions of full scale.
std::vector<float> integersOf(const std::string& bytes)
{
    std::vector<std::int32_t> words(bytes.size() / sizeof(std::int32_t));
    std::memcpy(words.data(), bytes.data(), words.size() * sizeof(std::int32_t));
    std::vector<float> samples(words.size());
    for (std::size_t k = 0; k < words.size(); ++k) samples[k] = float(double(words[k]) / 2147483648.0);
    return samples;
}

// One step of the 16-bit source.
constexpr double kLsb = 1.0 / 32768.0;

// Whether the played samples [from, to) are the source's times `gain`, each within one step of
// the source, the source's sample i being played at `origin` + i.
bool scaledBy(const std::vector<float>& played, const std::vector<float>& source, std::size_t origin, std::size_t from,
              std::size_t to, double gain, std::string& why)
{
    if (to > played.size() || from < origin || to <= from) {
        why = "no samples between " + std::to_string(from) + " and " + std::to_string(to);
        return false;
    }
    for (std::size_t k = from; k < to; ++k) {
        const std::size_t i = k - origin;
        if (i >= source.size()) {
            why = "past the track's end at " + std::to_string(k);
            return false;
        }
        if (std::fabs(double(played[k]) - gain * double(source[i])) > kLsb) {
            why = "sample " + std::to_string(k) + ": " + std::to_string(played[k]) + " for " +
                  std::to_string(source[i]) + " at " + std::to_string(gain);
            return false;
        }
    }
    return true;
}

// Where the source's first sample was played at `gain` after `from`: the first sample that is
// not silent, or one of the two frames before it (noise may start near 0).
std::optional<std::size_t> originAfter(const std::vector<float>& played, const std::vector<float>& source,
                                       std::size_t from, double gain)
{
    std::size_t first = from;
    while (first < played.size() && played[first] == 0.0f) ++first;
    first -= first % 2;
    std::string why;
    for (std::size_t back = 0; back <= 4 && back <= first; back += 2)
        if (first - back >= from && scaledBy(played, source, first - back, first - back, first - back + 4410, gain, why))
            return first - back;
    return std::nullopt;
}

// The device's first samples beside the track's, for a failure to show.
std::string firstSamples(const std::vector<float>& played, const std::vector<float>& source)
{
    std::size_t first = 0;
    while (first < played.size() && played[first] == 0.0f) ++first;
    std::string text = "first sound at " + std::to_string(first) + " of " + std::to_string(played.size()) + ":";
    for (std::size_t k = first; k < first + 6 && k < played.size(); ++k) text += " " + std::to_string(played[k]);
    text += "; the track:";
    for (std::size_t k = 0; k < 6 && k < source.size(); ++k) text += " " + std::to_string(source[k]);
    return text;
}

// The program's window under an X server of its own, playing to an ALSA "file" device that
// writes `device`, with the debug logs on (the program then writes the places scripts click)
// and no onboarding due.
struct FileDeviceWindow {
    TempHome home;
    TempDir dir;
    const std::string device = dir.file("device.raw");
    const std::string terminal = dir.file("terminal.out");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::optional<ScopedEnv> alsa, platform, appearance;

    FileDeviceWindow()
    {
        {
            std::ofstream config(dir.file("asound.conf"));
            config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << device
                   << "\"\n format \"raw\"\n}\n";
        }
        alsa.emplace("ALSA_CONFIG_PATH", dir.file("asound.conf"));
        platform.emplace("QT_QPA_PLATFORM", std::nullopt);
        appearance.emplace("CORVELANE_APPEARANCE", std::nullopt);
        Util::UserDefaults::setInteger("EnableDebugLogs", 1);
        Util::UserDefaults::setInteger("RemainingOnboardings", 0);
        std::filesystem::create_directories(shots);
    }
    // Runs tests/app/`script` with the program, its terminal file and `arguments`.
    PeerResult run(const std::string& script, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24",
                                      "dbus-run-session", "--", "/usr/bin/python3", sourceDir() + "/tests/app/" + script,
                                      programPath(), terminal};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runPeer(argv);
    }
};

// `seconds` of 16-bit stereo noise at half of full scale, made in `dir`: the file's path;
// its samples as fractions of full scale go to `source` (empty when sox failed).
std::string noiseTrack(const TempDir& dir, int seconds, std::vector<float>& source)
{
    const std::string track = dir.file("noise.wav");
    source.clear();
    // The noise and its samples are made once for the build folder: several tests ask for the
    // same seconds.
    const std::string recipe =
        "sox -n -r 44100 -b 16 -c 2 {out} synth " + std::to_string(seconds) + " whitenoise vol 0.5";
    if (makeFixtureFile(track, recipe) != 0)
        return track;
    const std::string raw = cachedFixtureFile(
        "sox " + shellQuote(cachedFixtureFile(recipe, ".wav")) + " -b 32 -e floating-point -t raw {out}", ".f32");
    if (!raw.empty())
        source = floatsOf(readFile(raw));
    return track;
}

bool windowPeersPresent()
{
    return runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                      "command -v playerctl && command -v sox") == 0;
}

double number(const rapidjson::Value& seen, const char* name)
{
    return seen.HasMember(name) && seen[name].IsString() ? std::stod(seen[name].GetString()) : NAN;
}

}  // namespace

TEST(PlaybackWindowProgram, TheSoftwareVolumeTurnedOnAfterAStopShowsTheControlsThatScaleTheSamples)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    FileDeviceWindow window;
    std::vector<float> source;
    const std::string track = noiseTrack(window.dir, 40, source);
    ASSERT_EQ(source.size(), 40u * 44100 * 2);
    // The level the last run stored, below the one that asks before playing loud; the
    // software volume itself is off, as on a first start.
    Util::UserDefaults::setDouble("VolumeControlSWValue", 0.8);
    Util::UserDefaults::setInteger("VolumeControlType", 0);
    const std::string& device = window.device;
    const PeerResult session =
        window.run("volume_session.py", {track, device, (window.shots / "software-volume").string()});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    EXPECT_TRUE(seen.HasMember("hidden_at_start") && seen["hidden_at_start"].GetBool()) << session.output;
    ASSERT_TRUE(seen.HasMember("panels") && seen["panels"].IsArray()) << session.output << log;
    EXPECT_EQ(seen["panels"].Size(), 7u) << "every panel but the device volume's, which a mixer-less device has not";
    EXPECT_TRUE(seen.HasMember("shown_after_box") && seen["shown_after_box"].GetBool()) << session.output;
    // The companion's reads before and after the box ([status, value]), and its own set.
    const auto companion = [&seen](const char* name) -> std::string {
        if (!seen.HasMember(name) || !seen[name].IsArray() || seen[name].Size() != 2) return "none";
        const auto& answer = seen[name][1];
        const bool read = answer.IsObject() && answer.HasMember("value") && answer["value"].IsString();
        return std::to_string(seen[name][0].GetInt()) + " " + (read ? answer["value"].GetString() : "?");
    };
    EXPECT_EQ(companion("companion_before"), "200 0") << session.output;
    EXPECT_EQ(companion("companion_after"), "200 1") << session.output;
    EXPECT_TRUE(seen.HasMember("companion_set") && seen["companion_set"].IsInt() && seen["companion_set"].GetInt() < 300)
        << "POST /settings/parameter/audioSwVolume is taken: " << session.output;
    EXPECT_TRUE(seen.HasMember("slider_half") && seen["slider_half"].GetBool()) << "the slider follows the desktop";
    EXPECT_TRUE(seen.HasMember("slider_wheel") && seen["slider_wheel"].GetBool()) << "the slider follows the wheel";
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;

    // The samples: played again at the stored level, then at half, then a wheel step above.
    const double stored = number(seen, "volume_second");
    EXPECT_NEAR(stored, 0.8, 1e-6) << session.output;
    EXPECT_EQ(number(seen, "volume_half"), 0.5);
    EXPECT_EQ(number(seen, "volume_wheel"), 0.55);
    ASSERT_TRUE(seen.HasMember("marks") && seen["marks"].IsObject()) << session.output;
    const auto& marks = seen["marks"];
    for (const char* name : {"before_half", "half", "before_wheel", "wheel", "end"})
        ASSERT_TRUE(marks.HasMember(name) && marks[name].IsInt64()) << name << " " << session.output;
    const auto at = [&marks](const char* name) { return std::size_t(marks[name].GetInt64()) / sizeof(float); };
    // With the software volume on the device is given the volume stage's 32-bit integers.
    const std::vector<float> played = integersOf(readFile(device));
    ASSERT_GE(played.size(), at("end"));
    // The file device begins its file anew at each open, and the second play opens it again.
    const auto origin = originAfter(played, source, 0, stored);
    ASSERT_TRUE(origin.has_value()) << "the second play starts the track at the stored level: " << firstSamples(played, source);
    // What the device was given once each level was set (a tenth of a second later, past
    // what the output had already taken), up to the next change.
    const std::size_t lead = 4410 * 2;
    std::string why;
    EXPECT_TRUE(scaledBy(played, source, *origin, *origin, at("before_half"), stored, why)) << why;
    EXPECT_GE(at("before_wheel") - at("half"), 44100u * 2) << "a second and more at half";
    EXPECT_TRUE(scaledBy(played, source, *origin, at("half") + lead, at("before_wheel"), 0.5, why)) << why;
    EXPECT_GE(at("end") - at("wheel"), 44100u * 2) << "a second and more after the wheel";
    EXPECT_TRUE(scaledBy(played, source, *origin, at("wheel") + lead, at("end"), 0.55, why)) << why;
}

// The first start on a device without a mixer, no volume setting ever stored: the player's
// own volume stands in for the device's, so the controls show at once, and the desktop's level
// and the wheel over the slider each scale the samples the device gets.
TEST(PlaybackWindowProgram, AFirstStartOnADeviceWithoutAMixerHasAVolumeThatScalesTheSamples)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    FileDeviceWindow window;
    std::vector<float> source;
    const std::string track = noiseTrack(window.dir, 30, source);
    ASSERT_FALSE(source.empty());
    const PeerResult session = window.run(
        "first_volume_session.py", {track, window.device, (window.shots / "first-start-volume").string()});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    for (const char* name : {"shown_at_start", "slider_half", "slider_wheel"})
        EXPECT_TRUE(seen.HasMember(name) && seen[name].IsBool() && seen[name].GetBool()) << name << " " << session.output;
    EXPECT_EQ(number(seen, "volume_half"), 0.5) << session.output;
    EXPECT_EQ(number(seen, "volume_wheel"), 0.55) << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
    ASSERT_TRUE(seen.HasMember("marks") && seen["marks"].IsObject()) << session.output;
    const auto& marks = seen["marks"];
    for (const char* name : {"before_wheel", "wheel", "end"})
        ASSERT_TRUE(marks.HasMember(name) && marks[name].IsInt64()) << name << " " << session.output;
    const auto at = [&marks](const char* name) { return std::size_t(marks[name].GetInt64()) / sizeof(float); };
    const std::vector<float> played = integersOf(readFile(window.device));
    ASSERT_GE(played.size(), at("end"));
    const auto origin = originAfter(played, source, 0, 0.5);
    ASSERT_TRUE(origin.has_value()) << "the track starts at the desktop's level: " << firstSamples(played, source);
    std::string why;
    EXPECT_TRUE(scaledBy(played, source, *origin, *origin, at("before_wheel"), 0.5, why)) << why;
    EXPECT_GE(at("end") - at("wheel"), 44100u * 2) << "a second and more after the wheel";
    EXPECT_TRUE(scaledBy(played, source, *origin, at("wheel") + 4410 * 2, at("end"), 0.55, why)) << why;
}

// Opened with a file while its own volume is at full level, the program asks first, in its
// window, with debug logs on (whose own notice must not push the question aside); the
// question's play button starts the file.
TEST(PlaybackWindowProgram, ALoudStartAsksInTheWindowAndItsAnswerPlays)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    FileDeviceWindow window;
    const std::string track = window.dir.file("tone.wav");
    ASSERT_EQ(makeFixtureFile(track, steadyToneRecipe("-r 44100 -b 16 -c 2", 30, 440, "0.3")), 0);
    Util::UserDefaults::setInteger("VolumeControlType", 2);
    Util::UserDefaults::setDouble("VolumeControlSWValue", 1.0);
    const PeerResult session = window.run(
        "loud_question_session.py", {track, window.device, (window.shots / "loud-start-question.png").string()});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    for (const char* name : {"asked_in_window", "answered", "playing", "sound"})
        EXPECT_TRUE(seen.HasMember(name) && seen[name].GetBool()) << name << " " << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

// Two questions meet at a start: opened with a file at full volume, the program asks whether
// to play that loud, and the output device's maker record, served on loopback, proposes its
// models. The one asked second waits for the first instead of pushing it aside, and a click
// answers each in the window; the loud question's play button still starts the file.
TEST(PlaybackWindowProgram, TwoQuestionsOfAStartAreEachAnsweredByAClick)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    // The pictures' loopback addresses are refused by the program: the popup shows without them.
    const std::string record = R"({"modelId":"any","deviceType":"local","manufacturer":"Maker",)"
                               R"("manufacturerPageUrl":"https://maker.example/","brandImageUrl":"https://127.0.0.1/b.png",)"
                               R"("deviceModels":[{"modelName":"DAC 1","imageUrl":"https://127.0.0.1/1.png","settings":{}},)"
                               R"({"modelName":"DAC 2","imageUrl":"https://127.0.0.1/2.png","settings":{}}]})";
    LoopbackHttpServer service{[&record](const LoopbackRequest& request) {
        if (request.target.rfind("/api/device-models/", 0) == 0) return LoopbackReply::make(200, record, "application/json");
        return LoopbackReply::make(404, "");
    }};
    FileDeviceWindow window;
    const std::string track = window.dir.file("tone.wav");
    ASSERT_EQ(makeFixtureFile(track, steadyToneRecipe("-r 44100 -b 16 -c 2", 30, 440, "0.3")), 0);
    Util::UserDefaults::setInteger("VolumeControlType", 2);
    Util::UserDefaults::setDouble("VolumeControlSWValue", 1.0);
    Util::UserDefaults::setString("DeviceServiceBaseUrl", service.url("/api"));
    const PeerResult session = window.run(
        "start_questions_session.py", {track, window.device, (window.shots / "start-questions.png").string()});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    for (const char* name : {"asked_together", "playing", "sound"})
        EXPECT_TRUE(seen.HasMember(name) && seen[name].GetBool()) << name << " " << session.output << log;
    std::vector<std::string> answered;
    if (seen.HasMember("answered") && seen["answered"].IsArray())
        for (const auto& title : seen["answered"].GetArray()) answered.emplace_back(title.GetString());
    EXPECT_NE(std::find(answered.begin(), answered.end(), "Maker"), answered.end()) << session.output;
    EXPECT_NE(std::find(answered.begin(), answered.end(), "The volume is very high"), answered.end())
        << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

// Opened with a file while the software volume the last run stored is low, the program plays
// at that level from the first sample, and asks nothing: the stored level is in place before
// the file starts.
TEST(PlaybackWindowProgram, AStartWithAFileAtALowStoredLevelPlaysAtThatLevelWithoutAsking)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    FileDeviceWindow window;
    std::vector<float> source;
    const std::string track = noiseTrack(window.dir, 30, source);
    ASSERT_FALSE(source.empty());
    Util::UserDefaults::setInteger("VolumeControlType", 2);
    Util::UserDefaults::setDouble("VolumeControlSWValue", 0.25);
    const PeerResult session = window.run(
        "loud_question_session.py", {track, window.device, (window.shots / "quiet-start.png").string(), "quiet"});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    for (const char* name : {"playing", "sound"})
        EXPECT_TRUE(seen.HasMember(name) && seen[name].GetBool()) << name << " " << session.output << log;
    EXPECT_TRUE(seen.HasMember("asked") && !seen["asked"].GetBool()) << "asked at a low level: " << log;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
    const std::vector<float> played = integersOf(readFile(window.device));
    const auto origin = originAfter(played, source, 0, 0.25);
    ASSERT_TRUE(origin.has_value()) << "the file starts at the stored level: " << firstSamples(played, source);
    std::string why;
    EXPECT_TRUE(scaledBy(played, source, *origin, *origin, std::min(played.size(), *origin + 44100 * 2), 0.25, why))
        << why;
}

// The desktop changes the level while the loud-start question shows: a level that is no
// longer loud withdraws the question and the file starts at it; a level still loud leaves the
// question in place, and its play button starts the file at that level. Each time the
// device's samples are the file's at the level set.
TEST(PlaybackWindowProgram, ALevelSetFromOutsideWhileTheLoudQuestionShowsWithdrawsItOrLeavesIt)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    struct Case {
        const char* level;
        double gain;
        std::vector<const char*> seen;
    };
    const std::vector<Case> cases{{"0.5", 0.5, {"playing", "sound", "withdrawn"}},
                                  {"0.95", 0.95, {"asking", "answered", "playing", "sound"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        FileDeviceWindow window;
        std::vector<float> source;
        const std::string track = noiseTrack(window.dir, 30, source);
        ASSERT_FALSE(source.empty());
        Util::UserDefaults::setInteger("VolumeControlType", 2);
        Util::UserDefaults::setDouble("VolumeControlSWValue", 1.0);
        const PeerResult session =
            window.run("loud_question_session.py", {track, window.device,
                                                    (window.shots / "loud-start-outside-level.png").string(),
                                                    "outside", c.level});
        const std::string log = readFile(window.terminal);
        rapidjson::Document summary;
        EXPECT_TRUE(readSessionSummary(session, summary)) << log;
        ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
        const auto& seen = summary["seen"];
        EXPECT_TRUE(seen.HasMember("asked_in_window") && seen["asked_in_window"].GetBool()) << session.output;
        for (const char* name : c.seen)
            EXPECT_TRUE(seen.HasMember(name) && seen[name].IsBool() && seen[name].GetBool())
                << name << " " << session.output << log;
        EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
        const std::vector<float> played = integersOf(readFile(window.device));
        const auto origin = originAfter(played, source, 0, c.gain);
        ASSERT_TRUE(origin.has_value()) << "the file starts at the level set: " << firstSamples(played, source);
    }
}

// The settings page's media keys switch, turned off and on again while the program runs: off,
// the desktop's player says it cannot be controlled and its play-pause and the window's play
// key leave the paused track paused; on, both play and pause it again.
TEST(PlaybackWindowProgram, TheMediaKeysSwitchTakesTheDesktopsControlsAwayAndGivesThemBack)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    FileDeviceWindow window;
    std::vector<float> source;
    const std::string track = noiseTrack(window.dir, 60, source);
    ASSERT_FALSE(source.empty());
    const PeerResult session = window.run("media_keys_session.py", {track, (window.shots / "media-keys").string()});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;
    const auto& seen = summary["seen"];
    const auto said = [&seen](const char* name) {
        return seen.HasMember(name) && seen[name].IsString() ? std::string(seen[name].GetString()) : std::string("none");
    };
    const std::pair<const char*, const char*> expected[] = {
        {"playing", "Playing"},          {"paused", "Paused"},
        {"off", "(<false>,)"},           {"can_play_off", "(<false>,)"},
        {"position_off", "5"},           {"status_off", "Paused"},
        {"on", "(<true>,)"},             {"status_after_off", "Paused"},
        {"status_on", "Playing"},        {"window_key_on", "Paused"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(said(name), value) << name << " " << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

// The audio tab's lock row tells what the output device does at every moment, as a reader
// hears it: held while the track plays and while it is paused (the paused device is still
// taken), idle from the moment a stop (its own button's, or the desktop's, from playing or
// from a pause) has released the device, held again once a play has taken it back.
TEST(PlaybackWindowProgram, TheAudioTabsLockRowFollowsTheDeviceThroughStopsAndPlays)
{
    if (!windowPeersPresent())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    FileDeviceWindow window;
    ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    const std::string track = window.dir.file("tone.flac");
    ASSERT_EQ(makeFixtureFile(track, steadyToneRecipe("-r 44100 -b 16 -c 2", 60, 440, "0.3")), 0);
    const PeerResult session = window.run("audio_lock_session.py", {track, window.device});
    const std::string log = readFile(window.terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;
    const auto& states = summary["seen"]["states"];
    ASSERT_TRUE(states.IsArray()) << session.output;
    std::vector<std::string> reached;
    for (const auto& state : states.GetArray()) reached.emplace_back(state.GetString());
    const std::vector<std::string> expected = {
        "playing: held",
        "paused: held",
        "paused, played again: held",
        "stopped by the lock button: released",
        "stopped by the lock button, played again: held",
        "stopped by the desktop: released",
        "stopped by the desktop, played again: held",
        "paused again: held",
        "stopped by the lock button while paused: released",
    };
    EXPECT_EQ(reached, expected) << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

}  // namespace TestFile_app_PlaybackWindowProgramTest
