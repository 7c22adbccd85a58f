// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of every output: its device list with the selected device, the two play slots,
// the slot being played and the format the device runs at. Local and network outputs
// derive from it; the playback controller drives it.

#include "audio/output/AudioDeviceDescription.h"
#include "audio/output/StreamFormat.h"
#include "audio/output/TrackSlot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {
struct TrackSourceInfo;
}

namespace Corvelane::Audio {

class OutputClient;
class SlotLoader;

// The item the controller asks to load (the fields of the track source the engine reads).
struct OutputTrackItem {
    OutputTrackItem() = default;
    explicit OutputTrackItem(std::string itemLocation) : location(std::move(itemLocation)) {}
    std::string location;
    std::string contentType;
    std::string requestData;
    bool mqaHint = false;
    bool hasReplayGain = false;
    std::optional<double> trackGainDb;
    std::optional<double> albumGainDb;
    // The queue's record of the track: a cue sheet's track or a disc image's track is a part
    // of its file, and only the record says which part to play.
    std::shared_ptr<const Data::TrackSourceInfo> track;
    // Set by openSourceAsync: the loader made beforehand (null when none could be), for the
    // device and channel count it was fitted to; loadFile takes it while those still hold.
    bool openedBeforehand = false;
    std::shared_ptr<SlotLoader> opened;
    std::string openedForDevice;
    std::uint32_t openedChannels = 0;
};

// Makes a loader for an item, fitted to a device and channel count; null when none can.
using SlotLoaderFactory = std::function<std::shared_ptr<SlotLoader>(
    const OutputTrackItem& item, std::uint32_t outputChannels, const AudioDeviceDescription& device)>;

struct ChannelRoute {
    std::uint32_t streamId = 0;
    std::uint32_t bufferIndex = 0;
    std::uint32_t channel = 0;
};

class AudioOutput : public std::enable_shared_from_this<AudioOutput> {
public:
    AudioOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory);
    virtual ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // --- operations each output supplies -------------------------------------------------
    virtual std::uint64_t maxBufferBytes() const;
    virtual bool needsFloatProcessing() const { return false; }
    // The running device resamples whatever it is given (a sound server's PCM), and a switch
    // of rate would cost seconds of silence reopening it: a track at another rate is then
    // converted to the running one here instead. Any thread.
    virtual bool holdsRunningRate() const { return false; }
    // Whether a change of rate inside the PCM stream `slot` is loading, to `rate`, can be
    // played at that rate: the device switches to it when the frames before it have played,
    // as between tracks. False for an output that sends one format for a whole stream; the
    // source then converts the rest to the rate it delivered before. Loading thread.
    virtual bool followsRateInSlot(int /*slot*/, std::uint32_t /*rate*/) const { return false; }
    virtual int outputKind() const = 0;
    virtual bool isLocalOutput() const = 0;
    virtual void shutdown(bool quick);
    virtual void refreshDeviceList() {}
    virtual void playSlot(int slot, const std::function<void(bool)>& done) = 0;
    virtual bool supportsSlotSplice() const = 0;
    virtual std::uint32_t volumeControlType(int kind) const;
    // "VolumeControlType" as registered for a device without a volume of its own: the
    // software volume on, standing in for the device's; the settings store only 0 and 2.
    static constexpr std::int64_t kSoftwareVolumeStandIn = 3;
    // True while the software volume is on only as that stand-in, the user never having
    // chosen. Any thread.
    static bool softwareVolumeStandsIn();
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    // Running, but the device is not playing what it was sent yet (a network player that has
    // not asked for the music, or leaves a request unanswered): shown waiting, not playing.
    // Main thread; a change is told through OutputClient::onDeviceWaitingChanged.
    virtual bool deviceWaiting() const { return false; }
    // Running and playing, but the device has sounded nothing for a while since it left one
    // address for the next (a network player slow to take its next track): the transport shows
    // loading; the media controls, which must not flap with each such gap, keep playing. Main
    // thread; a change is told through OutputClient::onDeviceWaitingChanged.
    virtual bool deviceSilent() const { return false; }
    virtual void seek(std::int64_t frame, const std::function<void(bool, std::int64_t)>& done);
    virtual double gainFromDb(int kind, double value, double dB) const;

    // --- the controller's view of an engine (main thread) ------------------------------------
    // Selects a device by UID, else model UID, else the first; `done` always runs.
    virtual void openDevice(const std::string& uid, const std::string& modelUid,
                            const std::function<void(bool, const std::string&)>& done);
    // Takes the selected device: 0 held, else a start error code. `done` always runs.
    virtual void acquireDevice(const std::function<void(int)>& done);
    virtual void enumerateDevices() { refreshDeviceList(); }
    // No device is listed yet, as the system has not answered the listing under way: the list
    // comes later, told through the client's reselectDevice. Main thread.
    virtual bool deviceListPending() const { return false; }
    // Releases the selected device and its listeners (before the engine is dropped).
    virtual void removeListeners() {}
    virtual bool isDirectMode() const { return false; }
    // The support report's text of a network output (`brief` for one that is not active);
    // empty for an output that writes none.
    virtual std::string describeDevice(bool /*brief*/) const { return {}; }
    // Lines of the diagnostics texts that every output writes alike: the preferred device
    // as the user defaults hold it, and the active channels with their stream and channel.
    static std::string describePreferredDevice();
    std::string describeActiveChannels() const;
    bool canSeek() const { return true; }
    // Starts the device: 0 on success, else a start error code.
    virtual int startPlayback() { return start() ? 0 : 1; }
    // The track that follows the playing one was just loaded into `slot`: a network output
    // announces it to its renderer ahead of time. Main thread.
    virtual void prepareNextTrack(int /*slot*/, bool /*gapless*/) {}
    // Remembers `quitting`, stops a running device and empties both slots.
    void stopAndUnload(bool quitting);
    bool isRunning() const { return started; }
    void setSuspended(bool suspended) { m_suspended = suspended; }
    bool isSuspended() const { return m_suspended; }
    // The output continues with silence after the last track.
    void allocateSlotBuffer(int slot) { fillSlotWithSilence(slot); }
    // Volume scalars 0..1 by kind (1 device master, 2 device virtual master, 4 software).
    virtual double volumeScalar(int kind) const;
    // Stores relative × "CVLVolumeMaxLevel" / 100, limited to 0..1.
    virtual void setVolumeScalar(int kind, double relative);
    // The user's maximum volume as a scalar: "CVLVolumeMaxLevel" / 100, or 1 when it is no
    // percentage (unset, zero, negative, past 100, not a number). Any thread.
    static double volumeCeiling();
    // The scalar a relative place of the volume (0 silent, 1 the top) stands for under the
    // maximum: a place past either end counts as that end, so that nothing asked ever goes
    // past the maximum. Any thread.
    static double limitedVolume(double relative);
    virtual double minimumVolumeScalar(int kind) const { return kind == 4 ? 0.0001 : 0.001; }
    // The scalar `stepDb` above (or below) `scalar`.
    virtual double steppedVolumeScalar(int kind, double scalar, double stepDb) const;
    // Whether this output can set the level of what it plays: a device control of the selected
    // device, or the software volume stage, which a local output has for every PCM stream
    // whatever the device offers.
    virtual bool canControlVolume() const { return isLocalOutput() || volumeControlType(1) != 0; }
    // Decibels of a kind: software 20·log10 of the gain (minus infinity at 0); device kinds
    // as the device counts them.
    virtual double volumeDb(int kind) const;
    // Sets a kind from decibels, limited to the maximum level and to 0..1.
    virtual void setVolumeDb(int kind, double dB);
    // `scope`: 0 both controls, 1 the device's, 2 the software one.
    virtual void setMute(bool /*mute*/, int /*scope*/) {}
    virtual bool isMuted(int /*scope*/) const { return false; }

    // --- slots (main thread) ---------------------------------------------------------------
    // A copy of the selected device; throws "No selected audio device" without one. Any thread.
    AudioDeviceDescription selectedDevice() const;
    bool hasSelectedDevice() const;
    bool loadFile(const OutputTrackItem& item, int slot, bool startFresh);
    // Makes `item`'s loader for the selected device on a worker, as a stream's host may take
    // long to answer, and hands the item with it to `done` on the main thread, for loadFile.
    // `done` is not called once this output is gone.
    void openSourceAsync(OutputTrackItem item, std::function<void(OutputTrackItem&)> done);
    // The rate a PCM track of `rate` plays at on the selected device; 0 when none fits.
    // Any thread.
    std::uint32_t chooseOutputRate(std::uint32_t rate, bool keepRate, bool lengthUnknown) const;
    bool prepareNextSlot(int slot);
    bool slotsChained(int slot) const;
    bool startSlot(int slot, std::int64_t sourceFrame, std::int64_t outputFrame);
    bool unloadSlot(int slot);
    void unloadAll();
    void fillSlotWithSilence(int slot);

    // Device list (main thread writes; any thread reads under the mutex).
    void setDevices(std::vector<AudioDeviceDescription> list, int selected);
    std::vector<AudioDeviceDescription> devicesCopy() const;
    // Changes the selected device's record in place (its settings); false without a selected
    // device. Main thread.
    bool updateSelectedDevice(const std::function<void(AudioDeviceDescription&)>& change);

    TrackSlot& slotAt(int index) { return slots[static_cast<std::size_t>(index & 1)]; }

    // --- state shared with the render path ------------------------------------------------
    std::array<TrackSlot, 2> slots;
    std::vector<ChannelRoute> channelRoutes;
    StreamFormat outputFormat = StreamFormat::makePcm(44100, 2, 16, 16, false, 0);
    // Set by the main thread and by a network output's start on its own thread.
    SharedField<std::uint32_t> outputSampleRate{44100};
    std::uint32_t outputChannels = 2;
    std::atomic<std::int32_t> playingSlot{-1};
    std::atomic<std::int32_t> previousSlot{-1};
    std::atomic<bool> slotFinished{false};
    std::int32_t nextSlot = -1;
    double softwareVolume = 1.0;
    bool softwareMute = false;
    bool softwareVolumeActive = false;
    bool savedMute = false;
    bool integerMode = false;
    // Read by the settings' lock rule on the main thread and set by the output paths.
    std::atomic<bool> started{false};
    std::uint32_t outputBits = 16;
    std::uint32_t pendingBits = 0;

protected:
    // Waits until the render path has finished any cycle that began before now, so state it
    // may have read can be changed. Returns at once when no device runs. Main thread.
    virtual void m_waitForRenderAck() {}
    // Frees both slot buffers once no loader and no render cycle uses them. Network outputs
    // also wait for their readers. Main thread.
    virtual void m_freeSlotBuffers();
    std::shared_ptr<OutputClient> m_client() const { return m_clientRef.lock(); }
    // Stops a loader's task (abort, wake, interrupt, wait).
    static void m_stopTask(const std::shared_ptr<SlotLoader>& loader);
    // Stops the task of the slot's loader unless the loader is the other slot's too and this
    // slot is not the one it is loading into (a track handed on to the other slot).
    void m_stopSlotTask(int slot);
    // Clears a slot's splice permission and waits until no splice reads it.
    void m_fenceSlot(int slot);
    std::uint32_t m_usableRate(std::uint32_t rate, bool keepRate, bool lengthUnknown) const;
    // Before each loading run of the slot: clears a change of rate left pending in it, and
    // gives it its followsRate question the first time.
    void m_armRateFollowing(int slot);
    bool m_prepareLoaderFormat(TrackSlot& slot, SlotLoader& loader, const AudioDeviceDescription& device);
    // Makes the software volume the default for a device without a volume of its own, the
    // device's own volume the default for one with it; the user's stored choice wins either
    // way. Called as a device is selected. Main thread.
    static void m_followDeviceVolumeDefault(const AudioDeviceDescription& device);

    mutable std::recursive_mutex deviceListMutex;
    std::vector<AudioDeviceDescription> devices;
    std::int32_t selectedIndex = -1;
    // Set by the render path while it reads the other slot for a splice.
    std::atomic<std::int32_t> m_splicingSlot{-1};

private:
    bool m_suspended = false;
    bool m_quitting = false;
    std::weak_ptr<OutputClient> m_clientRef;
    SlotLoaderFactory m_factory;
};

}  // namespace Corvelane::Audio
