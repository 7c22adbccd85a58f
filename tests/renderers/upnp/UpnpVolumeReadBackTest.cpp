// SPDX-License-Identifier: GPL-3.0-or-later
// What the renderer output believes after a volume, dB volume or mute request: the renderer's
// own answers read back, a renderer gone dropped, the display refreshed only for a change,
// and a value asked for meanwhile sent only when the renderer does not already have it. The
// completions run here on the test's thread against the scripted stack; a request they send
// is held at the stack, so that whether one went out shows in the busy flag.

#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/audio/output/TestPreferences.h"
#include "tests/renderers/upnp/ScriptedUpnpDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>


namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpVolumeReadBackTest {
namespace {

using Answer = ::Corvelane::Testing::FakeUpnpStack::Answer;

class VolumeClient final : public Audio::OutputClient {
public:
    void refreshVolumeDisplay() override { ++refreshes; }
    void stop(int reason) override { stops.push_back(reason); }
    void reselectDevice(bool) override { ++reselects; }
    int refreshes = 0;
    int reselects = 0;
    std::vector<int> stops;
};

// Holds every request that sets something until the test lets it go.
using SetGate = ::Corvelane::Testing::AnswerGate;

const Answer kUnreachable{Platform::kUpnpSocketConnect, ""};
const Answer kRefused{501, ""};

Answer volumeAnswer(int v) { return {0, "<r><CurrentVolume>" + std::to_string(v) + "</CurrentVolume></r>"}; }
Answer muteAnswer(bool m) { return {0, std::string("<r><CurrentMute>") + (m ? "1" : "0") + "</CurrentMute></r>"}; }

enum class Completion { volume, volumeDb, mute };

struct Case {
    const char* name;
    Completion completion;
    ActionResult result;
    bool dbSupported;
    Answer getVolume;
    Answer getMute;
    std::optional<double> queued;  // the renderer's fraction (or dB) asked for meanwhile
    // Expected: the questions asked, in order; the copies afterwards (a value sent is shown
    // while it is on its way); refreshes; dropped.
    std::vector<std::string> reads;
    double volume;
    bool muted;
    int refreshes;
    bool dropped;
    bool sentQueued;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Before each case the output holds volume 0.5, dB -6, muted, with a request on its way.
const std::vector<Case> kCases = {
    {"a refused volume request reads nothing back", Completion::volume, kActionFailed, true, volumeAnswer(30),
     muteAnswer(false), std::nullopt, {}, 0.5, true, 0, false, false},
    {"a refused volume request lets the value asked for meanwhile go out", Completion::volume, kActionFailed, false,
     volumeAnswer(50), muteAnswer(true), 0.5, {}, 0.5, true, 0, false, true},
    {"a renderer gone with the request is dropped", Completion::volume, kActionUnreachable, false, volumeAnswer(30),
     muteAnswer(false), std::nullopt, {}, 0.5, true, 0, true, false},
    {"a renderer gone at the read-back is dropped", Completion::volume, kActionOk, false, kUnreachable,
     muteAnswer(false), std::nullopt, {"GetVolume"}, 0.5, true, 0, true, false},
    {"a renderer gone at the mute read is dropped", Completion::volume, kActionOk, false, volumeAnswer(30),
     kUnreachable, std::nullopt, {"GetVolume", "GetMute"}, 0.3, true, 0, true, false},
    {"the renderer's volume is read back and shown", Completion::volume, kActionOk, false, volumeAnswer(30),
     muteAnswer(true), std::nullopt, {"GetVolume", "GetMute"}, 0.3, true, 1, false, false},
    {"nothing changed: the display is not refreshed", Completion::volume, kActionOk, false, volumeAnswer(50),
     muteAnswer(true), std::nullopt, {"GetVolume", "GetMute"}, 0.5, true, 0, false, false},
    {"the dB volume is read back where the renderer has one", Completion::volume, kActionOk, true, volumeAnswer(50),
     muteAnswer(true), std::nullopt, {"GetVolume", "GetVolumeDB", "GetMute"}, 0.5, true, 0, false, false},
    {"no mute value shows the renderer unmuted", Completion::volume, kActionOk, false, volumeAnswer(50), kRefused,
     std::nullopt, {"GetVolume", "GetMute"}, 0.5, false, 1, false, false},
    {"a failed volume read keeps the volume", Completion::volume, kActionOk, false, kRefused, muteAnswer(true),
     std::nullopt, {"GetVolume", "GetMute"}, 0.5, true, 0, false, false},
    {"a value asked for meanwhile goes out when the renderer has another", Completion::volume, kActionOk, false,
     volumeAnswer(30), muteAnswer(true), 0.7, {"GetVolume", "GetMute"}, static_cast<double>(0.7f), true, 1, false,
     true},
    {"a value asked for meanwhile that the renderer already has stays", Completion::volume, kActionOk, false,
     volumeAnswer(70), muteAnswer(true), 0.705, {"GetVolume", "GetMute"}, 0.7, true, 1, false, false},
    {"a dB request reads the three values back", Completion::volumeDb, kActionOk, true, volumeAnswer(50),
     muteAnswer(true), std::nullopt, {"GetVolume", "GetVolumeDB", "GetMute"}, 0.5, true, 0, false, false},
    {"a dB value asked for meanwhile goes out when it differs", Completion::volumeDb, kActionOk, true,
     volumeAnswer(50), muteAnswer(true), -20.0, {"GetVolume", "GetVolumeDB", "GetMute"}, 0.5, true, 0, false, true},
    {"a dB value the renderer already has stays", Completion::volumeDb, kActionOk, true, volumeAnswer(50),
     muteAnswer(true), -10.0, {"GetVolume", "GetVolumeDB", "GetMute"}, 0.5, true, 0, false, false},
    {"a renderer refusing dB volumes is announced again without them", Completion::volumeDb, kActionNotImplemented,
     true, volumeAnswer(30), muteAnswer(false), std::nullopt, {}, 0.5, true, 1, false, false},
    {"a refused mute request changes nothing", Completion::mute, kActionFailed, true, volumeAnswer(30),
     muteAnswer(false), std::nullopt, {}, 0.5, true, 0, false, false},
    {"a mute request reads volume and mute back, no dB", Completion::mute, kActionOk, true, volumeAnswer(50),
     muteAnswer(false), std::nullopt, {"GetVolume", "GetMute"}, 0.5, false, 1, false, false},
    {"a renderer gone with the mute request is dropped", Completion::mute, kActionUnreachable, false,
     volumeAnswer(50), muteAnswer(false), std::nullopt, {}, 0.5, true, 0, true, false},
};

class UpnpVolumeReadBack : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        client = std::make_shared<VolumeClient>();
        device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack);
        device->renderingControl->controlUrl = "http://127.0.0.2:1/rc";
        device->renderingControl->eventUrl = "http://127.0.0.2:1/rc-evt";
        device->renderingControl->maxVolume = 100;
        device->renderingControl->minVolumeDb = -100;
        device->renderingControl->maxVolumeDb = 0;
        device->hasVolumeControl = true;
        device->volume = 0.5;
        device->volumeDbValue = -10.0;
        device->muted = true;
        auto gate = this->gate;
        stack->onAction = [gate](const ::Corvelane::Testing::RecordedAction& a) {
            if (a.action.rfind("Set", 0) == 0)
                gate->pass();
        };
    }
    void TearDown() override
    {
        gate->release();
        stack->onAction = nullptr;
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    std::vector<std::string> reads()
    {
        std::vector<std::string> names;
        for (const auto& a : stack->actionsCopy())
            if (a.action.rfind("Get", 0) == 0)
                names.push_back(a.action);
        return names;
    }

    std::shared_ptr<SetGate> gate = std::make_shared<SetGate>();
    std::shared_ptr<::Corvelane::Testing::FakeUpnpStack> stack;
    std::shared_ptr<VolumeClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
};

TEST_P(UpnpVolumeReadBack, TheRenderersAnswersDecide)
{
    const Case& c = GetParam();
    stack->answer("GetVolume", {c.getVolume});
    stack->answer("GetVolumeDB", {{0, "<r><CurrentVolume>-2560</CurrentVolume></r>"}});
    stack->answer("GetMute", {c.getMute});
    device->volumeDbSupported = c.dbSupported;
    switch (c.completion) {
    case Completion::volume:
        device->volumeBusy = true;
        if (c.queued) device->queuedVolume = *c.queued;
        device->onVolumeSet(c.result);
        break;
    case Completion::volumeDb:
        device->volumeDbBusy = true;
        if (c.queued) device->queuedVolumeDb = *c.queued;
        device->onVolumeDbSet(c.result);
        break;
    case Completion::mute:
        device->onMuteSet(c.result);
        break;
    }
    Dispatch::MainQueue::instance().runPending();

    EXPECT_EQ(reads(), c.reads);
    EXPECT_DOUBLE_EQ(device->volume.load(), c.volume);
    EXPECT_EQ(device->muted.load(), c.muted);
    EXPECT_EQ(client->refreshes, c.refreshes);
    EXPECT_EQ(device->hasSelectedDevice(), !c.dropped);
    if (c.dropped) {
        EXPECT_EQ(client->stops, std::vector<int>{1});
        return;
    }
    // A request sent now is held at the stack and keeps its busy flag; otherwise the flag is
    // clear and nothing waits.
    const bool busy = c.completion == Completion::volumeDb ? device->volumeDbBusy.load() : device->volumeBusy.load();
    EXPECT_EQ(busy, c.sentQueued);
    if (c.sentQueued) {
        // Let it go: it is read back in turn.
        const auto reads = stack->actionsNamed("GetMute").size();
        gate->release();
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return stack->actionsNamed("GetMute").size() == reads + 1; }, std::chrono::seconds(20)));
    }
    EXPECT_FALSE(device->queuedVolume.has_value());
    EXPECT_FALSE(device->queuedVolumeDb.has_value());
    if (c.completion == Completion::volumeDb && c.result == kActionNotImplemented) {
        EXPECT_FALSE(device->volumeDbSupported.load());
        EXPECT_DOUBLE_EQ(device->volumeDb(1), static_cast<double>(static_cast<float>(20.0 * std::log10(0.5))))
            << "the dB shown is the level's";
    }
}

INSTANTIATE_TEST_SUITE_P(Completions, UpnpVolumeReadBack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// Two volume changes in quick succession, as a slider sends them: the first goes out at once,
// the second waits for the first one's read-back and then goes out, the renderer reporting
// another volume.
TEST(UpnpVolumeQueue, TheSecondOfTwoQuickChangesFollowsTheFirstsReadBack)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    auto client = std::make_shared<VolumeClient>();
    auto device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack);
    device->renderingControl->controlUrl = "http://127.0.0.2:1/rc";
    device->renderingControl->maxVolume = 100;
    device->hasVolumeControl = true;
    auto gate = std::make_shared<SetGate>();
    stack->onAction = [gate](const ::Corvelane::Testing::RecordedAction& a) {
        if (a.action == "SetVolume")
            gate->pass();
    };
    stack->answer("GetVolume", {volumeAnswer(20), volumeAnswer(60)});
    stack->answer("GetMute", {muteAnswer(false)});
    device->setVolumeScalar(1, 0.2);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return stack->actionsNamed("SetVolume").size() == 1; },
                                                         std::chrono::seconds(20)));
    device->setVolumeScalar(1, 0.6);
    EXPECT_EQ(stack->actionsNamed("SetVolume").size(), 1u) << "the second waits";
    gate->release();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return stack->actionsNamed("GetMute").size() == 2 && !device->volumeBusy.load(); }, std::chrono::seconds(20)));
    const auto sets = stack->actionsNamed("SetVolume");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].arguments[2].second, "20");
    EXPECT_EQ(sets[1].arguments[2].second, "60");
    EXPECT_DOUBLE_EQ(device->volume.load(), 0.6);
    stack->onAction = nullptr;
    device.reset();
    Dispatch::MainQueue::instance().clear();
}

// A renderer shutting down says bye-bye, which ends its selection; an advertisement it sent
// before, handled after, lists it again. The next request finds its port closed and removes
// it, though it is no longer the one selected.
TEST(UpnpVolumeQueue, ARendererListedAgainAfterItsByeByeLeavesWithTheRequestThatFindsItGone)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    auto client = std::make_shared<VolumeClient>();
    auto device = std::make_shared<UpnpRendererDevice>(client, nullptr, stack);
    device->startControlPoint();
    const std::string udn = "uuid:leaving";
    stack->documents["http://127.0.0.2:8080/d.xml"] =
        "<root><device><friendlyName>Den</friendlyName><serviceList>"
        "<service><serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>"
        "<controlURL>/cm</controlURL><eventSubURL>/cm-evt</eventSubURL></service>"
        "<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
        "<controlURL>/avt</controlURL><eventSubURL>/avt-evt</eventSubURL></service>"
        "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
        "<controlURL>/rc</controlURL><eventSubURL>/rc-evt</eventSubURL></service>"
        "</serviceList></device></root>";
    stack->answer("GetProtocolInfo", {{0, "<r><Sink>http-get:*:audio/wav:*</Sink></r>"}});
    stack->answer("GetVolume", {volumeAnswer(50)});
    stack->answer("GetMute", {muteAnswer(false)});
    Platform::UpnpDiscoveryInfo alive;
    alive.kind = Platform::UpnpDiscoveryKind::alive;
    alive.deviceId = udn;
    alive.location = "http://127.0.0.2:8080/d.xml";
    alive.senderHost = "127.0.0.2";
    device->handleDiscovery(alive);
    ASSERT_EQ(device->devicesCopy().size(), 1u);
    bool opened = false;
    device->openDevice(udn, "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return opened; }, std::chrono::seconds(20)));
    ASSERT_TRUE(device->hasVolumeControl.load());

    Platform::UpnpDiscoveryInfo byeBye;
    byeBye.kind = Platform::UpnpDiscoveryKind::byeBye;
    byeBye.deviceId = udn;
    device->handleDiscovery(byeBye);
    EXPECT_TRUE(device->devicesCopy().empty());
    device->handleDiscovery(alive);
    ASSERT_EQ(device->devicesCopy().size(), 1u) << "listed again";
    Dispatch::MainQueue::instance().runPending();
    const int reselects = client->reselects;

    stack->answer("SetVolume", {kUnreachable});
    device->setVolumeScalar(1, 0.2);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return device->devicesCopy().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(stack->actionsNamed("SetVolume").size(), 1u);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_GT(client->reselects, reselects);
    device.reset();
    Dispatch::MainQueue::instance().clear();
}

// The user's maximum volume, for every place of the slider and every range of renderer: the
// level sent to the renderer never exceeds the limit's share of its range, and the slider's top
// reaches it; a place asked for while a request is on its way is held to the limit as well, and
// so is a dB volume.
TEST(UpnpVolumeLimit, NoPlaceOfTheSliderSendsMoreThanTheLimit)
{
    const double limits[] = {100, 80, 50, 33, 1};
    const int ranges[] = {100, 30, 255};
    const double places[] = {0.0, 0.01, 0.25, 0.5, 0.75, 0.999, 1.0, 1.5};
    for (const double limit : limits) {
        Audio::Testing::PreferencesScope preferences({{"CVLVolumeMaxLevel", limit}});
        for (const int range : ranges) {
            auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
            auto client = std::make_shared<VolumeClient>();
            auto device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack);
            device->renderingControl->controlUrl = "http://127.0.0.2:1/rc";
            device->renderingControl->maxVolume = range;
            device->renderingControl->minVolumeDb = -100;
            device->renderingControl->maxVolumeDb = 0;
            device->hasVolumeControl = true;
            const auto idle = [&] { return !device->volumeBusy.load() && !device->volumeDbBusy.load(); };
            const auto sentLevel = [&](const char* action) {
                const auto sent = stack->actionsNamed(action);
                return sent.empty() ? std::int64_t(-1) : std::stoll(sent.back().arguments[2].second);
            };
            const std::int64_t ceiling = static_cast<std::int64_t>(range * limit / 100.0 + 1e-9);
            for (const double place : places) {
                SCOPED_TRACE(std::to_string(limit) + "% of " + std::to_string(range) + " at " + std::to_string(place));
                device->setVolumeScalar(1, place);
                ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(idle, std::chrono::seconds(10)));
                const std::int64_t level = sentLevel("SetVolume");
                EXPECT_LE(level, ceiling);
                EXPECT_EQ(level, static_cast<std::int64_t>(std::trunc(range * std::min(1.0, place) * limit / 100.0)));
                if (place >= 1.0) {
                    EXPECT_EQ(level, static_cast<std::int64_t>(std::trunc(range * limit / 100.0)));
                }
            }
            // The top asked for while another place is on its way goes out once that is
            // answered, held to the limit too.
            auto gate = std::make_shared<::Corvelane::Testing::AnswerGate>();
            stack->onAction = [gate](const ::Corvelane::Testing::RecordedAction& a) {
                if (a.action == "SetVolume")
                    gate->pass();
            };
            device->setVolumeScalar(1, 0.1);
            ASSERT_TRUE(gate->awaitReached(10));
            device->setVolumeScalar(1, 1.0);
            gate->release();
            // Unless both places are one step of the renderer's, which it has already.
            const bool oneStep = std::trunc(range * 0.1 * limit / 100.0) == std::trunc(range * limit / 100.0);
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] { return idle() && stack->actionsNamed("SetVolume").size() == std::size(places) + (oneStep ? 1 : 2); },
                std::chrono::seconds(10)))
                << limit << "% of " << range << ": the place asked for meanwhile never went out";
            EXPECT_EQ(sentLevel("SetVolume"), static_cast<std::int64_t>(std::trunc(range * limit / 100.0))) << limit << "% of " << range;
            stack->onAction = nullptr;
            // A renderer with dB volumes: the top and beyond are held to the limit's dB.
            device->volumeDbSupported = true;
            const double limitDb = 20.0 * std::log10(limit / 100.0);
            for (const double dB : {-60.0, -6.0, 0.0, 6.0}) {
                device->setVolumeDb(1, dB);
                ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(idle, std::chrono::seconds(10)));
                EXPECT_LE(sentLevel("SetVolumeDB"), static_cast<std::int64_t>(std::trunc(std::min(dB, limitDb) * 256.0)))
                    << limit << "% at " << dB << " dB";
            }
            device.reset();
            Dispatch::MainQueue::instance().clear();
        }
    }
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpVolumeReadBackTest
}  // namespace Corvelane::Renderers
