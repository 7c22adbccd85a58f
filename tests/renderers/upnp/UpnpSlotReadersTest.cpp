// SPDX-License-Identifier: GPL-3.0-or-later
// The output's own threads read a play slot's loader (the served file's size and bytes, the
// track's DIDL for an address) while the main thread loads, unloads or hands on that slot.
// Each reader runs on a thread of its own against each change on the main thread; a loader
// copied as it is replaced is a data race the thread sanitizer reports
// (scripts/tsan-audio.sh with TSAN_MODULES="audio renderers"), and, unsanitized, a copy that
// may bump the count of a loader already freed.

#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/renderers/upnp/ScriptedUpnpDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpSlotReadersTest {
namespace {

class ReadersClient final : public Audio::OutputClient {};

constexpr int kRounds = 200;
constexpr std::int64_t kFrames = 1000;

std::shared_ptr<Testing::FormatOnlyLoader> pcmLoader()
{
    return std::make_shared<Testing::FormatOnlyLoader>(Audio::StreamFormat::makePcm(44100, 2, 16, 16, false, 0));
}

class UpnpSlotReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        client = std::make_shared<ReadersClient>();
        auto entry = ::Corvelane::Testing::scriptedRendererEntry();
        entry.streams.emplace_back();
        device = std::make_shared<UpnpRendererDevice>(
            client, [](const Audio::OutputTrackItem&, std::uint32_t, const Audio::AudioDeviceDescription&) { return pcmLoader(); },
            stack);
        device->startControlPoint();
        device->setDevices({entry}, 0);
        device->avTransport->controlUrl = "http://127.0.0.2:1/avt";
        device->avTransport->eventSubUrl = "http://127.0.0.2:1/evt";
        device->formatMime = "audio/wav";
        ::Corvelane::Testing::fillScriptedSlots(*device);
        // Slot 0 plays as chunk 0, the chunk the served-file readers ask for.
        ASSERT_EQ(device->startPlayback(), 0);
        path = "/corvelane/" + device->chunkFileName(0, *device->slotAt(0).loader);
    }
    void TearDown() override
    {
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    std::shared_ptr<::Corvelane::Testing::FakeUpnpStack> stack;
    std::shared_ptr<ReadersClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
    std::string path;
};

TEST_F(UpnpSlotReaders, AReaderOnTheOutputsThreadsSeesTheSlotWholeOrEmptyWhileTheMainThreadChangesIt)
{
    // A reader answers true when what it read is one of the slot's whole states: a track of
    // the 16-bit stereo 44.1 kHz loaders, of its length or (just loaded) of a length not yet
    // known, or no track.
    struct Reader {
        const char* name;
        std::function<bool(UpnpRendererDevice&, const std::string&)> read;
    };
    const std::vector<Reader> readers = {
        {"served file's size",
         [](UpnpRendererDevice& d, const std::string& p) {
             const auto info = d.webFileInfo(p);
             const std::int64_t unknown = kUpnpPcmLimit - kUpnpPcmLimit % 4 + 44;
             return !info || info->length == kFrames * 4 + 44 || info->length == unknown;
         }},
        {"served file's header",
         [](UpnpRendererDevice& d, const std::string& p) {
             const auto handle = d.openWebFile(p);
             if (handle == 0)
                 return true;
             std::vector<std::uint8_t> bytes(44);
             const int n = d.readWebFile(handle, bytes.data(), bytes.size());
             d.closeWebFile(handle);
             return n <= 0 || (n == 44 && std::string(bytes.begin(), bytes.begin() + 4) == "RIFF");
         }},
        {"address's DIDL",
         [](UpnpRendererDevice& d, const std::string&) {
             std::string url;
             std::int64_t result = 0;
             const std::string didl = d.didlFor(1, 0, 0, &url, &result);
             return didl.empty() || didl.find("44100") != std::string::npos;
         }},
    };
    // What the main thread does to slot 0 meanwhile, once a round.
    struct Change {
        const char* name;
        std::function<void(UpnpRendererDevice&)> apply;
    };
    const std::vector<Change> changes = {
        {"load", [](UpnpRendererDevice& d) { d.loadFile(Audio::OutputTrackItem("test://track"), 0, true); }},
        {"unload then load",
         [](UpnpRendererDevice& d) {
             d.unloadSlot(0);
             d.loadFile(Audio::OutputTrackItem("test://track"), 0, true);
         }},
        {"hand on from the other slot", [](UpnpRendererDevice& d) { d.startSlot(0, 0, 0); }},
    };
    for (const auto& reader : readers) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(reader.name) + " against " + change.name);
            std::atomic<bool> begun{false};
            std::atomic<int> torn{0};
            std::thread thread([&] {
                begun.store(true);
                begun.notify_one();
                for (int i = 0; i < kRounds; ++i)
                    if (!reader.read(*device, path))
                        torn.fetch_add(1);
            });
            begun.wait(false);
            for (int i = 0; i < kRounds; ++i) {
                change.apply(*device);
                // Whatever the change left, the slot holds a whole track again for the next.
                Audio::TrackSlot& s = device->slotAt(0);
                s.framesExpected.store(kFrames);
                s.framesLoaded.store(kFrames);
            }
            thread.join();
            EXPECT_EQ(torn.load(), 0);
            ASSERT_TRUE(device->slotAt(0).loader);
        }
    }
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpSlotReadersTest
}  // namespace Corvelane::Renderers
