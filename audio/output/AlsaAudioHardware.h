// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device layer over ALSA: the system's shared "default" PCM as a device of its own, every
// card's playback devices ("hw:" for exclusive, bit-exact output), named PCMs the caller adds,
// hot-plug through udev, the output thread that writes what the render path gives, and the
// card's mixer for the device's own volume.
//
// Shared access: a card opened without exclusive access plays through the shared PCM, since
// a "hw:" device has no shared mode of its own. The output thread's period is 5 ms at every
// rate and the buffer 8 periods (40 ms): 220 frames and 1,760 at 44.1 kHz, 1,920 and 15,360
// at 384 kHz, as near as the device allows. A PCM a sound server mixes (the shared one, a
// server's own, a card opened through the shared one) takes 20-ms periods, 4 of them (80 ms):
// each period wakes the server's client thread as well as ours, and the server buffers anyway.

#include "audio/output/AlsaListing.h"
#include "audio/output/AudioHardware.h"
#include "platform/alsa/AlsaPcm.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Platform {
class AlsaConfigWatcher;
class AlsaMixer;
class UdevMonitor;
}

namespace Corvelane::Audio {

// The stream format of one ALSA sample format at one ALSA rate; none for formats we leave alone.
std::optional<StreamFormat> streamFormatFor(Platform::AlsaSampleFormat f, std::uint32_t rate, std::uint16_t channels);
// The ALSA sample format of a stream format; none for one ALSA does not play.
std::optional<Platform::AlsaSampleFormat> alsaFormatFor(const StreamFormat& f);

class AlsaAudioHardware final : public AudioHardware {
public:
    // What the layer asks of the system; tests put stand-ins here.
    struct Backend {
        std::function<std::vector<Platform::AlsaPlaybackDevice>()> listDevices;
        // The PCMs the ALSA configuration defines (none when empty).
        std::function<std::vector<Platform::AlsaConfiguredPcm>()> listConfiguredPcms;
        // Opens a playback PCM by name; throws Platform::AlsaError.
        std::function<std::unique_ptr<Platform::AlsaPcm>(const std::string& name)> openPcm;
        std::function<std::optional<Platform::AlsaHolder>(int card, int device)> findHolder;
        // Opens a card's mixer on the listing's thread (listsOnWorker); null for none.
        std::function<std::shared_ptr<Platform::AlsaMixer>(int cardIndex)> openMixer;
        // Called at the end of every listing (none when empty).
        std::function<void()> listed;
        // Each listing asks the system on a thread of its own (see AlsaListing), and is taken
        // in on the main queue when it is over or `listingBound` has passed, whichever comes
        // first: enumerate() answers at once with the devices of the last listing taken in,
        // and the listener hears deviceListChanged when a new one is. Off, enumerate() asks
        // the system itself and waits for its answers.
        bool listsOnWorker = false;
        std::chrono::milliseconds listingBound = std::chrono::seconds(5);
        // The listing begun before the layer was made (the start's), which its first listing
        // takes over; none when empty or when it gives none.
        std::function<std::shared_ptr<AlsaListing>()> startedListing;
        // Every call into a device the output plays on (its open and probe, its hardware
        // parameters, a stop and its close) is made on a thread of the device's own, in order,
        // and the main thread never waits for one: the calls of the moment answer from what
        // the layer knows, and a call not back within `callBound` gives the device up (the
        // listener hears deviceDied; an open answers that the device does not answer), which
        // is then not opened again until that call returns. Off, the main thread makes them.
        bool callsOnWorker = false;
        std::chrono::milliseconds callBound = std::chrono::seconds(5);
    };
    static Backend systemBackend();

    static constexpr std::uint32_t kPeriodMicroseconds = 5000;
    static constexpr std::uint32_t kPeriodsPerBuffer = 8;
    static constexpr std::uint32_t kMixedPeriodMicroseconds = 20000;
    static constexpr std::uint32_t kMixedPeriodsPerBuffer = 4;
    // 200 ms through a sound server's own plugin: the output thread has no real-time priority
    // there as a rule, and a busy machine holds it for a tenth of a second now and then. A
    // server's stream that runs dry is silent until the plugin reports the under-run and the
    // thread starts the stream again. Other shared PCMs keep 80 ms, as what is played (the
    // volume, a seek) follows within a tenth of a second there.
    static constexpr std::uint32_t kServerPeriodsPerBuffer = 10;
    // SCHED_FIFO priority of the output threads, where the system grants one.
    static constexpr int kOutputPriority = 70;

    // `sharedPcm` is the system's shared PCM, listed first ("" for none); the PCMs the ALSA
    // configuration defines follow the cards, then `extraPcms` (tried in that order). With `watchHotplug` the list follows
    // devices plugged in or out, and the PCMs an edit of the ALSA configuration adds or takes away.
    explicit AlsaAudioHardware(std::vector<std::string> extraPcms = {}, bool watchHotplug = true,
                               std::string sharedPcm = "default", Backend backend = systemBackend());
    ~AlsaAudioHardware() override;

    void setListener(Listener listener) override;
    std::vector<AudioDeviceDescription> enumerate() override;
    DeviceOpenResult open(std::uint32_t deviceId, bool exclusive) override;
    void openThen(std::uint32_t deviceId, bool exclusive, std::function<void(DeviceOpenResult)> done) override;
    void close(std::uint32_t deviceId) override;
    void closeThen(std::uint32_t deviceId, std::function<void()> closed) override;
    std::uint32_t nominalRate(std::uint32_t deviceId) override;
    bool setNominalRate(std::uint32_t deviceId, std::uint32_t rate) override;
    std::optional<StreamFormat> streamFormat(std::uint32_t deviceId) override;
    bool setStreamFormat(std::uint32_t deviceId, const StreamFormat& format) override;
    std::uint32_t bufferFrames(std::uint32_t deviceId) override;
    bool setBufferFrames(std::uint32_t deviceId, std::uint32_t frames) override;
    bool start(std::uint32_t deviceId, RenderFunction render) override;
    void stop(std::uint32_t deviceId) override;
    std::optional<double> volumeScalar(std::uint32_t deviceId) override;
    bool setVolumeScalar(std::uint32_t deviceId, double scalar) override;
    std::optional<double> volumeDb(std::uint32_t deviceId) override;
    std::optional<double> dbToScalar(std::uint32_t deviceId, double dB) override;
    std::optional<double> scalarToDb(std::uint32_t deviceId, double scalar) override;
    std::optional<std::pair<double, double>> dbRange(std::uint32_t deviceId) override;
    std::optional<bool> mute(std::uint32_t deviceId) override;
    bool setMute(std::uint32_t deviceId, bool mute) override;
    std::string name() const override { return "ALSA"; }

    // Direct Mode: devices configured from now on take mmap access on their own "hw:" PCM and
    // are written by the Direct Mode I/O loop instead of the output thread. Main thread.
    void setDirectIo(bool direct) { m_directIo = direct; }
    bool directIo() const { return m_directIo; }

    // What the output threads of a device met since the layer listed it: under-runs
    // recovered, bursts of them logged, suspends resumed, and whether the last thread got
    // real-time scheduling. Main thread.
    struct OutputCounters {
        std::uint64_t underruns = 0;
        std::uint64_t underrunBurstsLogged = 0;
        std::uint64_t resumes = 0;
        bool realtime = false;
    };
    OutputCounters counters(std::uint32_t deviceId);
    // The period and the whole buffer the device runs with, in frames. Main thread.
    std::pair<std::uint32_t, std::uint32_t> periodAndBuffer(std::uint32_t deviceId);
    // A listing on its thread has not been taken in yet (listsOnWorker). Main thread.
    bool listingUnderway() const override { return static_cast<bool>(m_listing); }
    // The PCMs whose open did not come back within the bound: left out of the list, and not
    // opened again until they answer. Main thread.
    const std::set<std::string>& notAnswering() const { return m_notAnswering; }

private:
    struct Device;
    struct Writer;
    struct Candidate;
    struct PcmSlot;
    struct RenderGate;
    struct Settings;
    Device* m_find(std::uint32_t deviceId);
    void m_describe(Device& device, const Candidate& candidate, const Platform::AlsaCapabilities& caps);
    // The list made of what the system listed; `probeOpen` gives each PCM opened for its probe,
    // or null for one that has not answered.
    using ProbeOpen = std::function<std::unique_ptr<Platform::AlsaPcm>(const std::string& name)>;
    std::vector<AudioDeviceDescription> m_enumerate(const std::vector<Platform::AlsaPlaybackDevice>& cards,
                                                    const std::vector<Platform::AlsaConfiguredPcm>& configured,
                                                    const ProbeOpen& probeOpen);
    // The listings on their threads (listsOnWorker). Main thread.
    enum class Announce { never, ifChanged, always };
    // Makes the list of what a listing found; tells the listener as asked.
    void m_takeIn(AlsaListing::Found found, Announce announce);
    // A device plugged in or out, or the ALSA configuration edited: listed anew, and told.
    void m_systemChanged();
    // `askedByCaller`: for enumerate(), which is told at its end only of a list that changed.
    void m_startListing(bool askedByCaller);
    void m_listingOver(std::uint64_t number);
    void m_listingOverdue(std::uint64_t number);
    bool m_configure(Device& device);
    // The period the device will be asked for at its rate; the buffer sizes it reports until
    // it is configured.
    std::uint32_t m_planPeriod(Device& device);
    // The device's format for a new rate: a rate only native DSD formats list takes the first
    // of them (a DSD stream's one-bit rate), a PCM rate after one gives the PCM format back.
    static void m_followDsdRate(Device& device, std::uint32_t rate);
    // A PCM a sound server mixes, one opened through the server's own plugin, and how many
    // periods its buffer holds.
    static bool m_mixed(const Device& device);
    static bool m_throughSoundServer(const Device& device);
    static std::uint32_t m_periodsPerBuffer(const Device& device);
    // Closes and opens the device's PCM again; false, with the device given up, when it will not open.
    bool m_reopen(Device& device);
    // The device as the layer holds it once its PCM is let go: neither open nor set up, in
    // the format it had before a shared open, with nothing to render.
    static void m_letGo(Device& device);
    // The answer to an open of `name`, one of whose calls never came back.
    static void m_sayNotAnswering(const std::string& name, DeviceOpenResult& result);
    // What an output thread calls when its device goes: the layer's listener hears of it on
    // the main thread, while the layer is still there.
    std::function<void(const std::string&)> m_lostHandler(std::uint32_t deviceId, std::string pcmName);
    // What an output thread's writer takes of the device it plays on.
    void m_describeWriter(const Device& device, Writer& writer) const;
    void m_startThread(Device& device);
    static void m_runWriter(Writer& writer, const std::function<void(const std::string&)>& lost);
    static void m_runDirect(Writer& writer, const std::function<void(const std::string&)>& lost);
    void m_stopThread(Device& device);
    // Logs a burst of under-runs once it is over (or at stop). Main thread.
    void m_checkUnderruns(Device& device, bool final);
    void m_watchUnderruns(std::uint32_t deviceId, std::weak_ptr<Writer> writer);
    void m_post(std::function<void(const Listener&)> call);

    // The device's own thread (callsOnWorker), in AlsaDeviceThread.cpp. Main thread.
    // Asks `work` of the device's thread; what it returns runs on the main queue after it,
    // while the device is still the one asked. `overdue` runs in place of giving the device
    // up when the bound passes first (none: given up).
    using Work = std::function<std::function<void()>()>;
    void m_ask(Device& device, const char* step, Work work, std::function<void()> overdue = nullptr,
               std::string pcmName = {});
    // The device stopped answering at `step`: its thread is left to its call, the device is
    // closed here and told dead, and its PCM is not opened again until the call returns.
    void m_giveUp(Device& device, const std::string& step, const std::string& pcmName, bool tellDied);
    bool m_startOnThread(Device& device, RenderFunction render);
    // Stops the output on the device's thread; the render function is never called again
    // once this returns.
    void m_stopOnThread(Device& device);
    void m_closeOnThread(Device& device, std::function<void()> closed = nullptr);
    // Asks the device's thread to open the PCM again (a plugin at a new rate), set it up in
    // the device's format (`configure`) and start the output with `render`; `announce` runs
    // on the main queue once it plays, `refused` when the device refused its set-up (none:
    // the device is told dead).
    void m_runOnThread(Device& device, RenderFunction render, bool reopen, bool configure, std::function<void()> announce,
                       std::function<void()> refused);
    Settings m_settingsOf(Device& device);
    std::shared_ptr<Writer> m_makeWriter(Device& device, RenderFunction render);
    bool m_isOpen(const Device& device) const;
    bool m_isRunning(const Device& device) const;
    Platform::AlsaMixer* m_mixer(Device& device);

    std::vector<std::string> m_extraPcms;
    std::string m_sharedPcm;
    Backend m_backend;
    std::map<std::string, std::uint32_t> m_ids;
    std::map<std::uint32_t, std::unique_ptr<Device>> m_devices;
    std::uint32_t m_nextId = 1;
    Listener m_listener;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<Platform::UdevMonitor> m_monitor;
    std::unique_ptr<Platform::AlsaConfigWatcher> m_configWatcher;
    // A configuration change already on its way to the main queue: a save is often several
    // events (a new file, its close), and one listing after them all is enough.
    std::shared_ptr<std::atomic<bool>> m_configChangePending = std::make_shared<std::atomic<bool>>(false);
    bool m_directIo = false;
    // The listing on its thread, and the number it was started with.
    std::shared_ptr<AlsaListing> m_listing;
    std::uint64_t m_listingNumber = 0;
    // Listings given up at their bound, which may still come to an end.
    std::map<std::uint64_t, std::shared_ptr<AlsaListing>> m_overdue;
    // The overdue listing stuck on the lists or a card's mixer, rather than a PCM's open: no
    // other begins until it returns.
    std::optional<std::uint64_t> m_stuckOnTheLists;
    bool m_listingAskedByCaller = false;
    // Another listing follows the one under way (a change of the system, an overdue listing's
    // late end, came meanwhile).
    bool m_listAgain = false;
    bool m_startedListingTaken = false;
    // The list of the last listing taken in; announced to the listener and not asked for yet.
    std::vector<AudioDeviceDescription> m_shown;
    bool m_announced = false;
    std::vector<Platform::AlsaPlaybackDevice> m_lastCards;
    std::vector<Platform::AlsaConfiguredPcm> m_lastConfigured;
    std::set<std::string> m_notAnswering;
    // The cards' mixers the listings opened.
    std::map<int, std::shared_ptr<Platform::AlsaMixer>> m_listedMixers;
};

}  // namespace Corvelane::Audio
