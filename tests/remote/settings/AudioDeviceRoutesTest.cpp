// SPDX-License-Identifier: GPL-3.0-or-later
// The audio routes under /settings/audio against curl and the python3-websockets event
// client on 127.0.0.1, over a scripted audio system.

#include "remote/settings/AudioDeviceRoutes.h"

#include "foundation/strings/LocalizedString.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"

#include <stdexcept>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_AudioDeviceRoutesTest {
namespace {

using Remote::RemoteAudioDevice;
using Remote::RemoteAudioDevices;
using Remote::RemoteDeviceSettings;

// Kinds are 0 for a local output, 1 for UPnP and 2 for Chromecast. The model id is derived from
// the uid, so expected texts can be written without looking it up.
RemoteAudioDevice device(int kind, const std::string& uid, const std::string& name)
{
    RemoteAudioDevice d;
    d.kind = kind;
    d.uid = uid;
    d.modelUid = "model-" + uid;
    d.name = name;
    if (kind == 1) d.upnpAddress = "http://192.168.1.9:49152/desc.xml";
    return d;
}

// The outputs as the playback side would describe them. Every call comes on the main thread.
class FakeAudioSystem : public Remote::RemoteAudioSystem {
public:
    // Reports a wrong thread through a flag instead of failing here, so a test can check it at its
    // end. Before the system is started it throws, which is how the tests reach the 500 answers.
    RemoteAudioDevices devices() const override
    {
        if (!Dispatch::isMainThread()) builtOffMain = true;
        if (!started) throw std::runtime_error("Audio system not started");
        return state;
    }
    bool settingsLocked() const override { return locked; }
    // The notice from duringSwitch comes before the completion, which is handed to the main queue
    // and not called directly. Tests therefore run the pending jobs before they look at what a
    // switch left behind.
    void selectAudioDevice(std::function<void()> done) override
    {
        calls.push_back("select");
        if (duringSwitch) duringSwitch();
        Dispatch::runOnMain(std::move(done));
    }
    // A locked output refuses before anything is recorded and never runs the completion. Otherwise
    // the pick is stored and the call goes on through selectAudioDevice(), so it shows up as
    // "select". state.selected is not replaced by the pick.
    bool chooseDevice(int kind, const std::string& uid, const std::string& modelUid, const std::string& name,
                      std::function<void()> done) override
    {
        if (locked) return false;
        chosen = {std::to_string(kind), uid, modelUid, name};
        selectAudioDevice(std::move(done));
        return true;
    }
    void startUpnp() override { calls.push_back("upnp"); }
    void rescanRenderers() override { calls.push_back("rescan"); }
    // Changes the selected device in place, so a following devices() call already shows the new
    // options. The entries in state.known are copies and keep their old settings.
    void updateSelectedDevice(const std::function<void(RemoteDeviceSettings&)>& change) override
    {
        if (!started) throw std::runtime_error("Audio system not started");
        change(state.selected.settings);
    }
    void audioSystemChanged() override { calls.push_back("changed"); }

    RemoteAudioDevices state;
    bool started = true;
    bool locked = false;
    // Mutable because devices() is const and still has to leave a trace.
    mutable bool builtOffMain = false;
    // What the playback side does while it switches (its own audio-system notice).
    std::function<void()> duringSwitch;
    // Shared by all the recording methods, so a test can compare the order of select, upnp, rescan
    // and changed as well as their number.
    std::vector<std::string> calls;
    // The last pick: kind, uid, model and name.
    std::vector<std::string> chosen;
};

class FixedPages : public Remote::RemoteAudioSettingsPages {
public:
    // No page number means the overview; otherwise the number is echoed, which shows how the route
    // translated the last part of the path.
    std::string pageJson(std::optional<int> page) override
    {
        return page ? "{\"page\":" + std::to_string(*page) + "}" : "{\"overview\":true}";
    }
};

class AudioDeviceRoutesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The audio system already exists here because its member initialiser creates it, so the
        // state can be filled before any test body runs.
        audio->state.selected = device(0, "alsa:Dac:0", "USB DAC");
        audio->state.known = {audio->state.selected, device(1, "uuid:r1", "Streamer")};
        // The three callbacks capture the fixture and read its members at each call. A test can
        // therefore take the audio system away, change the interfaces or add the pages while the
        // host is running.
        host.audioSystem = [this] { return withAudio ? audio : nullptr; };
        host.networkInterfaces = [this] { return interfaces; };
        host.audioSettingsPages = [this] { return pages; };
    }
    // Posts under the given client's token, unlike send(), which takes none. The pending
    // main-queue jobs run before it returns, so the effects of one request are done before the
    // next is sent.
    CurlReply sendAs(const std::string& who, const std::string& path, const std::string& body)
    {
        auto reply = curl({"-X", "POST", "-H", "X-App-Auth: " + who, "--data", body, url(path)});
        Dispatch::MainQueue::instance().runPending();
        return reply;
    }

    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    bool withAudio = true;
    std::vector<Remote::NetworkInterface> interfaces;
    // Stays empty unless a test fills it, which makes the audio pages unavailable by default.
    std::shared_ptr<FixedPages> pages;
};

// A known renderer and two interfaces are passed in on purpose and must not appear at this level.
// The "type" number is 1 for UPnP only: a Chromecast device of kind 2 reports type 0 and is
// recognised by its deviceType.
TEST(AudioDevicesEventText, LevelOneHoldsOnlyTheActiveDeviceForEveryKind)
{
    const struct {
        int kind;
        std::string expected;
    } cases[] = {
        {0, R"(D{"active":{"uid":"u","modelId":"model-u","name":"N","type":0,"deviceType":"local"}})"},
        {1, R"(D{"active":{"uid":"u","modelId":"model-u","name":"N","type":1,"deviceType":"upnp"}})"},
        {2, R"(D{"active":{"uid":"u","modelId":"model-u","name":"N","type":0,"deviceType":"chromecast"}})"},
    };
    for (const auto& c : cases) {
        RemoteAudioDevices devices;
        devices.selected = device(c.kind, "u", "N");
        devices.known = {device(1, "r", "R")};
        EXPECT_EQ(Remote::audioDevicesEventText(devices, 1, {{"eth0", "Ethernet"}, {"wlan0", "Wi-Fi"}}, ""), c.expected);
    }
}

TEST(AudioDevicesEventText, LevelTwoListsRatesOptionsDevicesAndInterfacesInOrder)
{
    // The selected device is UPnP, so the active block carries all the uPnP options, and the known
    // list has one device of each kind to show how they are sorted into the lists.
    RemoteAudioDevices devices;
    devices.selected = device(1, "uuid:r1", "Streamer");
    devices.selected.pcmRates = {44100, 96000};
    devices.selected.dsdRates = {512};
    // The event numbers MQA differently from the device: detected kind 0 is sent as 1, kind 1 as 2
    // and kind 2 as 0. The override on the next line is passed through unchanged.
    devices.selected.detectedMqaKind = 0;
    devices.selected.settings.mqaOverride = 2;
    // A capability of 4 is sent as dopLevel 2, the reverse of the device request, where dopLevel=2
    // is stored as 4.
    devices.selected.settings.nativeDsdCapability = 4;
    devices.selected.settings.maxPcmRate = 192000;
    devices.selected.settings.maxDsdRate = 128;
    devices.selected.settings.maxPcmBitdepth = 24;
    devices.selected.settings.avoidRawPcm = true;
    devices.selected.effectiveDsdCapability = 3;
    // The selected device is also among the known ones. Its name is bare in the active block and
    // gets the "[UPnP] " prefix in the lists. Local outputs go to localDevices, the other two
    // kinds to networkDevices, and the entries there have no "type" member.
    devices.known = {device(0, "alsa:0", "DAC"), devices.selected, device(2, "cc", "Kitchen")};
    // The stored interface "gone0" is not in the list, so the first one, eth0, has to be reported
    // as active.
    const std::string text = Remote::audioDevicesEventText(
        devices, 2, {{"eth0", "Ethernet"}, {"wlan0", "Wi-Fi"}}, "gone0");
    // Titles are looked up the same way here as in the expected text's counterpart, so the test
    // does not depend on the wording of a language.
    const std::string title = Util::localizedString("SettingsAudioSelectDeviceTitle");
    const std::string footer = Util::localizedString("SettingsAudioSelectDeviceFooter");
    const std::string netTitle = Util::localizedString("SettingsAudioSelectNetworkTitle");
    const std::string netFooter = Util::localizedString("SettingsAudioSelectNetworkFooter");
    EXPECT_EQ(text,
              R"(D{"active":{"uid":"uuid:r1","modelId":"model-uuid:r1","name":"Streamer","type":1,"deviceType":"upnp",)"
              R"("pcmRates":[44100,96000],"dsdRates":[512],"mqa":1,"overrideMqa":2,"dopLevel":2,)"
              R"("uPnPMaxPcm":192000,"uPnPMaxDsd":128,"uPnPMaxBitdepth":24,"uPnPAvoidRawPcm":true,)"
              R"("uPnPNativeDsd":true,"uPnPUniversalGapless":false},)"
              R"("connected":[{"uid":"alsa:0","modelId":"model-alsa:0","name":"DAC","type":0,"deviceType":"local"},)"
              R"({"uid":"uuid:r1","modelId":"model-uuid:r1","name":"[UPnP] Streamer","type":1,"deviceType":"upnp"},)"
              R"({"uid":"cc","modelId":"model-cc","name":"[Chromecast] Kitchen","type":0,"deviceType":"chromecast"}],)"
              R"("audioDevicesTitle":")" + title + R"(","audioDevicesFooter":")" + footer + R"(",)"
              R"("localDevices":[{"uid":"alsa:0","modelId":"model-alsa:0","name":"DAC","deviceType":"local"}],)"
              R"("networkInterfacesTitle":")" + netTitle + R"(","networkInterfacesFooter":")" + netFooter + R"(",)"
              R"("networkInterfaces":[{"id":"eth0","name":"Ethernet"},{"id":"wlan0","name":"Wi-Fi"}],)"
              R"("activeNetworkInterface":"eth0",)"
              R"("networkDevices":[{"uid":"uuid:r1","modelId":"model-uuid:r1","name":"[UPnP] Streamer","deviceType":"upnp"},)"
              R"({"uid":"cc","modelId":"model-cc","name":"[Chromecast] Kitchen","deviceType":"chromecast"}]})");
}

// Each case starts from a plain local device, changes one thing and looks for fragments, so a new
// member in the event does not break it.
TEST(AudioDevicesEventText, OptionalMembersFollowTheDevice)
{
    const struct {
        const char* name;
        std::function<void(RemoteAudioDevices&)> set;
        // A fragment can stand for a whole group: "uPnP" being absent rules out every option that
        // starts that way. The closing quote in networkInterfaces\" ties the match to that key and
        // not to networkInterfacesTitle.
        std::vector<std::pair<std::string, bool>> members;  // fragment, present
        std::vector<Remote::NetworkInterface> interfaces;
    } cases[] = {
        {"no rate accepted: an empty array, no DSD key", [](RemoteAudioDevices&) {},
         {{R"("pcmRates":[])", true}, {"dsdRates", false}}, {}},
        {"own DSD: no dopLevel", [](RemoteAudioDevices& d) { d.selected.ownDsdCapability = 5; }, {{"dopLevel", false}}, {}},
        {"PCM only with DoP 1.1: level 2",
         [](RemoteAudioDevices& d) { d.selected.settings.nativeDsdCapability = 4; }, {{R"("dopLevel":2)", true}}, {}},
        {"local: no network options", [](RemoteAudioDevices&) {}, {{"uPnP", false}, {"chromecastForceHires", false}}, {}},
        {"chromecast: its one option",
         [](RemoteAudioDevices& d) {
             d.selected.kind = 2;
             d.selected.settings.forceHires = true;
         },
         {{R"("chromecastForceHires":true)", true}, {"uPnPMaxPcm", false}}, {}},
        {"one interface: neither list nor choice", [](RemoteAudioDevices&) {},
         {{"networkInterfaces\"", false}, {"activeNetworkInterface", false}}, {{"eth0", "Ethernet"}}},
        {"stored interface listed: it is the choice", [](RemoteAudioDevices&) {},
         {{R"("activeNetworkInterface":"wlan0")", true}}, {{"eth0", "Ethernet"}, {"wlan0", "Wi-Fi"}}},
        {"undetermined MQA is 0", [](RemoteAudioDevices& d) { d.selected.detectedMqaKind = 2; }, {{R"("mqa":0)", true}}, {}},
        {"decoder MQA is 2", [](RemoteAudioDevices& d) { d.selected.detectedMqaKind = 1; }, {{R"("mqa":2)", true}}, {}},
    };
    for (const auto& c : cases) {
        RemoteAudioDevices devices;
        devices.selected = device(0, "alsa:0", "DAC");
        c.set(devices);
        // wlan0 is the stored interface in every case. It becomes the choice only where the list
        // holds it, and with a single interface neither the list nor a choice is sent.
        const auto text = Remote::audioDevicesEventText(devices, 2, c.interfaces, "wlan0");
        for (const auto& [fragment, present] : c.members)
            EXPECT_EQ(text.find(fragment) != std::string::npos, present) << c.name << ": " << fragment << "\n" << text;
    }
}

TEST_F(AudioDeviceRoutesTest, MalformedRequestsAre400AndChangeNothing)
{
    // Both preferences get known values first, so a request that stored something before it was
    // refused would show up below.
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "before");
    Util::UserDefaults::setInteger("LocalAudioEngine", 0);
    // The level 99999999999 does not fit a 32-bit integer and is refused rather than cut down.
    // "Local" fails because the device words are case-sensitive, and nosuch0 because the fixture
    // offers no interfaces here.
    const struct {
        const char* path;
        const char* body;
    } cases[] = {
        {"/settings/audio/subscribe", "level=abc"},
        {"/settings/audio/subscribe", "other=1"},
        {"/settings/audio/subscribe", "level=99999999999"},
        {"/settings/audio/device", "uid=x&modelId=m"},
        {"/settings/audio/device", "uid=x&modelId=m&name=n&deviceType=Local"},
        {"/settings/audio/device", "uid=x&modelId=m&name=n"},
        {"/settings/audio/device", "uid=x&modelId=m&name=n&type=up"},
        {"/settings/audio/engine", "other=DirectMode"},
        {"/settings/audio/networkInterface", "other=eth0"},
        {"/settings/audio/networkInterface", "interface=nosuch0"},
    };
    for (const auto& c : cases) EXPECT_EQ(send("POST", c.path, c.body).status, 400) << c.path << " " << c.body;
    EXPECT_EQ(Util::UserDefaults::getString("PreferredAudioDeviceUID"), "before");
    EXPECT_EQ(Util::UserDefaults::getInteger("LocalAudioEngine"), 0);
    // The preferences alone would miss a switch that was started without storing anything, so the
    // audio system must not have been called either.
    EXPECT_TRUE(audio->calls.empty());
}

TEST_F(AudioDeviceRoutesTest, WithoutATokenTheRoutesRefuse)
{
    // The body suits only the subscribe route. That the others answer 401 as well and not 400
    // shows that the token is checked before the form.
    for (const char* path : {"/settings/audio/subscribe", "/settings/audio/device", "/settings/audio/engine",
                             "/settings/audio/networkInterface"})
        EXPECT_EQ(post(path, "level=1").status, 401) << path;
    EXPECT_EQ(curl({url("/settings/audio")}).status, 401);
}

// The fake keeps its local device selected whatever is picked, yet the UPnP and Chromecast options
// are applied. Which options count is thus decided by the kind in the request, not by the device
// selected before.
TEST_F(AudioDeviceRoutesTest, DeviceRequestStoresTheChoiceAndAppliesOnlyGivenOptions)
{
    // Expected values per request. The number in "96000x" is read up to the first other character,
    // giving 96000; dopLevel=2 is stored as 4, and dopLevel=7 changes nothing. Either type=1 or
    // deviceType=upnp alone is enough to name a UPnP device.
    const struct {
        const char* body;
        int kind;
        int maxPcmRate;
        int nativeDsd;
        bool forceHires;
    } cases[] = {
        {"uid=uuid:r1&modelId=m1&name=Streamer&type=1", 1, 0, 0, false},
        {"uid=uuid:r1&modelId=m1&name=Streamer&deviceType=upnp&upnpMaxPcm=0&dopLevel=2", 1, 0, 4, false},
        {"uid=uuid:r1&modelId=m1&name=Streamer&deviceType=upnp&upnpMaxPcm=96000x", 1, 96000, 0, false},
        {"uid=alsa:0&modelId=m0&name=DAC&type=0&dopLevel=7", 0, 0, 0, false},
        // An option of another kind is left alone.
        {"uid=alsa:0&modelId=m0&name=DAC&deviceType=local&chromecastForceHires=1&upnpMaxPcm=48000", 0, 0, 0, false},
        {"uid=cc&modelId=mc&name=Kitchen&deviceType=chromecast&chromecastForceHires=1", 2, 0, 0, true},
    };
    for (const auto& c : cases) {
        // Options are written into the same selected device each time, so without this reset a
        // value from one case would pass for the result of the next.
        audio->state.selected.settings = {};
        audio->calls.clear();
        EXPECT_EQ(send("POST", "/settings/audio/device", c.body).status, 200) << c.body;
        // The options are written in the switch's completion, which waits on the main queue, so
        // nothing can be compared before it has run.
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(audio->chosen.size(), 4u) << c.body;
        EXPECT_EQ(audio->chosen[0], std::to_string(c.kind)) << c.body;
        EXPECT_EQ(audio->state.selected.settings.maxPcmRate, c.maxPcmRate) << c.body;
        EXPECT_EQ(audio->state.selected.settings.nativeDsdCapability, c.nativeDsd) << c.body;
        EXPECT_EQ(audio->state.selected.settings.forceHires, c.forceHires) << c.body;
        // Exactly one switch followed by two change notices; a second switch or a notice ahead of
        // the first would fail here.
        EXPECT_EQ(audio->calls, (std::vector<std::string>{"select", "changed", "changed"})) << c.body;
        // A flag left set would swallow the next event, one that has nothing to do with this
        // switch.
        EXPECT_FALSE(control->currentServer()->skipNextAudioDevicesEvent.load());
    }
    // The pick from the last case, checked in full: the model id is the one sent in the request,
    // not one taken from a known device.
    EXPECT_EQ(audio->chosen, (std::vector<std::string>{"2", "cc", "mc", "Kitchen"}));
}

// A lock is not an error to the client: both requests are well formed and answer 200, but neither
// preference changes and no switch starts.
TEST_F(AudioDeviceRoutesTest, LockedOutputKeepsEverythingAndStillAnswers200)
{
    audio->locked = true;
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "alsa:Dac:0");
    Util::UserDefaults::setInteger("LocalAudioEngine", 0);
    EXPECT_EQ(send("POST", "/settings/audio/device", "uid=uuid:r1&modelId=m&name=R&type=1").status, 200);
    EXPECT_EQ(send("POST", "/settings/audio/engine", "engine=DirectMode").status, 200);
    EXPECT_EQ(Util::UserDefaults::getString("PreferredAudioDeviceUID"), "alsa:Dac:0");
    EXPECT_EQ(Util::UserDefaults::getInteger("LocalAudioEngine"), 0);
    EXPECT_TRUE(audio->calls.empty());
}

TEST_F(AudioDeviceRoutesTest, EngineWordsAreExact)
{
    // CoreAudio stores 0, the value already there, so only the switch tells it apart from the
    // unknown words. Those answer 200 too but neither store nor switch anything.
    const struct {
        const char* word;
        int stored;
        bool switched;
    } cases[] = {{"DirectMode", 1, true}, {"CoreAudio", 0, true}, {"directmode", 0, false}, {"Other", 0, false}};
    for (const auto& c : cases) {
        Util::UserDefaults::setInteger("LocalAudioEngine", 0);
        audio->calls.clear();
        EXPECT_EQ(send("POST", "/settings/audio/engine", std::string("engine=") + c.word).status, 200) << c.word;
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(Util::UserDefaults::getInteger("LocalAudioEngine"), c.stored) << c.word;
        EXPECT_EQ(!audio->calls.empty(), c.switched) << c.word;
    }
}

TEST_F(AudioDeviceRoutesTest, NetworkInterfaceMustBeAUsableOne)
{
    // The interfaces must be filled before the request, since only a listed id is accepted.
    interfaces = {{"eth0", "Ethernet"}, {"wlan0", "Wi-Fi"}};
    EXPECT_EQ(send("POST", "/settings/audio/networkInterface", "interface=wlan0").status, 200);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(Util::UserDefaults::getString("UPnpNetworkInterface"), "wlan0");
    // UPnP is started on the new interface before the output is selected again, and the change
    // notice comes last.
    EXPECT_EQ(audio->calls, (std::vector<std::string>{"upnp", "select", "changed"}));
    // Ids are compared exactly. The refused WLAN0 must leave the earlier choice in the
    // preferences.
    EXPECT_EQ(send("POST", "/settings/audio/networkInterface", "interface=WLAN0").status, 400);
    EXPECT_EQ(Util::UserDefaults::getString("UPnpNetworkInterface"), "wlan0");
}

TEST_F(AudioDeviceRoutesTest, SubscribeWithoutAnAudioSystemIs500AndKeepsTheLevel)
{
    withAudio = false;
    // The level is stored even though the event cannot be built, so the client counts as
    // subscribed after a 500.
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=1").status, 500);
    EXPECT_EQ(control->currentServer()->highestAudioDevicesLevel(), 1);
    // Leaving needs no event, so it succeeds without an audio system.
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=0").status, 200);
    // The second way to fail: the audio system is there again but throws because it is not
    // started. The level "2abc" is read as 2, in contrast to "abc", which is refused as malformed.
    audio->started = false;
    withAudio = true;
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=2abc").status, 500);
    EXPECT_EQ(control->currentServer()->highestAudioDevicesLevel(), 2);
}

TEST_F(AudioDeviceRoutesTest, DeviceSwitchWithoutAnOutputNeverEndsTheMainQueueJob)
{
    // The switch's completion finds no output: its device writes are given up, the event is
    // logged away, and the preferences still hold the options.
    audio->started = false;
    // The output's own change notice during the switch takes the skip, so the completion's
    // first event fails too.
    audio->duringSwitch = [this] { Remote::notifyAudioSystemChanged(*control); };
    // The answer is 500, but the subscription at level 2 stands, so the switch below really has an
    // event to build and to fail on.
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=2").status, 500);
    EXPECT_EQ(send("POST", "/settings/audio/device", "uid=u&modelId=m&name=n&type=0&overrideMqa=2").status, 200);
    Dispatch::MainQueue::instance().runPending();
    // The option reached the preferences although it could not be written to the device, and the
    // skip is used up, so no later event is lost to it.
    EXPECT_EQ(Util::UserDefaults::getInteger("MqaDeviceOverrideSetting"), 2);
    EXPECT_FALSE(control->currentServer()->skipNextAudioDevicesEvent.load());
}

TEST_F(AudioDeviceRoutesTest, AudioPagesWithoutAPresenterAreUnavailable)
{
    // Both the overview and a single page are refused while there is no presenter, with a body
    // that names the reason.
    for (const char* path : {"/settings/audio", "/settings/audio/upsampling"}) {
        const auto reply = send("GET", path);
        EXPECT_EQ(reply.status, 409) << path;
        EXPECT_EQ(reply.body, "{\"error\":\"unavailable\"}") << path;
    }
    // Takes effect at once because the host's callback reads this member again for each request.
    pages = std::make_shared<FixedPages>();
    // The last part of the path picks the page: upsampling is 2 and dacInput is 6. Words are
    // case-sensitive, and one that is not known falls back to the overview instead of answering
    // 404.
    const struct {
        const char* path;
        const char* body;
    } cases[] = {{"/settings/audio", "{\"overview\":true}"},
                 {"/settings/audio/upsampling", "{\"page\":2}"},
                 {"/settings/audio/dacInput", "{\"page\":6}"},
                 {"/settings/audio/Upsampling", "{\"overview\":true}"},
                 {"/settings/audio/nonsense", "{\"overview\":true}"}};
    for (const auto& c : cases) {
        const auto reply = send("GET", c.path);
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
        EXPECT_EQ(header(reply, "Content-Type"), "application/json");
    }
}

TEST_F(AudioDeviceRoutesTest, EachClientGetsEventDAtItsOwnLevel)
{
    const std::string second = pairAndLogin("second-device");
    interfaces = {{"eth0", "Ethernet"}, {"wlan0", "Wi-Fi"}};
    // The expected texts come from the same function the route's events use; its output is pinned
    // by the tests above. The brief form can be built without interfaces because level one does
    // not contain them.
    const RemoteAudioDevices before = audio->state;
    const std::string brief = Remote::audioDevicesEventText(before, 1, {}, "");
    const std::string full = Remote::audioDevicesEventText(before, 2, interfaces, "");
    // Each watcher is given a text and how often it must arrive. The requests run only inside the
    // callback, so both clients are listening by the time the first event goes out.
    const auto results = watch({{token, {{brief, 2}}}, {second, {{full, 2}}}}, [&] {
        EXPECT_EQ(sendAs(token, "/settings/audio/subscribe", "level=1").status, 200);
        EXPECT_EQ(sendAs(second, "/settings/audio/subscribe", "level=2").status, 200);
        // One client leaving the event does not silence the other.
        EXPECT_EQ(sendAs(token, "/settings/audio/subscribe", "level=0").status, 200);
        // Naming the engine already in use still causes a switch, and with it an event. The sender
        // has left by now, so only the second client may get it.
        EXPECT_EQ(sendAs(token, "/settings/audio/engine", "engine=CoreAudio").status, 200);
        Dispatch::MainQueue::instance().runPending();
    });
    ASSERT_EQ(results.size(), 2u);
    // The first client got the brief form twice (its subscription and the second's) and
    // nothing after it left; the second got the full form at its subscription and the switch.
    EXPECT_NE(results[0].output.find("DONE"), std::string::npos) << results[0].output;
    // The fragment runs from the active device into "pcmRates", which only the full form has at
    // that point. Finding it here would mean that the other client's level had leaked into this
    // one. The backslashes are there because the watcher prints the message as a quoted string.
    EXPECT_EQ(results[0].output.find("\"D{\\\"active\\\":{\\\"uid\\\":\\\"alsa:Dac:0\\\",\\\"modelId\\\":\\\"model-alsa:Dac:0\\\",\\\"name\\\":\\\"USB DAC\\\",\\\"type\\\":0,\\\"deviceType\\\":\\\"local\\\",\\\"pcmRates"),
              std::string::npos);
    EXPECT_NE(results[1].output.find("DONE"), std::string::npos) << results[1].output;
    // Covers every event built during the test, whichever request caused it.
    EXPECT_FALSE(audio->builtOffMain);
}

TEST_F(AudioDeviceRoutesTest, ADeviceSwitchSendsOneEventWithTheNewOptions)
{
    // Subscribing sends an event of its own, so it is done before the watcher starts and cannot be
    // counted below.
    ASSERT_EQ(send("POST", "/settings/audio/subscribe", "level=2").status, 200);
    RemoteAudioDevices after = audio->state;
    // Only the override differs from the present state. The fake does not take over the model id
    // or name of the pick, so the expected text keeps those of the selected device.
    after.selected.settings.mqaOverride = 1;
    const std::string expected = Remote::audioDevicesEventText(after, 2, {}, "");
    const auto results = watch({{token, {{expected, 1}}}}, [&] {
        EXPECT_EQ(send("POST", "/settings/audio/device", "uid=alsa:Dac:0&modelId=m&name=USB+DAC&type=0&overrideMqa=1").status,
                  200);
        Dispatch::MainQueue::instance().runPending();
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].output.find("DONE"), std::string::npos) << results[0].output;
    // The only event is the one with the new value: the one the switch caused with the old
    // options was swallowed.
    std::size_t events = 0;
    // Counts every event of this kind whatever its content, because the watcher's own count covers
    // only the expected text. Searching on from at + 1 keeps the loop from finding the same place
    // again.
    for (std::size_t at = results[0].output.find("\"D{"); at != std::string::npos; at = results[0].output.find("\"D{", at + 1))
        ++events;
    EXPECT_EQ(events, 1u) << results[0].output;
}

}  // namespace
}  // namespace TestFile_remote_settings_AudioDeviceRoutesTest
}  // namespace Corvelane::Testing
