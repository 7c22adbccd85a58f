// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA device layer over a stand-in system: a card another program holds, an output
// thread meeting under-runs, suspends, an unplug, and a device that stops taking samples.

#include "audio/output/AlsaAudioHardware.h"
#include "platform/alsa/AlsaPcm.h"
#include "tests/audio/output/EngineHarness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaDeviceLayerTest {
namespace {

// What a stand-in PCM does, shared with the test that scripts it.
struct PcmScript {
    std::mutex mutex;
    std::condition_variable changed;
    // Answers of the next writes, before the PCM takes frames normally (-EPIPE, -ESTRPIPE ...).
    std::deque<long> answers;
    // After this many writes every write blocks until the test releases it (or a drop, when
    // the PCM honours drops).
    std::uint64_t hangAfter = UINT64_MAX;
    bool dropWakes = true;
    bool released = false;
    bool dropped = false;
    // resume() answers -EAGAIN this many times, then `resumeResult`.
    int resumeAgain = 0;
    int resumeResult = 0;
    std::uint64_t writes = 0;
    std::uint64_t framesTaken = 0;
    std::uint64_t framesAfterAnswers = 0;
    int resumeCalls = 0;
    int prepareCalls = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> configured;  // (period, buffer)
    // The PCM is a sound server's own plugin (its client), not a card's or a plain shared one.
    bool soundServer = false;

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Waits (without a time limit of its own: the test's deadline is generous) until `done`.
    template <typename Done>
    bool waitUntil(Done done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return done(*this); });
    }
};

class ScriptedPcm final : public Platform::AlsaPcm {
public:
    explicit ScriptedPcm(std::shared_ptr<PcmScript> script) : m_script(std::move(script)) {}

    bool isSoundServerClient() const override { return m_script->soundServer; }

    Platform::AlsaCapabilities probe(const std::vector<std::uint32_t>& rates) override
    {
        Platform::AlsaCapabilities caps;
        caps.formats = {Platform::AlsaSampleFormat::s16le, Platform::AlsaSampleFormat::s32le};
        caps.rates = rates;
        caps.minChannels = caps.maxChannels = 2;
        caps.minPeriodFrames = 16;
        caps.maxPeriodFrames = 1 << 16;
        caps.isHardware = true;
        return caps;
    }
    void configure(Platform::AlsaSampleFormat, std::uint32_t, std::uint32_t, std::uint32_t period,
                   std::uint32_t buffer) override
    {
        m_periodFrames = period;
        m_bufferFrames = buffer;
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->configured.emplace_back(period, buffer);
    }
    long writeFrames(const std::uint8_t*, std::uint32_t frames) override
    {
        std::unique_lock<std::mutex> lock(m_script->mutex);
        ++m_script->writes;
        m_script->changed.notify_all();
        if (m_script->writes > m_script->hangAfter) {
            m_script->changed.wait(lock, [&] {
                return m_script->released || (m_script->dropWakes && m_script->dropped);
            });
            return -EBADFD;
        }
        if (!m_script->answers.empty()) {
            const long answer = m_script->answers.front();
            m_script->answers.pop_front();
            return answer;
        }
        m_script->framesTaken += frames;
        m_script->framesAfterAnswers += frames;
        lock.unlock();
        // A device takes a period in about a period's time; here a little faster.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return frames;
    }
    int resume() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        ++m_script->resumeCalls;
        if (m_script->resumeAgain > 0) {
            --m_script->resumeAgain;
            return -EAGAIN;
        }
        return m_script->resumeResult;
    }
    int prepare() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        ++m_script->prepareCalls;
        return 0;
    }
    void drop() override
    {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->dropped = true;
        m_script->changed.notify_all();
    }
    void drain() override {}

private:
    std::shared_ptr<PcmScript> m_script;
};

// One card "Fake" with one playback device, and the shared PCM "default"; the card is held
// by "otherplayer" (pid 4242) while `cardBusy` is set.
struct FakeSystem {
    std::shared_ptr<PcmScript> card = std::make_shared<PcmScript>();
    std::shared_ptr<PcmScript> shared = std::make_shared<PcmScript>();
    bool cardBusy = false;
    // The shared PCM no longer opens (its server went away, say).
    bool sharedGone = false;
    std::vector<std::string> opened;

    AlsaAudioHardware::Backend backend()
    {
        AlsaAudioHardware::Backend b;
        b.listDevices = [] {
            Platform::AlsaPlaybackDevice d;
            d.pcmName = "hw:CARD=Fake,DEV=0";
            d.cardId = "Fake";
            d.cardName = "Fake DAC";
            d.cardIndex = 3;
            return std::vector<Platform::AlsaPlaybackDevice>{d};
        };
        b.openPcm = [this](const std::string& name) -> std::unique_ptr<Platform::AlsaPcm> {
            if (name == "hw:CARD=Fake,DEV=0") {
                if (cardBusy)
                    throw Platform::AlsaError("cannot open " + name + ": Device or resource busy", -EBUSY);
                opened.push_back(name);
                return std::make_unique<ScriptedPcm>(card);
            }
            if (name == "default") {
                if (sharedGone)
                    throw Platform::AlsaError("cannot open " + name + ": No such device", -ENODEV);
                opened.push_back(name);
                return std::make_unique<ScriptedPcm>(shared);
            }
            throw Platform::AlsaError("cannot open " + name + ": No such file or directory", -ENOENT);
        };
        b.findHolder = [](int card, int device) -> std::optional<Platform::AlsaHolder> {
            if (card != 3 || device != 0)
                return std::nullopt;
            return Platform::AlsaHolder{4242, "otherplayer"};
        };
        return b;
    }
};

std::uint32_t idOf(const std::vector<AudioDeviceDescription>& list, const std::string& uid)
{
    for (const auto& d : list)
        if (d.uid == uid)
            return d.deviceId;
    return 0;
}

// The engine over a device layer, its device list read.
std::shared_ptr<HalIoProcOutput> engineOver(const std::shared_ptr<AlsaAudioHardware>& hardware,
                                            const std::shared_ptr<RecordingClient>& client)
{
    auto output = std::make_shared<HalIoProcOutput>(
        client, [](const OutputTrackItem&, std::uint32_t, const AudioDeviceDescription&) { return nullptr; }, hardware,
        [](const std::string&) { return std::nullopt; });
    output->setSleepForTesting([](std::chrono::milliseconds) {});
    output->refreshDeviceList();
    return output;
}

TEST(AlsaDeviceLayer, SharedDeviceIsListedFirstAndABusyCardStaysListed)
{
    FakeSystem system;
    system.cardBusy = true;
    AlsaAudioHardware hardware({}, false, "default", system.backend());
    const auto list = hardware.enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, "alsa:default");
    EXPECT_FALSE(list[0].streams.at(0).virtualFormats.empty()) << "the formats the shared PCM accepts";
    EXPECT_FALSE(list[0].streams[0].virtualFormats[0].has(StreamFormat::nonMixable)) << "the shared PCM mixes";
    EXPECT_EQ(list[1].uid, "alsa:Fake:0") << "the held card is still offered";
    EXPECT_EQ(list[1].name, "Fake DAC");

    // Once the other program lets go, the card is probed like any other.
    system.cardBusy = false;
    const auto later = hardware.enumerate();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_FALSE(later[1].streams.at(0).virtualFormats.empty());
    EXPECT_EQ(later[1].deviceId, list[1].deviceId) << "the same device keeps its id";
}

// The PCMs the user's ALSA configuration defines follow the cards, each a device of its own
// (its own settings, under its own name) that mixes as the shared one does; the shared PCM
// itself is not listed twice, and one that does not open is left out.
TEST(AlsaDeviceLayer, TheConfiguredPcmsFollowTheCardsEachADeviceOfItsOwn)
{
    FakeSystem system;
    auto backend = system.backend();
    backend.listConfiguredPcms = [] {
        return std::vector<Platform::AlsaConfiguredPcm>{{"default", "Default ALSA Output"},
                                                        {"recorder", "Recorder file\nwrites what it plays"},
                                                        {"plainfile", ""},
                                                        {"gone", "A server that is not running"}};
    };
    const auto open = backend.openPcm;
    backend.openPcm = [&system, open](const std::string& name) -> std::unique_ptr<Platform::AlsaPcm> {
        if (name == "recorder" || name == "plainfile") return std::make_unique<ScriptedPcm>(system.shared);
        return open(name);
    };
    AlsaAudioHardware hardware({}, false, "default", backend);
    const auto list = hardware.enumerate();
    std::vector<std::string> uids, names;
    for (const auto& d : list) {
        uids.push_back(d.uid);
        names.push_back(d.name);
    }
    EXPECT_EQ(uids, (std::vector<std::string>{"alsa:default", "alsa:Fake:0", "alsa:recorder", "alsa:plainfile"}));
    EXPECT_EQ(names, (std::vector<std::string>{"System default (shared)", "Fake DAC", "Recorder file (recorder)",
                                               "plainfile"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_NE(list[2].modelUid, list[3].modelUid) << "each keeps settings of its own";
    ASSERT_FALSE(list[2].streams.at(0).virtualFormats.empty());
    EXPECT_FALSE(list[2].streams[0].virtualFormats[0].has(StreamFormat::nonMixable)) << "a plugin mixes";
    EXPECT_FALSE(list[2].mayBeHeldExclusively());
}

// Choosing the held card: exclusively it gives the busy alert naming the holder; shared it
// plays through the shared PCM.
TEST(AlsaDeviceLayer, HeldCardGivesTheBusyAlertOnlyWhenTakenExclusively)
{
    struct Case {
        const char* name;
        int hogMode;
        int status;
        const char* opened;
    };
    const std::vector<Case> cases = {
        {"exclusive: busy alert", 1, 3, ""},
        {"shared: through the default PCM", 0, 0, "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.cardBusy = true;
        PreferencesScope prefs({{"HogMode", static_cast<double>(c.hogMode)}, {"IntegerMode", 1}});
        auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{}, false, "default", system.backend());
        auto client = std::make_shared<RecordingClient>();
        auto output = engineOver(hardware, client);
        system.opened.clear();  // the listing's own probe of the shared PCM
        bool opened = false;
        output->openDevice("alsa:Fake:0", "", [&](bool ok, const std::string&) { opened = ok; });
        ASSERT_TRUE(opened);
        int status = -1;
        output->acquireDevice([&](int s) { status = s; });
        EXPECT_EQ(status, c.status);
        if (c.status == 3) {
            ASSERT_EQ(client->alerts.size(), 1u);
            EXPECT_NE(client->alerts[0].find("otherplayer"), std::string::npos) << client->alerts[0];
            EXPECT_NE(client->alerts[0].find("4242"), std::string::npos) << client->alerts[0];
            EXPECT_TRUE(system.opened.empty());
        } else {
            EXPECT_TRUE(client->alerts.empty());
            EXPECT_EQ(system.opened, std::vector<std::string>{c.opened});
            const auto format = hardware->streamFormat(output->currentDeviceId());
            ASSERT_TRUE(format);
            EXPECT_EQ(format->validBits, 32) << "the widest integer format the shared PCM takes";
        }
        output->shutdown(true);
        Dispatch::MainQueue::instance().clear();
    }
}

// The shared device mixes every program's sound: "HogMode" never makes the engine claim it
// exclusively (nor say so in its diagnostics), while a card is still taken as asked.
TEST(AlsaDeviceLayer, SharedDeviceIsNeverTakenExclusively)
{
    struct Case {
        const char* name;
        const char* uid;
        int hogMode;
        bool hogModeOn;
        const char* opened;
    };
    const std::vector<Case> cases = {
        {"shared device, hog mode asked", "alsa:default", 1, false, "default"},
        {"shared device, hog mode off", "alsa:default", 0, false, "default"},
        {"card, hog mode asked", "alsa:Fake:0", 1, true, "hw:CARD=Fake,DEV=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        PreferencesScope prefs({{"HogMode", static_cast<double>(c.hogMode)}, {"IntegerMode", 1}});
        auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{}, false, "default", system.backend());
        auto client = std::make_shared<RecordingClient>();
        auto output = engineOver(hardware, client);
        system.opened.clear();
        bool opened = false;
        output->openDevice(c.uid, "", [&](bool ok, const std::string&) { opened = ok; });
        ASSERT_TRUE(opened);
        int status = -1;
        output->acquireDevice([&](int s) { status = s; });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(client->alerts.empty());
        EXPECT_EQ(system.opened, std::vector<std::string>{c.opened});
        EXPECT_EQ(output->hogModeOn, c.hogModeOn);
        const std::string text = output->describeEngine(false);
        EXPECT_NE(text.find(std::string("Hog Mode is ") + (c.hogModeOn ? "on" : "off")), std::string::npos) << text;
        output->shutdown(true);
        Dispatch::MainQueue::instance().clear();
    }
}

// A card's own device takes 5-ms periods, 8 of them in the buffer. A shared PCM (the shared
// one, or the card opened through it) takes 20-ms periods: each period there wakes the server's
// client thread too, which at 5 ms cost a desktop player's sound several times the CPU of the
// sound itself. Four of them, so that a change of volume is heard within a tenth of a second;
// ten through a sound server's own plugin, whose stream outlasts a tenth of a second without
// the processor.
TEST(AlsaDeviceLayer, PeriodAndBufferFollowTheRate)
{
    struct Device {
        const char* uid;
        bool exclusive;
        bool soundServer;
        std::uint32_t microseconds;
        std::uint32_t periods;
    };
    const std::vector<Device> devices = {{"alsa:Fake:0", true, false, 5000, 8},
                                         {"alsa:default", false, false, 20000, 4},
                                         {"alsa:Fake:0", false, false, 20000, 4},
                                         {"alsa:default", false, true, 20000, 10},
                                         {"alsa:Fake:0", false, true, 20000, 10}};
    for (const auto& d : devices) {
        SCOPED_TRACE(std::string(d.uid) + (d.exclusive ? ", exclusive" : ", shared") + (d.soundServer ? ", a sound server's" : ""));
        FakeSystem system;
        system.shared->soundServer = d.soundServer;
        AlsaAudioHardware hardware({}, false, "default", system.backend());
        const auto id = idOf(hardware.enumerate(), d.uid);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(hardware.open(id, d.exclusive).status, DeviceOpenResult::opened);
        EXPECT_EQ(system.opened.back(), d.exclusive ? "hw:CARD=Fake,DEV=0" : "default");
        for (const std::uint32_t rate : {44100u, 48000u, 96000u, 192000u, 384000u}) {
            SCOPED_TRACE(rate);
            const std::uint32_t period = static_cast<std::uint32_t>(std::uint64_t(rate) * d.microseconds / 1000000);
            ASSERT_TRUE(hardware.setNominalRate(id, rate));
            EXPECT_EQ(hardware.periodAndBuffer(id), std::make_pair(period, period * d.periods));
            EXPECT_EQ(hardware.bufferFrames(id), period) << "the render cycle is one period";
        }
        Dispatch::MainQueue::instance().clear();
    }
}

// The cycle grows with the rate (220 frames at 44.1 kHz, 1,920 at 384 kHz): the render
// path's buffers, sized when the output started, must follow a switch or software volume
// would write only part of each cycle.
TEST(AlsaDeviceLayer, RenderBuffersCoverTheCycleAfterARateSwitch)
{
    FakeSystem system;
    PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}});
    auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{}, false, "", system.backend());
    auto client = std::make_shared<RecordingClient>();
    auto output = engineOver(hardware, client);
    bool opened = false;
    output->openDevice("alsa:Fake:0", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(opened);
    int status = -1;
    output->acquireDevice([&](int s) { status = s; });
    ASSERT_EQ(status, 0);
    const auto id = output->currentDeviceId();
    ASSERT_EQ(hardware->bufferFrames(id), 220u);
    output->switchSampleRate(384000);
    ASSERT_EQ(hardware->bufferFrames(id), 1920u);
    EXPECT_GE(output->renderFrames, 1920u);
    output->shutdown(true);
    Dispatch::MainQueue::instance().clear();
}

// A plugin may settle things when it opens (the file plugin names its file after the rate):
// a running shared PCM is opened again at another rate, while an exclusive hold is kept from
// track to track so that no other program can take the device in between.
TEST(AlsaDeviceLayer, ARateSwitchOpensASharedPcmAgainAndKeepsAnExclusiveHold)
{
    struct Case {
        const char* name;
        const char* uid;
        bool exclusive;
        bool sharedGoneAtSwitch;
        bool switched;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"shared device", "alsa:default", false, false, true, {"default", "default"}},
        {"card held exclusively", "alsa:Fake:0", true, false, true, {"hw:CARD=Fake,DEV=0"}},
        {"shared device gone at the switch", "alsa:default", false, true, false, {"default"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        AlsaAudioHardware hardware({}, false, "default", system.backend());
        const auto id = idOf(hardware.enumerate(), c.uid);
        ASSERT_NE(id, 0u);
        std::vector<std::uint32_t> died;
        AudioHardware::Listener listener;
        listener.deviceDied = [&](std::uint32_t deviceId) { died.push_back(deviceId); };
        hardware.setListener(listener);
        system.opened.clear();
        ASSERT_EQ(hardware.open(id, c.exclusive).status, DeviceOpenResult::opened);
        std::atomic<std::uint64_t> cycles{0};
        ASSERT_TRUE(hardware.start(id, [&](DeviceBufferList& list) {
            std::memset(list.buffers[0].data, 0, list.buffers[0].bytes);
            cycles.fetch_add(1);
            return 0;
        }));
        const auto script = c.exclusive ? system.card : system.shared;
        ASSERT_TRUE(script->waitUntil([](const PcmScript& s) { return s.writes > 0; }));
        system.sharedGone = c.sharedGoneAtSwitch;
        EXPECT_EQ(hardware.setNominalRate(id, 96000), c.switched);
        EXPECT_EQ(system.opened, c.opened);
        if (c.switched) {
            EXPECT_EQ(hardware.nominalRate(id), 96000u);
            // A period of 5 ms on the card's own device, of 20 ms through the sound server.
            EXPECT_EQ(script->configured.back().first, c.exclusive ? 480u : 1920u) << "configured at the new rate";
            const auto before = cycles.load();
            EXPECT_TRUE(script->waitUntil([&](const PcmScript&) { return cycles.load() > before + 2; }))
                << "the output goes on at the new rate";
        } else {
            while (Dispatch::MainQueue::instance().runPending() > 0) {
            }
            EXPECT_EQ(died, std::vector<std::uint32_t>{id}) << "the user learns the device is gone";
        }
        hardware.stop(id);
        hardware.close(id);
        Dispatch::MainQueue::instance().clear();
    }
}

// Runs the card's output thread with a silent render until `enough`, then stops it.
struct RunningCard {
    FakeSystem system;
    std::shared_ptr<AlsaAudioHardware> hardware;
    std::uint32_t id = 0;
    std::vector<std::uint32_t> died;
    std::atomic<std::uint64_t> cycles{0};

    RunningCard() { hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{}, false, "", system.backend()); }
    void start()
    {
        id = idOf(hardware->enumerate(), "alsa:Fake:0");
        ASSERT_NE(id, 0u);
        AudioHardware::Listener listener;
        listener.deviceDied = [this](std::uint32_t deviceId) { died.push_back(deviceId); };
        hardware->setListener(listener);
        ASSERT_EQ(hardware->open(id, true).status, DeviceOpenResult::opened);
        ASSERT_TRUE(hardware->start(id, [this](DeviceBufferList& list) {
            std::memset(list.buffers[0].data, 0, list.buffers[0].bytes);
            cycles.fetch_add(1);
            return 0;
        }));
    }
    void pumpMain()
    {
        while (Dispatch::MainQueue::instance().runPending() > 0) {
        }
    }
};

TEST(AlsaDeviceLayer, OutputThreadRecoversWhatCanBeRecovered)
{
    struct Case {
        const char* name;
        std::deque<long> answers;
        int resumeAgain;
        int resumeResult;
        std::uint64_t underruns;
        std::uint64_t bursts;
        std::uint64_t resumes;
        int resumeCalls;
        int prepares;
        bool lost;
    };
    const std::vector<Case> cases = {
        {"a burst of under-runs is recovered, counted and logged once", {-EPIPE, -EPIPE, -EPIPE}, 0, 0, 3, 1, 0, 0, 3, false},
        {"a suspend resumes once the device wakes", {-ESTRPIPE}, 2, 0, 0, 0, 1, 3, 0, false},
        {"a suspend the device cannot resume from is prepared again", {-ESTRPIPE}, 0, -ENOSYS, 0, 0, 1, 1, 1, false},
        {"an unplugged device is lost", {-ENODEV}, 0, 0, 0, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningCard run;
        run.system.card->answers = c.answers;
        run.system.card->resumeAgain = c.resumeAgain;
        run.system.card->resumeResult = c.resumeResult;
        run.start();
        if (c.lost) {
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !run.died.empty(); }, std::chrono::seconds(30)));
            EXPECT_EQ(run.died, std::vector<std::uint32_t>{run.id});
        } else {
            // Playback goes on after the faults: the device takes frames again.
            ASSERT_TRUE(run.system.card->waitUntil([](PcmScript& s) { return s.answers.empty() && s.framesAfterAnswers >= 4000; }));
        }
        run.hardware->stop(run.id);
        run.pumpMain();
        const auto counters = run.hardware->counters(run.id);
        EXPECT_EQ(counters.underruns, c.underruns);
        EXPECT_EQ(counters.underrunBurstsLogged, c.bursts);
        EXPECT_EQ(counters.resumes, c.resumes);
        EXPECT_EQ(run.system.card->resumeCalls, c.resumeCalls);
        EXPECT_EQ(run.system.card->prepareCalls, c.prepares);
        if (!c.lost) {
            EXPECT_TRUE(run.died.empty()) << "a recovered fault is no lost device";
        }
        Dispatch::MainQueue::instance().clear();
    }
}

// A write that never returns: stop drops the PCM, waits a bounded time and reports the device
// lost instead of hanging. A PCM that honours the drop ends normally.
TEST(AlsaDeviceLayer, StopNeverWaitsOnAWriteThatDoesNotReturn)
{
    struct Case {
        const char* name;
        bool dropWakes;
        bool lost;
    };
    const std::vector<Case> cases = {{"write stuck for good", false, true}, {"write woken by the drop", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningCard run;
        run.system.card->hangAfter = 5;
        run.system.card->dropWakes = c.dropWakes;
        run.start();
        ASSERT_TRUE(run.system.card->waitUntil([](PcmScript& s) { return s.writes > 5; })) << "the write hangs now";
        run.hardware->stop(run.id);
        run.pumpMain();
        {
            std::lock_guard<std::mutex> lock(run.system.card->mutex);
            EXPECT_TRUE(run.system.card->dropped) << "stop dropped the PCM under the blocked write";
        }
        EXPECT_EQ(run.died.size(), c.lost ? 1u : 0u);
        const auto before = run.cycles.load();
        // Let the stuck write return now: the abandoned thread ends without rendering again.
        run.system.card->release();
        run.hardware.reset();
        EXPECT_EQ(run.cycles.load(), before);
        Dispatch::MainQueue::instance().clear();
    }
}

}  // namespace
}  // namespace TestFile_audio_output_AlsaDeviceLayerTest
}  // namespace Corvelane::Audio::Testing
