// SPDX-License-Identifier: GPL-3.0-or-later
// The web server's request threads are few and a read that waits for the engine holds one:
// with twelve readers asking for audio that is not loaded yet, a HEAD and a new GET of another
// served file are still answered.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpServedWaitsTest {
namespace {

// Holds every pause of a waiting read until the test opens it, so the reads wait for as long
// as the test needs and no clock decides the outcome.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int held = 0;

    void pass()
    {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        --held;
    }
    // `done` is checked under the gate's lock whenever a read passes or poke is called.
    bool waitUntil(const std::function<bool()>& done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), done);
    }
    void poke()
    {
        std::lock_guard lock(mutex);
        changed.notify_all();
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// A minute's track with its first second loaded while its loading still runs: reads beyond
// that second wait.
Testing::SlotSpec partlyLoaded(std::uint32_t track)
{
    Testing::SlotSpec slot;
    slot.frames = 44100 * 60;
    slot.loadedFrames = 44100;
    slot.loading = true;
    slot.track = track;
    return slot;
}

// Where the device serves the track of `slot`.
std::string servedUrl(UpnpRendererDevice& device, Testing::TestServer& server, int slot)
{
    return device.baseAddress() + "/" + server.servedFileName("castAudio_", server.claimTrack(slot, 0).second, ".wav");
}

TEST(UpnpServedWaits, AHeadAndANewGetAreAnsweredWhileTwelveReadsWaitForData)
{
    // Outside the namespace the test runs again inside one (another test file of this folder
    // ends the shorthand macro for that).
    if (!::Corvelane::Testing::inUpnpNamespace()) {
        ASSERT_EQ(::Corvelane::Testing::runInUpnpNamespace(::Corvelane::Testing::currentTestName()), 0);
        return;
    }
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    auto client = std::make_shared<Testing::RecordingClient>();
    auto device = std::make_shared<UpnpRendererDevice>(client, nullptr, Platform::makeLibUpnpStack());
    device->startControlPoint();
    auto server = std::make_shared<Testing::TestServer>(client, Audio::SlotLoaderFactory{});
    device->serverBaseUrl(server);
    ReadGate gate;
    server->onWait = [&](int) { gate.pass(); };

    Testing::SlotSpec loaded;
    loaded.track = 1;
    const auto bytes = Testing::trackBytes(1, 1000);
    Testing::fillSlot(*server, 0, loaded);
    server->playingSlot.store(0);
    const std::string loadedUrl = servedUrl(*device, *server, 0);
    Testing::fillSlot(*server, 1, partlyLoaded(2));
    const std::string waitingUrl = servedUrl(*device, *server, 1);

    // Twelve readers beyond the loaded second; like renderers, each asks again at once.
    std::atomic<bool> reading{true};
    std::atomic<int> answered{0};  // readers whose first request has been answered
    std::vector<std::thread> readers;
    for (int i = 0; i < 12; ++i)
        readers.emplace_back([&] {
            bool first = true;
            while (reading.load()) {
                ::Corvelane::Testing::runCurl({"-r", std::to_string(44 + 44100 * 4) + "-", waitingUrl});
                if (std::exchange(first, false)) {
                    answered.fetch_add(1);
                    gate.poke();
                }
            }
        });
    // Every reader's first request is under way: it waits for data or was answered. Without a
    // bound on the waiting reads the pool fills with waits and this never comes true.
    const bool allAsked = gate.waitUntil([&] { return gate.held + answered.load() >= 12; });

    // curl gives each of these 30 s before it gives up.
    const auto head = ::Corvelane::Testing::runCurl({"-I", loadedUrl});
    const auto range = ::Corvelane::Testing::runCurl({"-r", "44-1043", loadedUrl});
    const int waitingThen = server->waitingReads->waiting();

    reading.store(false);
    gate.release();
    for (auto& t : readers)
        t.join();
    device->shutdownUpnp();
    Dispatch::MainQueue::instance().clear();
    Util::UserDefaults::removeValue("UPnpNetworkInterface");

    EXPECT_TRUE(allAsked) << gate.held << " reads waiting, " << answered.load() << " readers answered";
    EXPECT_EQ(head.status, 200) << "curl exit " << head.exitStatus;
    EXPECT_EQ(range.status, 206) << "curl exit " << range.exitStatus;
    ASSERT_EQ(range.body.size(), 1000u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(range.body.data())));
    // The answers came while reads still waited for data.
    EXPECT_GT(waitingThen, 0);
}

// A served read holds the device while it waits for data: when the owner lets go meanwhile,
// the read's end is the device's last reference, and the device goes on that request thread
// of the served files' server, which its close stops there without waiting for itself.
TEST(UpnpServedWaits, ADeviceWhoseLastOwnerGoesDuringAServedReadClosesOnThatReadsThread)
{
    if (!::Corvelane::Testing::inUpnpNamespace()) {
        ASSERT_EQ(::Corvelane::Testing::runInUpnpNamespace(::Corvelane::Testing::currentTestName()), 0);
        return;
    }
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    auto client = std::make_shared<Testing::RecordingClient>();
    // The stack is let go with the last of the device's members that hold it: the device is
    // gone then, and the thread it went on is told.
    std::promise<std::thread::id> gone;
    auto goneThread = gone.get_future();
    auto libUpnp = Platform::makeLibUpnpStack();
    Platform::UpnpStack* const raw = libUpnp.get();
    auto device = std::make_shared<UpnpRendererDevice>(
        client, nullptr, std::shared_ptr<Platform::UpnpStack>(raw, [held = std::move(libUpnp), &gone](Platform::UpnpStack*) mutable {
            held.reset();
            gone.set_value(std::this_thread::get_id());
        }));
    device->startControlPoint();
    auto server = std::make_shared<Testing::TestServer>(client, Audio::SlotLoaderFactory{});
    device->serverBaseUrl(server);
    ReadGate gate;
    // The read's one pause waits for the gate, then the read gives up and returns.
    server->waitLimit = 1;
    server->onWait = [&](int) { gate.pass(); };
    Testing::fillSlot(*server, 0, partlyLoaded(2));
    server->playingSlot.store(0);
    const std::string url = servedUrl(*device, *server, 0);

    std::thread reader([&] { ::Corvelane::Testing::runCurl({"-r", std::to_string(44 + 44100 * 4) + "-", url}); });
    ASSERT_TRUE(gate.waitUntil([&] { return gate.held == 1; }));
    std::weak_ptr<UpnpRendererDevice> watch = device;
    device.reset();
    EXPECT_FALSE(watch.expired()) << "the read holds the device";
    gate.release();
    const auto thread = goneThread.get();
    reader.join();
    Dispatch::MainQueue::instance().clear();
    Util::UserDefaults::removeValue("UPnpNetworkInterface");
    EXPECT_NE(thread, std::this_thread::get_id()) << "the device went on the read's thread";
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpServedWaitsTest
}  // namespace Corvelane::Renderers
