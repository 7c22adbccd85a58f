// SPDX-License-Identifier: GPL-3.0-or-later
// A device chosen to play that stops answering at any of the calls the layer makes into it (its
// open, its hardware parameters, the drop that stops its output, its close), the first time or
// after answering before: the main thread never makes a call into the device, and goes on
// answering while the call hangs; the one who plays hears that the device does not answer; the
// shared default device then plays what it is given, byte for byte, and keeps its rate through
// a listing made while it plays; and once the call comes back the device may be opened again.

#include "audio/output/AlsaAudioHardware.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/CallGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaUnansweringDeviceTest {
namespace {

// What the stand-in system saw: the bytes each PCM took, the threads each call came on, and how
// many calls of each kind the PCM that hangs has had.
struct Seen {
    std::mutex mutex;
    std::map<std::string, std::string> written;
    std::map<std::string, int> calls;
    std::vector<std::string> onMain;
    std::thread::id main = std::this_thread::get_id();
    // The call of the PCM that hangs, and at which of its kind ("open" 2: its second open).
    std::string hangsAt;
    int hangsOn = 0;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // The named call of `pcm` is made; the one that hangs passes the gate.
    void call(const std::string& pcm, const std::string& what)
    {
        bool hang = false;
        {
            std::lock_guard lock(mutex);
            if (std::this_thread::get_id() == main) onMain.push_back(pcm + " " + what);
            if (pcm == "stuck") hang = ++calls[what] == hangsOn && what == hangsAt;
        }
        if (hang) gate->pass();
    }
};

class StandInPcm final : public Platform::AlsaPcm {
public:
    StandInPcm(std::shared_ptr<Seen> seen, std::string name) : m_seen(std::move(seen)), m_name(std::move(name))
    {
        m_seen->call(m_name, "open");
    }
    ~StandInPcm() override { m_seen->call(m_name, "close"); }
    Platform::AlsaCapabilities probe(const std::vector<std::uint32_t>&) override
    {
        m_seen->call(m_name, "probe");
        Platform::AlsaCapabilities caps;
        caps.formats = {Platform::AlsaSampleFormat::s16le};
        caps.rates = {44100, 48000};
        caps.minChannels = caps.maxChannels = 2;
        caps.minPeriodFrames = 16;
        caps.maxPeriodFrames = 1 << 16;
        return caps;
    }
    void configure(Platform::AlsaSampleFormat, std::uint32_t, std::uint32_t, std::uint32_t periodFrames,
                   std::uint32_t bufferFrames) override
    {
        m_seen->call(m_name, "configure");
        m_periodFrames = periodFrames;
        m_bufferFrames = bufferFrames;
    }
    bool isHardware() const override { return false; }
    bool isSoundServerClient() const override { return false; }
    long writeFrames(const std::uint8_t* data, std::uint32_t frames) override
    {
        std::lock_guard lock(m_seen->mutex);
        m_seen->written[m_name].append(reinterpret_cast<const char*>(data), frames * 4u);
        return frames;
    }
    int prepare() override { return 0; }
    void drop() override { m_seen->call(m_name, "drop"); }

private:
    std::shared_ptr<Seen> m_seen;
    std::string m_name;
};

// A render function counting up in 16-bit samples from 0: what reaches the device is the count.
struct Counting {
    std::shared_ptr<std::atomic<std::uint32_t>> next = std::make_shared<std::atomic<std::uint32_t>>(0);
    RenderFunction render() const
    {
        return [next = next](DeviceBufferList& list) {
            auto* samples = reinterpret_cast<std::uint16_t*>(list.buffers[0].data);
            for (std::uint32_t i = 0; i < list.buffers[0].bytes / 2; ++i) samples[i] = static_cast<std::uint16_t>((*next)++);
            return 0;
        };
    }
    static std::string expected(std::size_t bytes)
    {
        std::string out(bytes, '\0');
        for (std::size_t i = 0; i + 1 < bytes; i += 2) {
            const auto v = static_cast<std::uint16_t>(i / 2);
            out[i] = static_cast<char>(v & 0xFF);
            out[i + 1] = static_cast<char>(v >> 8);
        }
        return out;
    }
};

struct Row {
    const char* call;  // "open", "configure", "drop", "close"
    int on;            // the first of its kind, or one after others answered
    // The start's listing, begun before the layer was made, is over before the layer first
    // lists: taken in at once, it is not announced, and the next enumerate() lists again,
    // opening each device for its probe while the row plays.
    bool startListedBefore;
};

std::string rowName(const Row& row)
{
    return std::string(row.call) + " #" + std::to_string(row.on) +
           (row.startListedBefore ? ", the start's listing over before" : "");
}

void checkRow(const Row& row)
{
    auto& queue = Dispatch::MainQueue::instance();
    queue.clear();
    auto seen = std::make_shared<Seen>();
    seen->gate->close();
    AlsaAudioHardware::Backend backend;
    backend.listDevices = [] { return std::vector<Platform::AlsaPlaybackDevice>{}; };
    backend.listConfiguredPcms = [] { return std::vector<Platform::AlsaConfiguredPcm>{{"stuck", "Stuck file"}}; };
    backend.openPcm = [seen](const std::string& name) -> std::unique_ptr<Platform::AlsaPcm> {
        return std::make_unique<StandInPcm>(seen, name);
    };
    backend.findHolder = [](int, int) { return std::nullopt; };
    backend.listsOnWorker = true;
    backend.callsOnWorker = true;
    backend.callBound = std::chrono::milliseconds(500);
    if (row.startListedBefore) {
        AlsaListing::Asks asks;
        asks.listDevices = backend.listDevices;
        asks.listConfiguredPcms = backend.listConfiguredPcms;
        asks.openPcm = backend.openPcm;
        auto started = AlsaListing::start(std::move(asks), {"default"}, {});
        auto over = std::make_shared<std::promise<void>>();
        started->whenOver([over] { over->set_value(); });
        ASSERT_EQ(over->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        backend.startedListing = [started] { return started; };
    }
    auto hardware = std::make_unique<AlsaAudioHardware>(std::vector<std::string>{}, false, "default", backend);
    std::vector<std::uint32_t> notAnswering;
    int rateChanges = 0;
    AudioHardware::Listener listener;
    listener.deviceNotAnswering = [&](std::uint32_t id) { notAnswering.push_back(id); };
    listener.nominalRateChanged = [&](std::uint32_t) { ++rateChanges; };
    hardware->setListener(listener);
    auto devices = hardware->enumerate();
    ASSERT_TRUE(queue.runUntil([&] { return !hardware->listingUnderway(); }, std::chrono::seconds(20)));
    queue.runPending();
    devices = hardware->enumerate();
    // A listing taken in without being announced is followed by another at that call: its
    // probes are over before the row counts the calls that play.
    ASSERT_TRUE(queue.runUntil([&] { return !hardware->listingUnderway(); }, std::chrono::seconds(20)));
    queue.runPending();
    std::uint32_t stuck = 0;
    std::uint32_t shared = 0;
    for (const auto& d : devices) {
        if (d.uid == "alsa:stuck") stuck = d.deviceId;
        if (d.uid == "alsa:default") shared = d.deviceId;
    }
    ASSERT_NE(stuck, 0u);
    ASSERT_NE(shared, 0u);
    // The listing's own calls are not the playing ones.
    {
        std::lock_guard lock(seen->mutex);
        seen->calls.clear();
        seen->hangsAt = row.call;
        seen->hangsOn = row.on;
    }
    // Whoever plays has heard that the device does not answer: from the open, or as the device
    // in use.
    bool toldNotAnswering = false;
    const auto told = [&] { return toldNotAnswering || notAnswering == std::vector<std::uint32_t>{stuck}; };
    const auto bytesAt = [&](const std::string& pcm) {
        std::lock_guard lock(seen->mutex);
        return seen->written[pcm].size();
    };
    // Plays on the device as the output does, two rounds of an open, a start, a switch to
    // another rate, a stop and a close, until it is told the device does not answer.
    for (int round = 0; round < 2 && !told(); ++round) {
        std::optional<DeviceOpenResult> opened;
        hardware->openThen(stuck, false, [&](DeviceOpenResult r) { opened = r; });
        ASSERT_TRUE(queue.runUntil([&] { return opened.has_value(); }, std::chrono::seconds(20)));
        if (opened->status != DeviceOpenResult::opened) {
            toldNotAnswering = opened->notAnswering;
            EXPECT_TRUE(opened->notAnswering) << opened->message;
            EXPECT_NE(opened->message.find("does not answer"), std::string::npos) << opened->message;
            break;
        }
        Counting counting;
        const std::size_t before = bytesAt("stuck");
        ASSERT_TRUE(hardware->start(stuck, counting.render()));
        queue.runUntil([&] { return told() || bytesAt("stuck") > before + 4096; }, std::chrono::seconds(20));
        if (told()) break;
        const int changesBefore = rateChanges;
        ASSERT_TRUE(hardware->setNominalRate(stuck, 48000));
        queue.runUntil([&] { return told() || rateChanges > changesBefore; }, std::chrono::seconds(20));
        if (told()) break;
        const std::size_t atNewRate = bytesAt("stuck");
        queue.runUntil([&] { return told() || bytesAt("stuck") > atNewRate + 4096; }, std::chrono::seconds(20));
        if (told()) break;
        hardware->stop(stuck);
        hardware->setNominalRate(stuck, 44100);
        hardware->close(stuck);
        queue.runPending();
    }
    EXPECT_TRUE(told()) << "the device's silence was never told";
    {
        std::lock_guard lock(seen->mutex);
        EXPECT_TRUE(seen->onMain.empty()) << "calls into a device on the main thread: " << testing::PrintToString(seen->onMain);
    }
    {
        std::lock_guard lock(seen->gate->mutex);
        EXPECT_TRUE(seen->gate->entered) << "the call that hangs was made";
        EXPECT_FALSE(seen->gate->wentOnByItself) << "a call waited for the one that hangs";
    }
    EXPECT_EQ(hardware->notAnswering().count("stuck"), 1u);
    // The default device plays what it is given meanwhile, byte for byte.
    std::optional<DeviceOpenResult> opened;
    hardware->openThen(shared, false, [&](DeviceOpenResult r) { opened = r; });
    ASSERT_TRUE(queue.runUntil([&] { return opened.has_value(); }, std::chrono::seconds(20)));
    ASSERT_EQ(opened->status, DeviceOpenResult::opened) << opened->message;
    Counting counting;
    ASSERT_TRUE(hardware->start(shared, counting.render()));
    EXPECT_TRUE(queue.runUntil([&] { return bytesAt("default") >= 44100 * 4 / 5; }, std::chrono::seconds(20)));
    // The devices listed again while it plays (a device plugged in): it keeps the rate it plays at.
    const int changesBefore = rateChanges;
    ASSERT_TRUE(hardware->setNominalRate(shared, 48000));
    ASSERT_TRUE(queue.runUntil([&] { return rateChanges > changesBefore; }, std::chrono::seconds(20)));
    hardware->enumerate();
    ASSERT_TRUE(queue.runUntil([&] { return !hardware->listingUnderway(); }, std::chrono::seconds(20)));
    queue.runPending();
    EXPECT_EQ(hardware->nominalRate(shared), 48000u);
    EXPECT_EQ(hardware->streamFormat(shared).value_or(StreamFormat{}).sampleRate, 48000u);
    hardware->stop(shared);
    hardware->close(shared);
    {
        std::lock_guard lock(seen->mutex);
        // After the stop the output writes the idle signal until its thread ends.
        const std::string& got = seen->written["default"];
        const std::size_t played = (got.find_last_not_of('\0') + 2) / 2 * 2;
        ASSERT_GE(played, 44100u * 4 / 5);
        EXPECT_EQ(got.substr(0, played), Counting::expected(played)) << "the default device took the samples as rendered";
    }
    // Once the call comes back the device answers again.
    seen->gate->release();
    EXPECT_TRUE(queue.runUntil([&] { return hardware->notAnswering().empty(); }, std::chrono::seconds(20)));
    hardware.reset();
    queue.clear();
    std::lock_guard lock(seen->mutex);
    EXPECT_TRUE(seen->onMain.empty()) << "calls into a device on the main thread: " << testing::PrintToString(seen->onMain);
}

TEST(AlsaUnansweringDevice, TheMainThreadNeverWaitsForADeviceThatStopsAnsweringAndAnotherPlays)
{
    std::vector<Row> rows;
    // The first call of each kind, and one after the device answered it before: a second open
    // is the reopen at the new rate, a third the next round's; a second set-up prepares the
    // device again after a stop, a third sets the new rate; a second drop is the round's stop;
    // a first close lets the PCM go for its reopen, a second is the round's close.
    for (const char* call : {"open", "configure", "drop", "close"})
        for (int on : {1, 2, 3})
            for (bool startListedBefore : {false, true}) rows.push_back({call, on, startListedBefore});
    for (const auto& row : rows) {
        SCOPED_TRACE(rowName(row));
        checkRow(row);
    }
}

}  // namespace
}  // namespace TestFile_audio_output_AlsaUnansweringDeviceTest
}  // namespace Corvelane::Audio::Testing
