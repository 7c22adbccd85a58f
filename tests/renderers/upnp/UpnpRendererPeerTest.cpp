#include "audio/output/OutputClient.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/renderers/upnp/UpnpTestNamespace.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpRendererPeerTest {
namespace {

constexpr const char* kRendererUdn = "uuid:11111111-2222-3333-4444-555555555555";

// The playback controller as far as these tests need it: what the device told it.
class PeerClient final : public Audio::OutputClient {
public:
    void reselectDevice(bool) override { ++reselects; }
    void stop(int reason) override { stops.push_back(reason); }
    void onSlotFinished(int slot) override
    {
        finished.push_back(slot);
        if (onFinished)
            onFinished(slot);
    }
    void reloadCurrentTrack() override { ++reloads; }
    void refreshVolumeDisplay() override { ++volumeRefreshes; }
    void deviceVolumeChanged() override { ++volumeEvents; }
    void setTransportEnabled(int mask) override { masks.push_back(mask); }
    int reselects = 0;
    int reloads = 0;
    int volumeRefreshes = 0;
    int volumeEvents = 0;
    std::vector<int> stops;
    std::vector<int> finished;
    std::vector<int> masks;
    std::function<void(int)> onFinished;
};

bool pumpUntil(const std::function<bool()>& done, int seconds)
{
    return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(seconds));
}

// Fills a play slot of the device with `frames` frames of distinct 16-bit stereo bytes.
std::vector<std::uint8_t> fillDeviceSlot(UpnpRendererDevice& device, int index, std::int64_t frames, std::uint32_t track,
                                         bool bigEndian)
{
    Audio::TrackSlot& slot = device.slotAt(index);
    auto format = Audio::StreamFormat::makePcm(44100, 2, 16, 16, false, bigEndian ? Audio::StreamFormat::bigEndian : 0u);
    auto loader = std::make_shared<Testing::FormatOnlyLoader>(format);
    const std::size_t bytes = static_cast<std::size_t>(frames) * 4;
    slot.allocateBuffer(bytes + 4096);
    auto data = Testing::trackBytes(track, bytes);
    std::memcpy(slot.buffer, data.data(), bytes);
    slot.blockAlign = 4;
    slot.framesPerBlock = 1;
    slot.sampleRate = 44100;
    slot.bitsPerSample = 16;
    slot.isPcm = true;
    slot.firstFrame = 0;
    slot.framesExpected.store(frames);
    slot.framesLoaded.store(frames);
    slot.state.store(Audio::SlotEndOfTrack);
    slot.loader = loader;
    return data;
}

// The samples of a WAVE file gstreamer wrote: everything after the "data" chunk's header.
std::vector<std::uint8_t> captureSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 12; i + 8 <= bytes.size();) {
        const std::uint32_t size = bytes[i + 4] | bytes[i + 5] << 8 | bytes[i + 6] << 16 | static_cast<std::uint32_t>(bytes[i + 7]) << 24;
        if (std::memcmp(bytes.data() + i, "data", 4) == 0)
            return {bytes.begin() + static_cast<std::ptrdiff_t>(i + 8), bytes.end()};
        i += 8 + size;
    }
    return {};
}

class UpnpRendererPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!::Corvelane::Testing::inUpnpNamespace())
            return;
        Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
        capture = dir.file("capture.wav");
        renderer = std::make_unique<::Corvelane::Testing::BackgroundPeer>(std::vector<std::string>{
            "gmediarender", "-I", "v0", "-f", "PeerRenderer", "-u", kRendererUdn + 5, "--logfile", "stdout",
            "--gstout-audiopipe",
            "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink sync=true location=" + capture});
        ASSERT_TRUE(renderer->waitForLine("Ready for rendering", 30000)) << renderer->output();
        client = std::make_shared<PeerClient>();
        device = std::make_shared<UpnpRendererDevice>(client, nullptr, Platform::makeLibUpnpStack());
        device->startControlPoint();
    }
    void TearDown() override
    {
        if (device)
            device->shutdownUpnp();
        device.reset();
        if (renderer)
            renderer->stop();
        Dispatch::MainQueue::instance().clear();
        Util::UserDefaults::removeValue("UPnpNetworkInterface");
    }

    bool discovered()
    {
        return pumpUntil(
            [&] {
                for (const auto& d : device->devicesCopy())
                    if (d.uid == kRendererUdn)
                        return true;
                return false;
            },
            20);
    }

    bool select()
    {
        bool done = false;
        bool ok = false;
        device->openDevice(kRendererUdn, "", [&](bool success, const std::string&) {
            done = true;
            ok = success;
        });
        return pumpUntil([&] { return done; }, 40) && ok;
    }

    bool acquire()
    {
        int code = -1;
        device->acquireDevice([&](int c) { code = c; });
        return pumpUntil([&] { return code >= 0; }, 40) && code == 0;
    }

    ::Corvelane::Testing::TempDir dir;
    std::string capture;
    std::unique_ptr<::Corvelane::Testing::BackgroundPeer> renderer;
    std::shared_ptr<PeerClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
};

#define CORVELANE_UPNP_IN_NAMESPACE()                                                       \
    do {                                                                                    \
        if (!::Corvelane::Testing::inUpnpNamespace()) {                                                  \
            ASSERT_EQ(::Corvelane::Testing::runInUpnpNamespace(::Corvelane::Testing::currentTestName()), 0);          \
            return;                                                                         \
        }                                                                                   \
    } while (0)

// Found by the search, selected as a WAVE renderer with raw L16 kept after the probe, and
// two 16-bit tracks announced by SetNextAVTransportURI come out of the renderer as the exact
// concatenation of their samples.
TEST_F(UpnpRendererPeer, ChainsTwoTracksIntoTheirExactConcatenation)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    EXPECT_EQ(device->formatMime, "audio/x-wav");
    EXPECT_EQ(device->rawPcmMime, "audio/L");
    EXPECT_EQ(device->containerKind, ContainerKind::wave);
    ASSERT_TRUE(acquire());
    EXPECT_EQ(client->reloads, 1);
    EXPECT_TRUE(device->nextUriSupported.load());

    const std::int64_t frames = 66150;  // 1.5 s each
    auto first = fillDeviceSlot(*device, 0, frames, 1, false);
    auto second = fillDeviceSlot(*device, 1, frames, 2, false);
    client->onFinished = [&](int slot) { device->unloadSlot(slot); };
    device->playingSlot = 0;
    ASSERT_EQ(device->startPlayback(), 0);
    device->prepareNextTrack(1);
    ASSERT_TRUE(pumpUntil([&] { return !client->finished.empty(); }, 30)) << renderer->output();
    EXPECT_EQ(client->finished.front(), 0);
    ASSERT_TRUE(pumpUntil([&] { return !client->stops.empty(); }, 30));
    std::vector<std::uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_TRUE(pumpUntil([&] { return captureSamples(capture).size() >= expected.size(); }, 20))
        << captureSamples(capture).size() << " of " << expected.size() << "\n" << renderer->output();
    const auto samples = captureSamples(capture);
    ASSERT_GE(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()));
    device->stop();
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpRendererPeerTest
}  // namespace Corvelane::Renderers

#undef CORVELANE_UPNP_IN_NAMESPACE
