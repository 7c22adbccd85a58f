// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/support/UpnpTestNamespace.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>
#include <iterator>
#include <stdexcept>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpRendererPeerTest {
namespace {

constexpr const char* kRendererUdn = "uuid:11111111-2222-3333-4444-555555555555";

using Testing::fillDeviceSlot;
using Testing::finishLoading;
using Testing::PeerClient;
using Testing::pumpUntil;

class UpnpRendererPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!::Corvelane::Testing::inUpnpNamespace())
            return;
        capture = dir.file("capture.wav");
        renderer = std::make_unique<::Corvelane::Testing::BackgroundPeer>(std::vector<std::string>{
            "gmediarender", "-I", "v0", "-f", "PeerRenderer", "-u", kRendererUdn + 5, "--logfile", "stdout",
            "--gstout-audiopipe",
            "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink sync=true location=" + capture});
        ASSERT_TRUE(renderer->waitForLine("Ready for rendering", 30000)) << renderer->output();
        session.start();
    }
    void TearDown() override
    {
        session.finish();
        if (renderer)
            renderer->stop();
    }

    bool discovered() { return session.discovered(kRendererUdn); }
    bool select() { return session.select(kRendererUdn); }
    bool acquire() { return session.acquire(); }

    // Plays two chained tracks to their end; the samples the renderer wrote, and what was sent.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> playTwoChained(bool raw)
    {
        const std::int64_t frames = 66150;  // 1.5 s each
        auto first = fillDeviceSlot(*device, 0, frames, 1, raw, frames / 2);
        auto second = fillDeviceSlot(*device, 1, frames, 2, raw);
        client->onFinished = [&](int slot) { device->unloadSlot(slot); };
        device->playingSlot = 0;
        EXPECT_EQ(device->startPlayback(), 0);
        device->prepareNextTrack(1);
        // The first track's end is held back until the renderer took the next address, so a
        // slow machine cannot let it run out first.
        EXPECT_TRUE(pumpUntil([&] { return renderer->output().find("Set next uri to 'http") != std::string::npos; }, 30))
            << renderer->output();
        finishLoading(*device, 0);
        EXPECT_TRUE(pumpUntil([&] { return !client->finished.empty(); }, 30)) << renderer->output();
        EXPECT_TRUE(pumpUntil([&] { return !client->stops.empty(); }, 30));
        std::vector<std::uint8_t> expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        if (raw)
            for (std::size_t i = 0; i + 1 < expected.size(); i += 2)
                std::swap(expected[i], expected[i + 1]);  // the capture is little-endian
        EXPECT_TRUE(pumpUntil([&] { return ::Corvelane::Testing::capturedWaveSamples(capture).size() >= expected.size(); }, 20))
            << ::Corvelane::Testing::capturedWaveSamples(capture).size() << " of " << expected.size() << "\n"
            << renderer->output();
        return {::Corvelane::Testing::capturedWaveSamples(capture), expected};
    }

    ::Corvelane::Testing::TempDir dir;
    std::string capture;
    std::unique_ptr<::Corvelane::Testing::BackgroundPeer> renderer;
    Testing::RendererPeerSession session;
    std::shared_ptr<PeerClient>& client = session.client;
    std::shared_ptr<UpnpRendererDevice>& device = session.device;
};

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
    EXPECT_TRUE(device->nextUriSupported.load());
    EXPECT_EQ(client->reloads, 1);
    const auto [samples, expected] = playTwoChained(false);
    EXPECT_EQ(client->finished.front(), 0);
    ASSERT_GE(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()));
    device->stop();
}


// The same in raw L16: no container, big-endian samples on the wire.
TEST_F(UpnpRendererPeer, ChainsRawL16TracksIntoTheirExactConcatenation)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_EQ(device->rawPcmMime, "audio/L");
    ASSERT_TRUE(acquire());
    const auto [samples, expected] = playTwoChained(true);
    ASSERT_GE(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()));
    device->stop();
}

// Skipping to the track waiting in the other slot: the renderer is stopped, given that
// slot's address and started again, and plays that track whole from its first sample.
TEST_F(UpnpRendererPeer, SkipToTheOtherSlotPlaysItFromItsFirstSample)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_TRUE(acquire());
    fillDeviceSlot(*device, 0, 44100 * 20, 1, false);
    const auto second = fillDeviceSlot(*device, 1, 66150, 2, false);
    device->playingSlot = 0;
    ASSERT_EQ(device->startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }, 20));
    bool done = false;
    bool ok = false;
    device->playSlot(1, [&](bool success) {
        done = true;
        ok = success;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }, 30)) << renderer->output();
    EXPECT_TRUE(ok);
    EXPECT_EQ(device->playingSlot.load(), 1);
    // The player frees the slot it left; the renderer then plays the new track to its end.
    device->unloadSlot(0);
    ASSERT_TRUE(pumpUntil([&] { return !client->stops.empty(); }, 30)) << renderer->output();
    ASSERT_TRUE(pumpUntil([&] { return ::Corvelane::Testing::capturedWaveSamples(capture).size() >= second.size(); }, 20));
    const auto samples = ::Corvelane::Testing::capturedWaveSamples(capture);
    ASSERT_GE(samples.size(), second.size());
    // The renderer's file restarts with the new address (and ends with its own trailer):
    // the whole second track is in it, sample for sample.
    EXPECT_NE(std::search(samples.begin(), samples.end(), second.begin(), second.end()), samples.end());
    device->stop();
}

std::string soapSetVolume(int value)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetVolume "
           "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><InstanceID>0</InstanceID><Channel>Master</Channel>"
           "<DesiredVolume>" + std::to_string(value) + "</DesiredVolume></u:SetVolume></s:Body></s:Envelope>";
}

// Our volume is set and read back; a change made by someone else reaches us as an event.
TEST_F(UpnpRendererPeer, VolumeIsSetReadBackAndFollowed)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_TRUE(device->hasVolumeControl.load());
    EXPECT_EQ(device->volumeControlType(1), 1u);
    device->setVolumeScalar(1, 0.5);
    // The request is on its way until its read-back is done; the display refreshes only when
    // the renderer reports another level than the one sent.
    ASSERT_TRUE(device->volumeBusy.load());
    ASSERT_TRUE(pumpUntil([&] { return !device->volumeBusy.load(); }, 20));
    // The subscription's first event carries the level from before the request and may come
    // after its read-back; the renderer's next event brings the level it now has.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(device->volumeScalar(1) - 0.5) < 1e-9; }, 20))
        << device->volumeScalar(1) << "\n"
        << renderer->output().substr(renderer->output().size() > 3000 ? renderer->output().size() - 3000 : 0);
    const auto reply = ::Corvelane::Testing::runCurl(
        {"-X", "POST", "-H", "Content-Type: text/xml; charset=\"utf-8\"", "-H",
         "SOAPACTION: \"urn:schemas-upnp-org:service:RenderingControl:1#SetVolume\"", "--data-binary", soapSetVolume(30),
         device->renderingControl->controlUrl});
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_TRUE(pumpUntil([&] { return client->volumeEvents > 0 && std::abs(device->volumeScalar(1) - 0.3) < 1e-9; }, 20));
}

// Pause, resume, a seek inside the track, then stop and release.
TEST_F(UpnpRendererPeer, PausesResumesSeeksStopsAndReleases)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_TRUE(acquire());
    fillDeviceSlot(*device, 0, 44100 * 20, 1, false);
    device->playingSlot = 0;
    ASSERT_EQ(device->startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }, 20));
    ASSERT_TRUE(device->setPaused(true));
    EXPECT_TRUE(device->isPaused());
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 2; }, 20));
    ASSERT_TRUE(device->setPaused(false));
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }, 20));
    bool seeked = false;
    bool seekOk = false;
    device->seek(44100 * 5, [&](bool ok, std::int64_t) {
        seeked = true;
        seekOk = ok;
    });
    ASSERT_TRUE(pumpUntil([&] { return seeked; }, 20));
    EXPECT_TRUE(seekOk);
    EXPECT_TRUE(device->stop());
    ASSERT_TRUE(pumpUntil([&] { return !client->running.empty() && !client->running.back(); }, 20));
    EXPECT_FALSE(device->playing.load());
    EXPECT_FALSE(device->releasePending.load());
    // Stopped, the controls are a stopped player's, Play among them; seeking is not offered.
    EXPECT_EQ(client->masks.back(), 0x01 | 0x02 | 0x04 | 0x08 | 0x10);
}

std::string peerHeader(const std::string& headers, const std::string& name)
{
    std::string lower = headers;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(name + ":");
    if (at == std::string::npos)
        return {};
    const auto end = headers.find('\r', at);
    std::string value = headers.substr(at + name.size() + 1, end - at - name.size() - 1);
    while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
    return value;
}

// curl, like a renderer, sees the header and the slot's bytes; ranges, two connections at
// once and names that are not served.
TEST_F(UpnpRendererPeer, WebServerAnswersHeadGetAndRanges)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_TRUE(acquire());
    const auto data = fillDeviceSlot(*device, 0, 44100, 3, false);
    device->playingSlot = 0;
    ASSERT_EQ(device->startPlayback(), 0);
    const std::string url = device->baseAddress() + "/" + device->chunkFileName(0, *device->slotAt(0).loader);
    const auto head = ::Corvelane::Testing::runCurl({"-I", url});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(peerHeader(head.headers + head.body, "content-length"), std::to_string(data.size() + 44));
    EXPECT_EQ(peerHeader(head.headers + head.body, "content-type"), "audio/x-wav");
    std::vector<::Corvelane::Testing::CurlReply> whole(2);
    std::thread other([&] { whole[1] = ::Corvelane::Testing::runCurl({url}); });
    whole[0] = ::Corvelane::Testing::runCurl({url});
    other.join();
    for (const auto& reply : whole) {
        ASSERT_EQ(reply.status, 200);
        ASSERT_EQ(reply.body.size(), data.size() + 44);
        EXPECT_EQ(reply.body.substr(0, 4), "RIFF");
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const std::uint8_t*>(reply.body.data()) + 44));
    }
    const auto range = ::Corvelane::Testing::runCurl({"-r", "1044-1051", url});
    EXPECT_EQ(range.status, 206);
    ASSERT_EQ(range.body.size(), 8u);
    EXPECT_TRUE(std::equal(data.begin() + 1000, data.begin() + 1008, reinterpret_cast<const std::uint8_t*>(range.body.data())));
    for (const std::string bad : {"/audio_f_0_00000000000000000000000000000000.wav", "/audio_f_7.wav", "/../description.xml"}) {
        const auto refused = ::Corvelane::Testing::runCurl({"--path-as-is", device->baseAddress() + bad});
        EXPECT_GE(refused.status, 400) << bad;
    }
    device->stop();
}

// The settings the user stored for the renderer's model are what its selection works with:
// the rates offered to it stop at the stored limit, and it shows as selected only once it
// has them (a client reading the selected device after a restart saw the defaults' 192 kHz).
TEST_F(UpnpRendererPeer, ASelectedRendererWorksWithItsStoredLimitsFromTheStart)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    int applied = 0;
    bool selectedBeforeApplied = false;
    client->storedSettings = [&](Audio::AudioDeviceDescription& entry) {
        ++applied;
        selectedBeforeApplied = selectedBeforeApplied || device->hasSelectedDevice();
        entry.settings.upnp.maxPcmRate = 96000;
    };
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_TRUE(device->hasSelectedDevice());
    const auto selected = device->selectedDevice();
    EXPECT_GT(applied, 0);
    EXPECT_FALSE(selectedBeforeApplied);
    EXPECT_EQ(selected.settings.upnp.maxPcmRate, 96000u);
    EXPECT_EQ(selected.sampleRates, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000}));
    EXPECT_EQ(selected.maxSupportedSampleRate(), 96000u);
}

// Stored settings that cannot be read (the library is closing) leave the discovery's: the
// selection still ends, and succeeds.
TEST_F(UpnpRendererPeer, ASelectionWhoseStoredSettingsCannotBeReadStillEnds)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    client->storedSettings = [](Audio::AudioDeviceDescription&) { throw std::runtime_error("the library is closed"); };
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    ASSERT_TRUE(device->hasSelectedDevice());
    EXPECT_EQ(device->selectedDevice().maxSupportedSampleRate(), 192000u);
}

// A renderer that goes away leaves the list, and the controller is told to choose again.
TEST_F(UpnpRendererPeer, ARendererThatGoesAwayLeavesTheList)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    const int reselects = client->reselects;
    // A volume request still on its way (the selection's own) would hold the next one back, and
    // a held value goes out only when it differs from the one the renderer reports.
    ASSERT_TRUE(pumpUntil([&] { return !device->volumeBusy.load(); }, 20));
    renderer->stop();
    // Its bye-bye, or else the first action that finds its port closed, removes it; an
    // advertisement it sent before the bye-bye and handled after it lists it again meanwhile.
    device->setVolumeScalar(1, 0.2);
    ASSERT_TRUE(pumpUntil([&] { return device->devicesCopy().empty(); }, 20));
    EXPECT_GT(client->reselects, reselects);
}

// Universal gapless mode: one endless stream carries both tracks back to back.
TEST_F(UpnpRendererPeer, UniversalGaplessStreamCarriesBothTracks)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ASSERT_TRUE(discovered());
    ASSERT_TRUE(select());
    device->gaplessMode = true;
    ASSERT_TRUE(acquire());
    const std::int64_t frames = 66150;
    auto first = fillDeviceSlot(*device, 0, frames, 1, false);
    device->playingSlot = 0;
    ASSERT_EQ(device->startPlayback(), 0);
    // The second track stays "loading" with all its frames there: the stream does not end
    // behind it while the renderer plays (an early end makes gstreamer fetch again and stall).
    auto second = fillDeviceSlot(*device, 1, frames, 2, false, frames);
    device->prepareNextTrack(1);
    std::vector<std::uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    // The renderer's file sink keeps its last few kilobytes until the stream ends, which this
    // one does not: the join of the two tracks, well inside what it wrote, is what counts.
    const std::size_t wanted = first.size() + second.size() / 2;
    ASSERT_TRUE(pumpUntil([&] { return ::Corvelane::Testing::capturedWaveSamples(capture).size() >= wanted; }, 30))
        << ::Corvelane::Testing::capturedWaveSamples(capture).size() << " of " << wanted;
    const auto samples = ::Corvelane::Testing::capturedWaveSamples(capture);
    const std::size_t n = std::min(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n), samples.begin()));
    EXPECT_TRUE(pumpUntil([&] { return !client->finished.empty(); }, 10));
    device->stop();
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpRendererPeerTest
}  // namespace Corvelane::Renderers

