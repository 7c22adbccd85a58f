// SPDX-License-Identifier: GPL-3.0-or-later
// The sound devices listed on a thread of their own, at the start and after it: whichever call
// into the sound system is slow (the cards' list, the configured PCMs' list, the shared PCM's
// open and probe, a card's or a configured PCM's), and however slow (not at all, within the
// listing's bound, past it, never), the main thread's call for the list comes back at once
// with what is known, the list it is given is what the system answered (nothing while nothing
// has answered, never a list made up), a device that never answers is left out after the bound
// and not opened again, and the shared default device is listed and plays once it has
// answered, whatever else does not.

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AlsaStartListing.h"
#include "audio/output/DirectModeOutput.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/CallGate.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnansweringSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaStartListingTest {
namespace {

using Corvelane::Testing::ScopedEnv;
using Corvelane::Testing::TempDir;

std::string filePcm(const TempDir& dir, const std::string& name, const std::string& description)
{
    return "pcm." + std::string(name == "default" ? "!" : "") + name + " { type file slave.pcm \"null\" file \"" +
           dir.file(name + ".raw") + "\" format \"raw\"" +
           (description.empty() ? "" : " hint { show on description \"" + description + "\" }") + " }\n";
}

// What the user is shown of each device, in the layer's order.
std::vector<std::string> shown(const std::vector<AudioDeviceDescription>& devices)
{
    std::vector<std::string> lines;
    for (const auto& d : devices) {
        std::string line = d.uid + " | " + d.name + " |";
        for (auto rate : d.sampleRates) line += " " + std::to_string(rate);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> uidsOf(const std::vector<AudioDeviceDescription>& devices)
{
    std::vector<std::string> uids;
    for (const auto& d : devices) uids.push_back(d.uid);
    return uids;
}

// A PCM that answers the probe as a plain stereo plugin (or a card's kernel device) does, and
// opens for playing.
class StandInPcm final : public Platform::AlsaPcm {
public:
    explicit StandInPcm(bool hardware = false) : m_hardware(hardware) {}
    Platform::AlsaCapabilities probe(const std::vector<std::uint32_t>&) override
    {
        Platform::AlsaCapabilities caps;
        caps.isHardware = m_hardware;
        caps.formats = {Platform::AlsaSampleFormat::s16le};
        caps.rates = {44100, 48000};
        caps.minChannels = caps.maxChannels = 2;
        caps.minPeriodFrames = 16;
        caps.maxPeriodFrames = 1 << 16;
        return caps;
    }

private:
    bool m_hardware;
};

// The stand-in system: one card (with a mixer, which has no volume), one configured PCM and the
// shared one; the call named `slow` passes the gate ("cards", "mixer", "configured" or a PCM's
// name). The threads its mixer was opened on are kept.
struct StandInSystem {
    std::string slow;
    // The configured PCM's name.
    std::string configured = "recorder";
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // The opens of the PCM named `slow`: a listing on its own thread may open the others meanwhile.
    std::shared_ptr<std::atomic<int>> slowOpens = std::make_shared<std::atomic<int>>(0);
    struct Threads {
        std::mutex mutex;
        std::vector<std::thread::id> ids;
    };
    std::shared_ptr<Threads> mixerThreads = std::make_shared<Threads>();
    ~StandInSystem() { gate->release(); }
    AlsaListing::Asks asks() const
    {
        AlsaListing::Asks asks;
        asks.listDevices = [slow = slow, gate = gate] {
            if (slow == "cards") gate->pass();
            Platform::AlsaPlaybackDevice card;
            card.pcmName = "hw:CARD=Fake,DEV=0";
            card.cardId = "Fake";
            card.cardName = "Fake DAC";
            card.cardIndex = 0;
            return std::vector<Platform::AlsaPlaybackDevice>{card};
        };
        asks.listConfiguredPcms = [slow = slow, gate = gate, configured = configured] {
            if (slow == "configured") gate->pass();
            return std::vector<Platform::AlsaConfiguredPcm>{{configured, "Recorder file"}};
        };
        asks.openPcm = [slow = slow, gate = gate, opens = slowOpens](const std::string& name) -> std::unique_ptr<Platform::AlsaPcm> {
            if (name == slow) {
                ++*opens;
                gate->pass();
            }
            return std::make_unique<StandInPcm>(name.rfind("hw:", 0) == 0);
        };
        asks.openMixer = [slow = slow, gate = gate, threads = mixerThreads](int) -> std::shared_ptr<Platform::AlsaMixer> {
            {
                std::lock_guard lock(threads->mutex);
                threads->ids.push_back(std::this_thread::get_id());
            }
            if (slow == "mixer") gate->pass();
            return nullptr;
        };
        return asks;
    }
    AlsaAudioHardware::Backend backend(std::chrono::milliseconds bound, std::shared_ptr<AlsaListing> started) const
    {
        const auto a = asks();
        AlsaAudioHardware::Backend backend;
        backend.listDevices = a.listDevices;
        backend.listConfiguredPcms = a.listConfiguredPcms;
        backend.openPcm = a.openPcm;
        backend.openMixer = a.openMixer;
        backend.findHolder = [](int, int) { return std::nullopt; };
        backend.listsOnWorker = true;
        backend.listingBound = bound;
        if (started) backend.startedListing = [started] { return started; };
        return backend;
    }
};

const std::vector<std::string> kAll = {"alsa:default", "alsa:Fake:0", "alsa:recorder"};

// How long the slow call takes, against the listing's bound.
enum class Delay { none, withinBound, pastBound, never };

struct ListingCase {
    const char* slow;     // "cards", "configured", "default", "hw:CARD=Fake,DEV=0", "recorder"
    bool atStart;         // the start's listing, taken over; or a later one (the device menu, a hot-plug)
    Delay delay;
};

std::string caseName(const ListingCase& c)
{
    const char* delays[] = {"none", "withinBound", "pastBound", "never"};
    return std::string(c.slow) + (c.atStart ? " at the start, " : " later, ") + delays[static_cast<int>(c.delay)];
}

// The uids a listing held at `slow` past its bound still gives: everything answered before it
// and, past a single PCM, everything after it too.
std::vector<std::string> listedPastTheBound(const std::string& slow)
{
    if (slow == "cards") return {"alsa:default"};
    if (slow == "mixer") return {"alsa:default", "alsa:Fake:0"};
    if (slow == "configured") return {"alsa:default", "alsa:Fake:0"};
    std::vector<std::string> listed;
    const std::map<std::string, std::string> uidOf = {
        {"default", "alsa:default"}, {"hw:CARD=Fake,DEV=0", "alsa:Fake:0"}, {"recorder", "alsa:recorder"}};
    for (const auto& uid : kAll)
        if (uid != uidOf.at(slow)) listed.push_back(uid);
    return listed;
}

TEST(AlsaStartListing, EveryListingShowsWhatTheSystemLists)
{
    TempDir dir;
    const std::string config = dir.file("asound.conf");
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\n"
            << filePcm(dir, "default", "") << filePcm(dir, "recorder", "Recorder file");
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", config);
    auto& queue = Dispatch::MainQueue::instance();
    queue.clear();

    AlsaStartListing::begin();
    auto backend = AlsaAudioHardware::systemBackend();
    backend.listsOnWorker = true;
    AlsaAudioHardware started({}, false, "default", backend);
    int changes = 0;
    AudioHardware::Listener listener;
    listener.deviceListChanged = [&] { ++changes; };
    started.setListener(listener);
    // Given at once when the start's listing is over already, else told when it is.
    auto listed = started.enumerate();
    if (listed.empty()) {
        ASSERT_TRUE(queue.runUntil([&] { return changes == 1; }, std::chrono::seconds(20)));
        listed = started.enumerate();
    }
    const int toldAtTheStart = changes;
    const auto first = shown(listed);
    AlsaAudioHardware own({}, false);
    const auto asked = shown(own.enumerate());
    EXPECT_EQ(first, asked);
    EXPECT_NE(std::find_if(first.begin(), first.end(),
                           [](const std::string& l) { return l.rfind("alsa:recorder | Recorder file (recorder) |", 0) == 0; }),
              first.end())
        << "the configuration's own PCM is listed";

    // The next listing asks the system itself, and finds the same devices: nothing to tell.
    started.enumerate();
    ASSERT_TRUE(queue.runUntil([&] { return !started.listingUnderway(); }, std::chrono::seconds(20)));
    queue.runPending();
    EXPECT_EQ(changes, toldAtTheStart);
    EXPECT_EQ(shown(started.enumerate()), asked);
    queue.clear();
}

// One case: the call named, in the listing of the moment named, held as long as named. The
// layer's user takes the list in whenever it is told the list changed, as the output does.
void checkListing(const ListingCase& c, std::chrono::milliseconds bound)
{
    auto& queue = Dispatch::MainQueue::instance();
    queue.clear();
    StandInSystem system;
    system.slow = c.slow;
    const std::string slow = c.slow;
    // However the case ends: the card's mixer was opened (when nothing was slow), and never on
    // the main thread.
    struct MixerCheck {
        StandInSystem& system;
        bool opened;
        std::thread::id main = std::this_thread::get_id();
        ~MixerCheck()
        {
            std::lock_guard lock(system.mixerThreads->mutex);
            const auto& ids = system.mixerThreads->ids;
            if (opened) {
                EXPECT_FALSE(ids.empty()) << "the card's mixer was opened";
            }
            EXPECT_EQ(std::count(ids.begin(), ids.end(), main), 0) << "a mixer opened on the main thread";
        }
    } mixerCheck{system, c.delay == Delay::none};
    const bool held = c.delay != Delay::none;
    std::shared_ptr<AlsaListing> started;
    if (c.atStart) {
        if (held) system.gate->close();
        started = AlsaListing::start(system.asks(), {"default"}, {});
    }
    AlsaAudioHardware hardware({}, false, "default", system.backend(bound, started));
    int changes = 0;
    std::vector<std::string> latest;
    AudioHardware::Listener listener;
    listener.deviceListChanged = [&] {
        ++changes;
        latest = uidsOf(hardware.enumerate());
    };
    hardware.setListener(listener);
    // Every listing asked for is over, and what it found taken in (a list asked for that did
    // not change is not told again).
    const auto settled = [&] {
        const bool over = queue.runUntil([&] { return !hardware.listingUnderway(); }, std::chrono::seconds(20));
        queue.runPending();
        return over;
    };
    if (!c.atStart) {
        // The first listing answered whole; the one asked for later (the device menu opened,
        // a device plugged in) is the slow one.
        // Given at once when it is over already, else told when it is.
        latest = uidsOf(hardware.enumerate());
        ASSERT_TRUE(settled());
        ASSERT_EQ(latest, kAll);
        if (held) system.gate->close();
    }
    const auto before = c.atStart ? std::vector<std::string>{} : kAll;
    // Asked for while the call is held: the answer is the list known, at once.
    const auto asked = hardware.enumerate();
    if (held) {
        ASSERT_TRUE(system.gate->waitEntered()) << "the slow call was made";
    }
    {
        std::lock_guard lock(system.gate->mutex);
        EXPECT_FALSE(system.gate->wentOnByItself) << "the main thread waited for the held call";
    }
    // A listing not held may be over already, and is then given at once.
    if (held) {
        EXPECT_EQ(uidsOf(asked), before) << "the list known, not one made up";
    } else if (!asked.empty()) {
        latest = uidsOf(asked);
    }
    if (held) {
        EXPECT_TRUE(hardware.listingUnderway()) << "the list is said to be still looked for";
    }
    if (c.delay == Delay::none || c.delay == Delay::withinBound) {
        if (held) system.gate->release();
        ASSERT_TRUE(settled());
        EXPECT_EQ(latest, kAll);
        EXPECT_TRUE(hardware.notAnswering().empty());
        return;
    }
    // Past the bound: the devices that answered are listed, the one that did not is left out
    // (a later listing keeps it as the one before found it), and it is not opened again.
    ASSERT_TRUE(settled());
    EXPECT_EQ(latest, c.atStart ? listedPastTheBound(slow) : kAll);
    const bool onePcm = slow != "cards" && slow != "configured" && slow != "mixer";
    EXPECT_EQ(hardware.notAnswering().count(slow), onePcm ? 1u : 0u);
    // The shared default device opens, unless it is the one that does not answer.
    const auto list = hardware.enumerate();
    const auto defaultEntry = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.uid == "alsa:default"; });
    if (slow == "default" && c.atStart) {
        EXPECT_EQ(defaultEntry, list.end()) << "not listed before it answers";
    } else {
        ASSERT_NE(defaultEntry, list.end());
        const int opensBefore = *system.slowOpens;
        const auto opened = hardware.open(defaultEntry->deviceId, false);
        if (slow == "default") {
            EXPECT_EQ(opened.status, DeviceOpenResult::failed);
            EXPECT_NE(opened.message.find("does not answer"), std::string::npos) << opened.message;
            EXPECT_EQ(*system.slowOpens, opensBefore) << "no open of a device that did not answer";
        } else {
            EXPECT_EQ(opened.status, DeviceOpenResult::opened) << opened.message;
        }
        hardware.close(defaultEntry->deviceId);
    }
    queue.runPending();
    if (c.delay == Delay::never) return;
    // It answers at last: it is listed again.
    system.gate->release();
    EXPECT_TRUE(queue.runUntil(
        [&] { return hardware.notAnswering().empty() && !hardware.listingUnderway() && latest == kAll; },
        std::chrono::seconds(20)))
        << "listed: " << testing::PrintToString(latest);
}

TEST(AlsaStartListing, TheMainThreadNeverWaitsForTheSoundSystemAndIsToldTheTruthMeanwhile)
{
    auto& queue = Dispatch::MainQueue::instance();
    const auto bound = std::chrono::milliseconds(600);
    std::vector<ListingCase> cases;
    for (const char* slow : {"cards", "mixer", "configured", "default", "hw:CARD=Fake,DEV=0", "recorder"})
        for (const bool atStart : {true, false})
            for (const Delay delay : {Delay::none, Delay::withinBound, Delay::pastBound, Delay::never})
                cases.push_back({slow, atStart, delay});
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c));
        checkListing(c, bound);
    }
    queue.clear();
}

// A listing that never comes back from a step is given up at its bound, and the devices are
// asked for again and again (the chooser opened, a device plugged in): whichever step hangs (the
// cards' list, a card's mixer, the configured PCMs' list, or a PCM, named as any of those steps
// may be), no more than one thread is ever left in it, the devices that answered are listed
// meanwhile, and once it returns every device is listed.
TEST(AlsaStartListing, AStuckListingIsNeverStartedAgainWhileItHangs)
{
    auto& queue = Dispatch::MainQueue::instance();
    const auto bound = std::chrono::milliseconds(300);
    struct Case {
        const char* slow;
        const char* configured;
        // A PCM's open: it is passed over by the listings after it.
        bool onePcm;
    };
    const std::vector<Case> cases = {
        {"cards", "recorder", false},
        {"mixer", "recorder", false},
        {"configured", "recorder", false},
        {"recorder", "recorder", true},
        {"the cards", "the cards", true},
        {"the mixer of card 0", "the mixer of card 0", true},
        {"the configured PCMs", "the configured PCMs", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slow);
        queue.clear();
        StandInSystem system;
        system.slow = c.slow;
        system.configured = c.configured;
        system.gate->close();
        AlsaAudioHardware hardware({}, false, "default", system.backend(bound, nullptr));
        std::vector<std::string> latest;
        AudioHardware::Listener listener;
        listener.deviceListChanged = [&] { latest = uidsOf(hardware.enumerate()); };
        hardware.setListener(listener);
        hardware.enumerate();
        ASSERT_TRUE(system.gate->waitEntered());
        // Given up at its bound.
        ASSERT_TRUE(queue.runUntil([&] { return !hardware.listingUnderway(); }, std::chrono::seconds(20)));
        queue.runPending();
        // Asked for again, each time once whatever it began has been given up too.
        for (int ask = 0; ask < 4; ++ask) {
            const auto asked = hardware.enumerate();
            if (!asked.empty()) latest = uidsOf(asked);
            ASSERT_TRUE(queue.runUntil([&] { return !hardware.listingUnderway(); }, std::chrono::seconds(20)));
            queue.runPending();
        }
        {
            std::lock_guard lock(system.gate->mutex);
            EXPECT_EQ(system.gate->mostInside, 1) << "threads left in the step that hangs";
        }
        EXPECT_EQ(hardware.notAnswering().count(c.slow), c.onePcm ? 1u : 0u);
        // What answered is listed meanwhile: the shared default is before every step.
        EXPECT_EQ(std::count(latest.begin(), latest.end(), "alsa:default"), 1) << testing::PrintToString(latest);
        system.gate->release();
        const std::string configuredUid = std::string("alsa:") + c.configured;
        EXPECT_TRUE(queue.runUntil(
            [&] {
                return !hardware.listingUnderway() && hardware.notAnswering().empty() &&
                       std::count(latest.begin(), latest.end(), "alsa:Fake:0") == 1 &&
                       std::count(latest.begin(), latest.end(), configuredUid) == 1;
            },
            std::chrono::seconds(20)))
            << "listed once it returned: " << testing::PrintToString(latest);
    }
    queue.clear();
}

// The real system's listing, with a configured PCM whose server never answers: the first
// listing (the start's) gives the shared default after the bound, which plays what it is given
// to its file, byte for byte, while the other is still waiting.
TEST(AlsaStartListing, TheDefaultDevicePlaysWhileAConfiguredPcmNeverAnswers)
{
    TempDir dir;
    // A sound server's socket that takes the plugin's connection and never answers it.
    Corvelane::Testing::UnansweringSocket server(dir.file("server.sock"));
    ASSERT_TRUE(server.listening());
    const std::string config = dir.file("asound.conf");
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\n"
            << filePcm(dir, "default", "") << "server.silent { host \"localhost\" socket \"" << server.path()
            << "\" }\npcm.silent { type shm server silent pcm \"null\" hint { show on description \"Silent server\" } }\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", config);
    auto& queue = Dispatch::MainQueue::instance();
    queue.clear();
    auto backend = AlsaAudioHardware::systemBackend();
    backend.listsOnWorker = true;
    backend.listingBound = std::chrono::milliseconds(800);
    backend.startedListing = [] { return AlsaListing::start(AlsaListing::systemAsks(), {"default"}, {}); };
    auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{}, false, "default", backend);
    auto client = std::make_shared<RecordingClient>();
    constexpr std::int64_t kFrames = 48000 / 5;
    std::shared_ptr<GeneratedLoader> loader;
    SlotLoaderFactory factory = [&](const OutputTrackItem&, std::uint32_t channels, const AudioDeviceDescription& device) {
        loader = std::make_shared<GeneratedLoader>(9, kFrames, 48000, 32, false, device, channels);
        return loader;
    };
    {
        PreferencesScope prefs({{"HogMode", 0}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
        auto output = std::make_shared<HalIoProcOutput>(client, factory, hardware,
                                                        [](const std::string&) { return std::nullopt; });
        output->setSleepForTesting([](std::chrono::milliseconds) {});
        output->refreshDeviceList();
        EXPECT_TRUE(output->devicesCopy().empty()) << "nothing is listed before the system answers";
        // The listing's bound passes with the configured PCM still waiting for its server.
        ASSERT_TRUE(queue.runUntil(
            [&] {
                const auto devices = output->devicesCopy();
                return std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.uid == "alsa:default"; });
            },
            std::chrono::seconds(20)));
        EXPECT_EQ(hardware->notAnswering().count("silent"), 1u);
        // Direct Mode asks whether a device takes it before it is chosen: the one that does
        // not answer is not opened for that either (it would not come back before the server
        // leaves by itself), and the default is answered from what the listing found.
        server.leaveAfter(std::chrono::seconds(15));
        EXPECT_FALSE(DirectModeOutput::probeDevice("silent"));
        EXPECT_FALSE(server.left()) << "the probe waited for the server";
        EXPECT_FALSE(DirectModeOutput::probeDevice("default")) << "a plugin takes no Direct Mode";
        const int status = openAndAcquire(*output, "alsa:default");
        ASSERT_EQ(status, 0);
        const bool played = output->loadFile(OutputTrackItem("gen"), 0, true) &&
                            (output->playSlot(0, [](bool) {}), output->start()) &&
                            queue.runUntil([&] { return !client->finishedSlots.empty(); }, std::chrono::seconds(20));
        output->shutdown(true);
        queue.clear();
        ASSERT_TRUE(played);
    }
    ASSERT_TRUE(loader);
    const auto samples = loader->bytes(0, kFrames);
    const std::string expected(samples.begin(), samples.end());
    const std::string written = Corvelane::Testing::readFile(dir.file("default.raw"));
    const auto first = written.find_first_not_of('\0');
    ASSERT_NE(first, std::string::npos);
    ASSERT_GE(written.size() - first, expected.size());
    EXPECT_EQ(written.compare(first, expected.size(), expected), 0) << "the track reached the default PCM unchanged";
    server.leave();
}

}  // namespace
}  // namespace TestFile_audio_output_AlsaStartListingTest
}  // namespace Corvelane::Audio::Testing
