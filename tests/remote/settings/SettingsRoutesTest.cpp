// SPDX-License-Identifier: GPL-3.0-or-later
// The settings root, parameter and action routes against curl on loopback, over recording
// presenters that keep what they are given, a real library's preferences and the real
// user defaults.

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "remote/core/PairedDeviceTable.h"
#include "remote/settings/SettingsRoutes.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_SettingsRoutesTest {
namespace {

using Remote::SettingChange;
using Remote::SettingForm;
using Remote::SettingId;
using Remote::SettingValue;

// Sends settings and actions to the server and compares the reply with what the presenter was
// handed and with what a later GET reads back. The recording presenter keeps each change, so a
// POST followed by a GET runs through the route in both directions. Most tests walk the route's
// own tables, with acceptedValue and refusedValue picking a text for each row. Preferences tied to
// a test's local library must be released before that library closes. The last test calls the text
// readers directly.
const std::string kMalformed = "RemoteServer: received malformed ";

// Keeps each change so the next read gives it back, and notes the thread of every call.
class RecordingPresenter : public Remote::SettingsPresenter {
public:
    SettingValue settingValue(SettingId id) override
    {
        checkThread();
        // Thrown before the lookup, as a presenter does whose source is not ready. An unset
        // failingRead equals no identifier, so by default nothing fails.
        if (failingRead == id) throw std::runtime_error("Audio system not started");
        const auto found = values.find(id);
        if (found != values.end()) return found->second;
        // A setting nobody has changed reads as zero, so a test may GET one without preparing it.
        return std::int64_t{0};
    }
    void applySetting(const SettingChange& change) override
    {
        checkThread();
        // The list keeps the change exactly as handed over, while the map holds what a later read
        // must find. The two differ for an effect slot: posting 42 arrives as index 41, and
        // posting 0 arrives as disabled and is stored as -1.
        changes.push_back(change);
        // An effect slot holds its filter index, or none.
        if (Remote::settingRows()[change.id].derivation == Remote::SettingDerivation::EffectSlot)
            values[change.id] = change.enabled ? static_cast<std::int64_t>(std::get<std::uint64_t>(change.value))
                                               : std::int64_t{-1};
        else
            values[change.id] = change.value;
    }
    void runAction(Remote::SettingsActionId action) override
    {
        checkThread();
        const std::string name(Remote::settingsActionRows()[action].id);
        // Thrown before the name is noted, so the list of actions holds only those that really
        // ran.
        if (unavailable.count(name)) throw Remote::SettingsActionUnavailable("nothing to run");
        actions.push_back(name);
    }
    bool debugLogRunning() const override { return debugLog; }
    void setDebugLogRunning(bool running) override
    {
        debugLog = running;
        // Counts calls, not changes of state. A second start passed on by the route would raise
        // the number even though the flag stays true, and the tests rely on that.
        ++debugLogSwitches;
    }
    void checkThread()
    {
        // Only counts, so the request still finishes normally; a test compares the total with zero
        // once its requests are done.
        if (std::this_thread::get_id() != mainThread) offMainCalls++;
    }

    // Taken when the presenter is constructed, so it has to be created on the test's own thread,
    // as the fixture's member is.
    std::thread::id mainThread = std::this_thread::get_id();
    std::map<SettingId, SettingValue> values;
    std::vector<SettingChange> changes;
    std::vector<std::string> actions;
    // Actions the presenter has nothing to run for.
    std::set<std::string> unavailable;
    std::optional<SettingId> failingRead;
    bool debugLog = false;
    int debugLogSwitches = 0;
    int offMainCalls = 0;
};

class SettingsRoutesTest : public LoggedInFixture {
protected:
    void SetUp() override
    {
        // Tests here read log lines from stderr, so logging must be running before the fixture
        // starts. The check keeps it from being set up again for each test in the same process.
        if (!Util::isLoggingSetUp()) Util::setUpStandardErrorLogging();
        LoggedInFixture::SetUp();
    }
    void TearDown() override
    {
        LoggedInFixture::TearDown();
        // Released only after the base class has shut down, so the preferences still exist while
        // the server stops. Tests whose library is a local variable release them earlier, because
        // that library is gone by the time this runs.
        preferences.reset();
    }
    void configureHost(Remote::RemoteHost& host) override
    {
        // The kind is ignored: one presenter stands in for all of them, so its lists show the
        // calls in their overall order. The members are read at each request, which lets a test
        // swap the presenter or withhold it after the server has started.
        host.settingsPresenter = [this](Remote::SettingsPresenterKind) -> std::shared_ptr<Remote::SettingsPresenter> {
            return withPresenters ? presenter : nullptr;
        };
    }
    // Gives back the whole JSON body, so callers compare the key as well as the value. A wrong
    // status is reported with the identifier but does not stop the test.
    std::string getValue(const std::string& id)
    {
        const auto reply = send("GET", "/settings/parameter/" + id);
        EXPECT_EQ(reply.status, 200) << id;
        EXPECT_EQ(header(reply, "Content-Type"), "application/json");
        return reply.body;
    }

    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    bool withPresenters = true;
};

// A value each form accepts, what the presenter is handed, and what GET reads back.
struct Accepted {
    std::string value;
    std::string readBack;
};

// Rows with a rule of their own come first, then the form decides, then the upper bound. The texts
// double as edge cases: trailing letters are ignored, so "42abc" reads back as 42.
Accepted acceptedValue(const Remote::SettingRow& row)
{
    using Derive = Remote::SettingDerivation;
    // The smallest size that is accepted; 255 is among the values refused further down.
    if (row.id == "audioLoadingBufferMaxSize") return {"256", "256"};
    // One more than 32 bits can hold: 4294967297 is 2 to the power 32 plus 1, so only the 1
    // remains.
    if (row.derivation == Derive::Low32Bits) return {"4294967297", "1"};
    switch (row.form) {
    case SettingForm::Flag: return {"true", "1"};
    case SettingForm::Real: return {"95", "95.000000"};
    // A level is written and read back as a whole number, although the presenter is handed a
    // double. The other signed rows use a negative value to show that the sign survives.
    case SettingForm::Signed32: return {row.derivation == Derive::RealLevel ? "95" : "-3", row.derivation == Derive::RealLevel ? "95" : "-3"};
    default: break;
    }
    // Takes the bound itself, the largest value still allowed, and adds a letter that the reader
    // has to skip. A bound of 3 would be sent as "3x" and read back as "3".
    if (row.atMost) return {std::to_string(*row.atMost) + "x", std::to_string(*row.atMost)};
    return {"42abc", "42"};
}

// A value the form, bound or limits of the row refuse.
std::string refusedValue(const Remote::SettingRow& row)
{
    // These two read well as numbers and are refused by the limits of their own row, so they come
    // before the choice by form.
    if (row.id == "audioLoadingBufferMaxSize") return "4294967295";
    if (row.id == "audioVolumeMaxLevel") return "-5";
    switch (row.form) {
    case SettingForm::Flag: return "TRUE";
    case SettingForm::Real: return "nan";
    case SettingForm::Signed32: return "+3";
    default: break;
    }
    // One above the bound, the counterpart of acceptedValue, so the two together fix the limit
    // from both sides. Rows without a bound get a leading space, which the unsigned reader does
    // not accept.
    if (row.atMost) return std::to_string(*row.atMost + 1);
    return " 1";
}

TEST_F(SettingsRoutesTest, TheRootListsTheFivePagesInOrderWithOrWithoutPresenters)
{
    // Written out by hand because the order of the pages is part of the answer. The titles go
    // through the same lookup as the program's texts, so the test does not depend on the language
    // in use.
    std::string expected = "[";
    for (const auto& [id, key] : std::vector<std::pair<std::string, std::string>>{
             {"audio", "SettingsAudioPage"},
             {"local", "SettingsLocalPage"},
             {"streaming", "SettingsStreamingPage"},
             {"appearance", "SettingsAppearancePage"},
             {"myaccount", "SettingsMyAccountPage"}})
        expected += std::string(expected.size() > 1 ? "," : "") + "{\"id\":\"" + id + "\",\"title\":\"" +
                    Util::localizedString(key) + "\"}";
    expected += "]";
    for (const bool present : {true, false}) {
        withPresenters = present;
        const auto reply = send("GET", "/settings");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(header(reply, "Content-Type"), "application/json");
        EXPECT_EQ(reply.body, expected);
    }
    EXPECT_NE(send("GET", "/settings/").status, 200);
    // The token matches no login, so the answer must be 401 although the same path was served a
    // moment ago.
    const auto anonymous = curl({"-H", "X-App-Auth: 0000000000000000", url("/settings")});
    EXPECT_EQ(anonymous.status, 401);
}

TEST_F(SettingsRoutesTest, EveryParameterAcceptsItsValueAndReadsItBack)
{
    LibraryFile library;
    preferences = std::make_shared<Data::LibraryPreferences>(*library.db, secrets);
    const auto& rows = Remote::settingRows();
    // Pins the number of settings, so that a new row makes someone check that acceptedValue and
    // refusedValue suit it.
    ASSERT_EQ(rows.size(), 75u);
    // An identifier is the row's position in the table, so counting through the table covers them
    // all. Rows without a form take no value and are skipped.
    for (SettingId id = 0; id < static_cast<SettingId>(rows.size()); ++id) {
        const auto& row = rows[id];
        const std::string name(row.id);
        if (row.form == SettingForm::None) continue;
        const auto accepted = acceptedValue(row);
        EXPECT_EQ(send("POST", "/settings/parameter/" + name, "value=" + accepted.value).status, 204) << name;
        EXPECT_EQ(getValue(name), "{\"key\":\"" + name + "\",\"value\":\"" + accepted.readBack + "\"}") << name;
    }
    EXPECT_EQ(presenter->offMainCalls, 0);
    // The handed-on values the route derives.
    const auto handed = [&](const std::string& id) {
        for (const auto& change : presenter->changes)
            if (change.id == Remote::findSetting(id)) return change;
        ADD_FAILURE() << id;
        return SettingChange{};
    };
    EXPECT_EQ(std::get<std::uint64_t>(handed("audioUpsamplingAlgorithm").value), 3u);
    EXPECT_EQ(std::get<std::uint64_t>(handed("myaccountUpdateFreq").value), 1u);
    EXPECT_EQ(std::get<double>(handed("audioVolumeMaxLevel").value), 95.0);
    // The target rate is not in the posted value: it belongs to the row, so the setting for 88.2
    // kHz arrives with 88200.
    EXPECT_EQ(handed("audioUpsampling88_2Target").slotOrRate, 88200u);
    EXPECT_TRUE(handed("audioSwVolume").fromRemote);
    EXPECT_FALSE(handed("appearanceUseMediaKeys").fromRemote);
    const auto slot = handed("audioEffectFilterIdx2");
    // Slots count from zero while the names count from one, so Idx2 is slot 1. The posted 42
    // likewise becomes filter index 41, since a posted 0 is kept for switching the slot off.
    EXPECT_EQ(slot.slotOrRate, 1u);
    EXPECT_TRUE(slot.enabled);
    EXPECT_EQ(std::get<std::uint64_t>(slot.value), 41u);
    EXPECT_EQ(send("POST", "/settings/parameter/audioEffectFilterIdx2", "value=0").status, 204);
    EXPECT_EQ(getValue("audioEffectFilterIdx2"), R"({"key":"audioEffectFilterIdx2","value":"0"})");
    // The remote-control flag is a user default; the folder flag a library preference.
    EXPECT_EQ(send("POST", "/settings/parameter/appearanceUseAppleRemote", "value=0").status, 204);
    // Read straight from the user defaults, because the value returned by the route alone would
    // not show where it was stored.
    EXPECT_EQ(Util::UserDefaults::getInteger("UseAppleRemote"), 0);
    EXPECT_EQ(send("POST", "/settings/parameter/appearanceUseAppleRemote", "value=1").status, 204);
    EXPECT_EQ(Util::UserDefaults::getInteger("UseAppleRemote"), 1);
    // The folder flag's default is on: switching it off stores a row.
    EXPECT_EQ(send("POST", "/settings/parameter/folderShowDeepFetchedContents", "value=false").status, 204);
    EXPECT_EQ(getValue("folderShowDeepFetchedContents"), R"({"key":"folderShowDeepFetchedContents","value":"0"})");
    // The path is copied first because the database is closed before the file is opened from
    // outside. The preferences go before the database they were built on.
    const auto path = library.path;
    preferences.reset();
    library.db.reset();
    EXPECT_NE(sqliteShell(path, "SELECT value FROM preferences WHERE name = 'FolderShowDeepFetchedContents';"), "");
}

TEST_F(SettingsRoutesTest, ARefusedValueChangesNothing)
{
    LibraryFile library;
    preferences = std::make_shared<Data::LibraryPreferences>(*library.db, secrets);
    // Starts from a known state, so the check at the end shows that the refused value did not
    // switch the flag on.
    Util::UserDefaults::setInteger("UseAppleRemote", 0);
    const auto& rows = Remote::settingRows();
    for (SettingId id = 0; id < static_cast<SettingId>(rows.size()); ++id) {
        const std::string name(rows[id].id);
        EXPECT_EQ(send("POST", "/settings/parameter/" + name, "value=" + refusedValue(rows[id])).status, 404) << name;
    }
    // Values outside what the audio path can honour, and texts that are no number.
    for (const auto& [id, value] : std::vector<std::pair<std::string, std::string>>{
             {"audioLoadingBufferMaxSize", "255"},
             {"audioSoxBandwidth", "inf"},
             {"audioSoxBandwidth", "-infinity"},
             {"audioR8bBandwidth", "1e999"},
             {"audioVolumeMaxLevel", "101"},
             {"audioSoxFilterLength", "-1"},
             {"audioSoxFilterLength", "abc"},
             {"audioSoxFilterLength", "4294967296"},
             {"audioDeviceIntModeType", "2147483648"},
             {"audioSwVolume", ""},
             {"audioSwVolume", "yes"},
             {"myaccountUpdateCheck", "1"}})
        EXPECT_EQ(send("POST", "/settings/parameter/" + id, "value=" + value).status, 404) << id << " " << value;
    EXPECT_TRUE(presenter->changes.empty());
    EXPECT_EQ(Util::UserDefaults::getInteger("UseAppleRemote"), 0);
    // Still the default of on, so the refused text was not taken as false either.
    EXPECT_EQ(getValue("folderShowDeepFetchedContents"), R"({"key":"folderShowDeepFetchedContents","value":"1"})");
    // The library closes with this test: the server's stop must not save pages into it.
    preferences.reset();
}

TEST_F(SettingsRoutesTest, UnknownIdentifiersAndMissingValuesAnswerTheirStatusAndLogLine)
{
    struct Case {
        const char* behaviour;
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string logLine;
    };
    // The two methods differ for an unknown identifier. GET answers 404 and logs the key remark
    // before the method; POST answers 400 and logs the method, two spaces and then the remark. A
    // known identifier without a value is 400 with no such line, and reading the control that has
    // no value is 409.
    const std::vector<Case> cases = {
        {"GET of an identifier in other case", "GET", "/settings/parameter/AudioSwVolume", "", 404,
         kMalformed + "(invalid key) GET /settings/parameter/AudioSwVolume"},
        {"POST of it", "POST", "/settings/parameter/AudioSwVolume", "value=1", 400,
         kMalformed + "POST  (invalid key) /settings/parameter/AudioSwVolume"},
        {"POST without a value", "POST", "/settings/parameter/audioSwVolume", "other=1", 400, ""},
        {"POST without a value, the control without one", "POST", "/settings/parameter/myaccountUpdateCheck",
         "other=1", 400, ""},
        {"GET of the control without a value", "GET", "/settings/parameter/myaccountUpdateCheck", "", 409, ""},
        {"an action in other case", "POST", "/settings/action/SyncItunes", "", 400,
         kMalformed + "POST  (invalid key) /settings/action/SyncItunes"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const auto reply = send(c.method, c.path, c.body);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, c.status) << c.behaviour;
        EXPECT_TRUE(reply.body.empty()) << c.behaviour;
        if (c.logLine.empty())
            EXPECT_EQ(log.find(kMalformed), std::string::npos) << c.behaviour << log;
        else
            EXPECT_NE(log.find(c.logLine + "\n"), std::string::npos) << c.behaviour << log;
    }
    EXPECT_TRUE(presenter->changes.empty());
}

TEST_F(SettingsRoutesTest, AbsentOwnersReadZeroRefuseChangesAndActions)
{
    withPresenters = false;
    const auto& rows = Remote::settingRows();
    for (SettingId id = 0; id < static_cast<SettingId>(rows.size()); ++id) {
        const std::string name(rows[id].id);
        if (rows[id].form == SettingForm::None) continue;
        // With nobody to ask, a read still succeeds and gives zero, while a change with a
        // perfectly good value is 404, so the client is not told that it was stored.
        EXPECT_EQ(getValue(name), "{\"key\":\"" + name + "\",\"value\":\"0\"}");
        EXPECT_EQ(send("POST", "/settings/parameter/" + name, "value=" + acceptedValue(rows[id]).value).status, 404)
            << name;
    }
    // An action whose row names something it needs is 404 without it; one that needs nothing still
    // runs and answers 204.
    for (const auto& action : Remote::settingsActionRows())
        EXPECT_EQ(send("POST", "/settings/action/" + std::string(action.id)).status, action.needs ? 404 : 204)
            << action.id;
}

TEST_F(SettingsRoutesTest, AFailingReadOrChangeAnswers400)
{
    presenter->failingRead = *Remote::findSetting("audioUpsampling44_1Target");
    EXPECT_EQ(send("GET", "/settings/parameter/audioUpsampling44_1Target").status, 400);
    // Overrides only the change, so the failure comes from applying the value and not from reading
    // its text, which is valid here.
    class Refusing : public RecordingPresenter {
        void applySetting(const SettingChange&) override { throw std::runtime_error("Audio system not started"); }
    };
    presenter = std::make_shared<Refusing>();
    EXPECT_EQ(send("POST", "/settings/parameter/audioSwVolume", "value=1").status, 400);
}

TEST_F(SettingsRoutesTest, ActionsRunOnTheMainThreadAndTheDebugLogSwitchesOnce)
{
    for (const auto& action : Remote::settingsActionRows()) {
        // Left out because it ends the token this test sends with, and each later request would
        // then be 401. It has a test of its own.
        if (action.id == "appearanceRemoveAllPairedRemotes") continue;
        EXPECT_EQ(send("POST", "/settings/action/" + std::string(action.id), "ignored=1").status, 204) << action.id;
    }
    EXPECT_EQ(presenter->offMainCalls, 0);
    // The order is that of the action table. Starting and stopping the debug log do not appear,
    // because they go through setDebugLogRunning and are counted there.
    const std::vector<std::string> expected = {"audioVolumeStepDecrease",
                                               "audioVolumeStepIncrease",
                                               "askStopPlayback",
                                               "showPlaysWithCorvelanePopup",
                                               "syncItunes",
                                               "removeItunes",
                                               "analyzeTracksWithNoMbid",
                                               "localMaintenanceCheckIntegrity",
                                               "localMaintenanceReindex",
                                               "localMaintenanceDefrag",
                                               "localMaintenanceSortKeys",
                                               "appearanceResetAllWarnings",
                                               "myaccountUpdateCheck"};
    EXPECT_EQ(presenter->actions, expected);
    // Start then stop above; a second start while it runs does nothing.
    EXPECT_EQ(presenter->debugLogSwitches, 2);
    EXPECT_EQ(send("POST", "/settings/action/myaccountDebugLogStart").status, 204);
    EXPECT_EQ(send("POST", "/settings/action/myaccountDebugLogStart").status, 204);
    // Two more starts add only one switch, from 2 to 3: the second one finds the log already
    // running.
    EXPECT_EQ(presenter->debugLogSwitches, 3);
    EXPECT_TRUE(presenter->debugLog);
}

// An action its presenter has nothing to run for is 404, whether it runs before the reply
// or after it; the client is never told it ran.
TEST_F(SettingsRoutesTest, AnActionWithNothingToRunIs404NotDone)
{
    for (const char* name : {"analyzeTracksWithNoMbid", "myaccountUpdateCheck", "audioVolumeStepIncrease"}) {
        // Replaces the whole set, so only the action under test is without anything to run in this
        // round.
        presenter->unavailable = {name};
        presenter->actions.clear();
        EXPECT_EQ(send("POST", std::string("/settings/action/") + name).status, 404) << name;
        EXPECT_TRUE(presenter->actions.empty()) << name;
    }
    presenter->unavailable.clear();
    EXPECT_EQ(send("POST", "/settings/action/myaccountUpdateCheck").status, 204);
}

TEST_F(SettingsRoutesTest, StartingTheDebugLogTwiceSendsOneReloadEvent)
{
    // The audio page's reload, sent by the test after the two starts, marks the end.
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    // Runs on a thread of its own, because the call waits for the client to finish while this
    // thread has to keep the main queue moving for the server.
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents", token,
                        R"([{"until":"R{\"type\":\"settings\",\n\"page\":\"audio\"}"}])"});
    });
    // The actions may start only once the client is connected, since an event sent before that
    // would not reach it and the count below would be wrong.
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));
    EXPECT_EQ(send("POST", "/settings/action/myaccountDebugLogStart").status, 204);
    EXPECT_EQ(send("POST", "/settings/action/myaccountDebugLogStart").status, 204);
    // Sent the way the application controller sends it, by page name.
    control->sendSettingsReload("audio");
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    const std::string line = R"("R{\"type\":\"settings\",\n\"page\":\"myaccount\"}")";
    std::size_t count = 0;
    // Moves on by one character after each match, so every occurrence is counted. Exactly one is
    // expected although two starts were sent.
    for (std::size_t at = result.output.find(line); at != std::string::npos; at = result.output.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << result.output;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;
}

TEST_F(SettingsRoutesTest, RemovingThePairedRemotesEndsTheirTokens)
{
    // Shows that the token works before the removal, so the 401 at the end can only come from the
    // action.
    EXPECT_EQ(send("GET", "/settings").status, 200);
    EXPECT_EQ(send("POST", "/settings/action/appearanceRemoveAllPairedRemotes").status, 204);
    EXPECT_EQ(presenter->actions, std::vector<std::string>{"appearanceRemoveAllPairedRemotes"});
    EXPECT_TRUE(control->pairedDevices().all().empty());
    EXPECT_EQ(send("GET", "/settings").status, 401);
}

TEST(SettingValueReading, FormsReadTheirTextsWithoutTheLocale)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> unsigned32;
        std::optional<std::int32_t> signed32;
        double real;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The whole number readers stop at the first character that does not fit, so "1.5e2x" is 1 to
    // them and 150 as a real, and "0x1p3" is 0 against 8. A whole number out of range gives no
    // value, whereas a real turns into infinity or zero. A comma ends a real, so "95,5" is 95
    // whatever the locale says.
    const std::vector<Case> cases = {
        {"42abc", 42, 42, 42.0},
        {"007", 7, 7, 7.0},
        {" 1", std::nullopt, std::nullopt, 1.0},
        {"-1", std::nullopt, -1, -1.0},
        {"+1", std::nullopt, std::nullopt, 1.0},
        {"abc", std::nullopt, std::nullopt, 0.0},
        {"", std::nullopt, std::nullopt, 0.0},
        {"4294967295", 4294967295u, std::nullopt, 4294967295.0},
        {"4294967296", std::nullopt, std::nullopt, 4294967296.0},
        {"-2147483648", std::nullopt, -2147483648, -2147483648.0},
        {"1.5e2x", 1, 1, 150.0},
        {"0x1p3", 0, 0, 8.0},
        {"-0X10", std::nullopt, 0, -16.0},
        {"0x", 0, 0, 0.0},
        {"INF", std::nullopt, std::nullopt, inf},
        {"1e999", 1, 1, inf},
        {"1e-999", 1, 1, 0.0},
        {"95,5", 95, 95, 95.0},
        // Only the first 31 characters of a real are read.
        {"1234567890123456789012345678901999", std::nullopt, std::nullopt, 1234567890123456789012345678901.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Remote::readLeadingUnsigned(c.text, 4294967295u), c.unsigned32) << c.text;
        EXPECT_EQ(Remote::readLeadingSigned32(c.text), c.signed32) << c.text;
        EXPECT_EQ(Remote::readLeadingReal(c.text), c.real) << c.text;
    }
    // Checked apart from the table because NaN is not equal to itself, so a comparison there would
    // fail even for a right answer.
    EXPECT_TRUE(std::isnan(Remote::readLeadingReal("nan")));
    for (const auto& [text, flag] : std::vector<std::pair<std::string, std::optional<bool>>>{
             {"1", true}, {"true", true}, {"0", false}, {"false", false}, {"TRUE", std::nullopt},
             {" true", std::nullopt}, {"yes", std::nullopt}, {"", std::nullopt}})
        EXPECT_EQ(Remote::parseBoolValue(text), flag) << text;
}

}  // namespace
}  // namespace TestFile_remote_settings_SettingsRoutesTest
}  // namespace Corvelane::Testing
