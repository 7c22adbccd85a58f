// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model behind the audio settings: a mirror of the selected output device's settings,
// of the audio preferences and of what the player reports, the setters that store a value,
// write it into the device's record and tell the side that did not make the change, and the
// settings the remote reads and changes by identifier. It owns the load monitor. One per
// application; its state belongs to the main thread.

#include "controller/app/PresenterPorts.h"
#include "controller/playback/PlayingTexts.h"
#include "presenters/settings/AudioLoadMonitor.h"
#include "remote/settings/RemoteAudioSystem.h"
#include "remote/settings/SettingsRoutes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {
struct AudioDeviceDescription;
struct AudioDeviceSettings;
struct MfrAudioDevice;
class OnlineDeviceService;
}

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}

namespace Corvelane::Settings {

// The output engine as the audio settings use it. The application gives one over the
// playback controller; tests give their own. Main thread.
class AudioSettingsEngine {
public:
    virtual ~AudioSettingsEngine() = default;
    // A copy of the selected device; none without an engine or a selected device.
    virtual std::optional<Audio::AudioDeviceDescription> selectedDevice() const = 0;
    // The engine holds the device open (it plays): device settings must not change then.
    virtual bool deviceStarted() const = 0;
    // No device is listed yet because the sound system has not answered: the list is still
    // being looked for, which is not the same as there being none.
    virtual bool devicesStillLooked() const { return false; }
    // Changes the selected device's settings record under the engine's device-list lock;
    // false without an engine or a selected device.
    virtual bool changeSelectedDevice(const std::function<void(Audio::AudioDeviceSettings&)>& change) = 0;
    // Re-opens the device the preferences name; `done` on the main queue once it is open.
    virtual void selectPreferredDevice(std::function<void()> done) = 0;
    // Whether the engine can control the volume, and the volume kinds it offers (1 the
    // device's, 2 software); 0 without an engine.
    virtual bool volumeControlAvailable() const = 0;
    virtual std::uint32_t volumeControlType(int kind) const = 0;
    // The player's volume controls and step after a change here.
    virtual void setVolumeControlEnabled(bool hardware, bool software) = 0;
    virtual void setVolumeStep(double decibels) = 0;
    // Redraws the player's volume controls: their level and text are relative to the maximum
    // level, so a new maximum changes what they show.
    virtual void refreshVolumeDisplay() {}
    // Replaces the player's status callbacks, which report the current state at once and
    // then every change of what plays; nothing without a player.
    virtual void installStatusCallbacks(Controller::AudioStatusCallbacks) {}
    // Undoes every chosen part of the system tuning, whatever was recorded; nothing without
    // a player.
    virtual void restoreSystemTuning() {}
};

class AudioSettingsPresenter final : public Controller::AudioSettingsPresenter,
                                     public Remote::SettingsPresenter,
                                     public Remote::RemoteAudioSettingsPages,
                                     public std::enable_shared_from_this<AudioSettingsPresenter> {
public:
    struct Links {
        std::shared_ptr<AudioSettingsEngine> engine;
        // Looked up at each event: the remote control comes later than the presenter.
        std::function<std::shared_ptr<Remote::RemoteControl>()> remoteControl;
        // The load monitor's sampling root and its remote clients' events.
        AudioLoadMonitor::Options loadMonitor;
        // The machine's memory in MiB (the memory line and the loading buffer's range).
        std::function<std::uint64_t()> physicalMemory;
        // The settings-locked warning: where its opt-out is kept (looked up at each use: the
        // library opens later), the window's popup (title, text, buttons, with a "do not show
        // again" option, the answer on the main thread) and stopping playback.
        std::function<std::shared_ptr<Data::LibraryPreferences>()> preferences;
        std::function<void(const std::string&, const std::string&, const std::vector<std::string>&, bool,
                           std::function<void(int, bool)>)>
            showPopup;
        std::function<void()> stopPlayback;
        // Certified device models: the library keeping the manufacturers' records and the
        // user's device records (looked up at each use), where records and pictures come
        // from (null: the service the settings name) and the certified-model choice shown
        // for a record.
        std::function<std::shared_ptr<Data::LibraryDatabase>()> libraryDatabase;
        std::shared_ptr<const Audio::OnlineDeviceService> deviceService;
        std::function<void(const Audio::MfrAudioDevice&)> showCertifiedModels;
        // How the lookup's record is offered without being asked for (the player offers each
        // model once); null: as showCertifiedModels.
        std::function<void(const Audio::MfrAudioDevice&)> offerCertifiedModels;
    };

    // Reads every value once (refreshFromAudioSystem). Main thread.
    static std::shared_ptr<AudioSettingsPresenter> create(Links links);

    // ---- What the window side does with a change (main thread; no-ops until set) ----
    // The open detailed view reloads fully (a remote client made the change, or the device
    // was taken or released), its signal path for a part (0 all, 1 volume, 2 loading), or
    // its device section.
    std::function<void(const std::string& subPage)> onViewReload = [](const std::string&) {};
    std::function<void(int part)> onSignalPathReload = [](int) {};
    std::function<void(int value)> onDacSectionReload = [](int) {};

    // ---- Controller side ----
    void setLockedWhilePlaying(bool locked) override;
    void refreshFromAudioSystem() override;
    AudioLoadMonitor& loadMonitor() { return *m_loadMonitor; }

    // ---- Mirror (main thread) ----
    // The screen stays awake while this program runs; the general settings change it.
    bool noScreenSleep = false;
    std::string dacName;
    std::string deviceUid;
    std::string deviceModelUid;
    int deviceKind = 0;
    bool manufacturerCertified = false;
    bool overrideManufacturerSettings = false;
    std::uint32_t upnpMaxPcmRateIndex = 3;
    std::uint32_t upnpMaxBitdepthIndex = 2;
    std::uint32_t upnpMaxDsdRateIndex = 2;
    bool deviceSupportsDsd = false;
    // The device announces DSD formats of its own, which are played whatever DoP choice is
    // stored: such a choice is refused.
    bool deviceTakesNativeDsd = false;
    bool upnpAvoidRawPcm = false;
    bool upnpGaplessWorkaround = false;
    bool upnpBufferCutWorkaround = false;
    bool chromecastForceHires = false;
    std::uint32_t transportType = 0;
    std::vector<std::uint32_t> supportedPcmRates;
    std::vector<std::uint32_t> supportedDsdRates;
    std::uint32_t channelCount = 2;
    std::string channelsText;
    bool stereoOnly = false;
    bool multichannelDevice = false;
    bool dsdCapabilityUndetected = true;
    std::uint32_t dopMode = 0;
    int dsdToPcmBoostGain = 6;
    bool mqaAutodetect = false;
    std::uint32_t mqaOverride = 0;
    bool hogMode = true;
    bool directMode = false;
    bool integerMode = true;
    bool largeIoBuffer = true;
    int audioEngine = 0;
    std::uint32_t sampleRateSwitchingLatency = 0;
    std::uint32_t maxSampleRateLimit = 0;
    bool muteDuringRateChange = false;
    bool maxBitDepth24 = false;
    std::uint64_t maxAudioBufferSize = 256;
    bool globalPolarityInversion = false;
    bool perTrackPolarityInversion = false;
    bool effectsEnabled = false;
    bool effectsRealtime = false;
    // The chosen effect per slot, as a position in the effect list; none: no effect.
    std::array<std::optional<std::uint64_t>, 4> effectSlots;
    bool effectsAuV3 = false;
    std::uint32_t upsamplingAlgorithm = 2;
    std::uint32_t forcedUpsampling = 0;
    double soxBandwidth = 99.5;
    std::uint32_t soxFilterLength = 10000;
    double soxAntiAliasing = 100.0;
    std::uint32_t soxPhase = 73;
    double r8bBandwidth = 99.5;
    double r8bStopBandAttn = 218.0;
    bool r8bPhaseLinear = true;
    std::uint32_t dsdUpsamplingTarget = 0;
    std::uint32_t dsdSdmFilter = 8;
    int dsdSafeVolumeReduction = 3;
    std::vector<std::uint32_t> upsamplingTargetRates;
    // The selected device's custom targets (source rate, target rate).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> customUpsamplingTargets;
    int volumeLevelling = 0;
    bool volumeControlAvailable = true;
    bool softwareVolume = false;
    double volumeMaxLevel = 100.0;
    bool volumeDisableMaxAlert = false;
    double volumeStepDb = 0.1;
    bool settingsLocked = false;
    // What the device offers beyond its rates (refreshed with the device).
    bool mqaNotDetected = true;
    std::string mqaRoleText;
    std::string mqaOverrideText;
    bool directModeAvailable = false;
    bool integerPcmFormatAvailable = true;
    bool offers24BitLimit = false;
    bool dacHasVolume = false;
    // The effect plug-ins found (none on this system) as (text, position).
    std::vector<std::pair<std::string, std::uint64_t>> effectList;
    // What the player reports of the signal path, and the step texts made from it.
    bool processingActive = false;
    bool perTrackPolarityActive = false;
    double replayGainDb = 0;
    double swVolumeDb = 0;
    double dacVolumeDb = 0;
    std::string loadingSummary, processingSummary, upsamplingSummary, levellingSummary, swVolumeSummary;
    std::string dacVolumeSummary, dacInputSummary;
    std::string loadingFormat, processingFormat, upsamplingFormat, levellingFormat, swVolumeFormat;
    std::string dacVolumeFormat, dacInputFormat;

    // The step texts of one part of the signal path: 0 all, 1 volume, 2 loading.
    void refreshStatusTexts(int part);
    // What the player reports of the signal path: the five step formats and which stages
    // process the stream. Until it reports, the path of nothing playing. Main thread.
    void setSignalPath(const Controller::SignalPathTexts& path, bool perTrackPolarity, double replayGain);
    // The device side as the player reports it: the signal and input texts of the device.
    void setDeviceInput(const std::string& signal, const std::string& input);
    // The player's other reports: the levelling mode changed (read again from the
    // preferences), the volumes in dB with whether the software volume acts and the volume
    // step, and the system-optimisation agent's state (0 idle, 1 running, 2 stopping).
    void onLevellingChanged();
    void setVolumeStatus(double deviceDb, double softwareDb, bool softwareActive, double stepDb);
    void setHostTunerState(std::uint32_t state);
    // The page's restore-all action for the system tuning. Main thread.
    void restoreSystemTuning();
    std::uint32_t hostTunerState = 0;

    // ---- The settings-locked warning and the preferred device (main thread) ----
    // While playback holds the device: a popup offering to stop it, unless the user opted out.
    void showSettingsLockedWarning();
    // The popup's answer: button 0 stops playback; the option stores the opt-out.
    void onSettingsLockedWarningAnswer(int button, bool doNotShowAgain);
    // The preferred device's kind, identifiers and name again from the user defaults, then
    // the selected device's certified models looked up (the player runs it after each device
    // it opens).
    void selectPreferredDevice() override;

    // ---- Certified device models (main thread) ----
    // The choice of the selected device's certified models, when its record is kept.
    void proposeCertifiedDeviceModel();
    // The selected device's record: the kept one while its service date is less than 7 days
    // old, else the service's (a newer one is stored, applied and shown). A device whose
    // lookup failed is not looked up again in this run.
    void lookUpCertifiedModels();
    // The record's chosen model's settings into the user's record of the device and, when it
    // is the selected one and not in use, into the live device, which is then opened again.
    // The user's processing, volume-control and maximum-volume-alert settings stay. False
    // without a chosen model or a library.
    bool applyCertifiedModel(const Audio::MfrAudioDevice& record, bool certified);
    std::vector<std::string> failedModelLookups;

    // ---- Pages (main thread) ----
    // The remote's overview object (no page) or one step's array; (false, the error text)
    // for a page outside 0 to 6.
    std::pair<bool, std::string> buildAudioPageJson(std::optional<int> page);
    // Built on the main thread, where the members live; from another thread it waits for
    // the main queue.
    std::string pageJson(std::optional<int> page) override;
    // The memory line of the overview.
    std::string ramUsageText() const;
    // How long the loading buffer plays, at 44.1 kHz and at the device's highest rate.
    std::string bufferDurationText() const;
    // The selected device's highest PCM rate; 0 without an engine or a device. Never throws.
    std::uint32_t currentDeviceMaxSampleRate() const;
    // The machine's memory in MiB, as the links give it.
    std::uint64_t physicalMemoryMebibytes() const;

    // The channel rule: (count, text) of a device, its stereo-only flag applied.
    static std::pair<std::uint32_t, std::string> channelsOf(const Audio::AudioDeviceDescription& device);
    // The position of a source rate's chosen target in upsamplingTargetRates; 0 without one.
    std::uint32_t customUpsamplingTargetIndex(std::uint32_t sourceRate) const;

    // ---- Setters (main thread). fromRemote: a remote client made the change. Each returns
    // false and changes nothing for a value outside the range the page offers, and a
    // device setting is refused while the device is in use ----
    bool setMaxAudioBufferSize(std::uint64_t mebibytes, bool fromRemote);
    bool setGlobalPolarityInversion(bool on, bool fromRemote);
    bool setPerTrackPolarityInversion(bool on, bool fromRemote);
    bool setEffectsEnabled(bool on);
    bool setEffectsRealtime(bool on, bool fromRemote);
    bool setEffectsAuV3(bool on, bool fromRemote);
    // No effect host on this system: the slot is stored and mirrored only.
    bool setEffectFilter(unsigned slot, std::uint64_t effectIndex, bool chosen, bool fromRemote);
    bool setUpsamplingAlgorithm(unsigned model);
    bool setForcedUpsampling(unsigned type);
    bool setDsdUpsamplingTarget(unsigned target, bool fromRemote);
    bool setDsdSdmFilter(unsigned filter, bool fromRemote);
    bool setDsdSafeVolumeReduction(int decibels, bool fromRemote);
    bool setSoxBandwidth(double value, bool fromRemote);
    bool setSoxFilterLength(unsigned value, bool fromRemote);
    bool setSoxAntiAliasing(double value, bool fromRemote);
    bool setSoxPhase(unsigned value, bool fromRemote);
    bool setR8bBandwidth(double value, bool fromRemote);
    bool setR8bStopBandAttenuation(double value, bool fromRemote);
    bool setR8bPhaseLinear(bool on, bool fromRemote);
    bool setUpsamplingTarget(unsigned sourceRate, unsigned targetIndex, bool fromRemote);
    bool setSoftwareVolume(bool on, bool fromRemote);
    bool setVolumeLevelling(unsigned mode, bool fromRemote);
    bool setVolumeMaxLevel(double percent, bool fromRemote);
    bool setVolumeDisableMaxAlert(bool on, bool fromRemote);
    void increaseVolumeStep(bool fromRemote);
    void decreaseVolumeStep(bool fromRemote);
    bool setOverrideManufacturerSettings(bool on);
    bool setUpnpMaxPcmRate(unsigned index);
    bool setUpnpMaxPcmBitdepth(unsigned index);
    bool setUpnpMaxDsdRate(unsigned index);
    bool setUpnpAvoidRawPcm(bool on);
    bool setUpnpGaplessWorkaround(bool on);
    bool setUpnpBufferCutWorkaround(bool on);
    bool setChromecastForceHires(bool on);
    bool setStereoOnly(bool on);
    bool setHogMode(bool on, bool fromRemote);
    bool setIntegerMode(bool on, bool fromRemote);
    bool setDirectMode(bool on, bool fromRemote);
    bool setAudioEngine(int engine, bool fromRemote);
    bool setLargeIoBuffer(bool on, bool fromRemote);
    bool setMqaAutodetect(bool on, bool fromRemote);
    bool setMqaDeviceOverride(unsigned role);
    bool setNativeDsdCapabilityOverride(unsigned dopMode);
    bool setDsdToPcmBoostGain(int value, bool fromRemote);
    bool setMaxSampleRateLimit(unsigned index, bool fromRemote);
    bool setSampleRateSwitchingLatency(unsigned index, bool fromRemote);
    bool setMaxBitDepth24(bool on, bool fromRemote);
    bool setMuteDuringRateChange(bool on, bool fromRemote);

    // ---- Announcements ----
    void notifyChanged(int part);
    void announceChange(bool fromRemote, const std::string& subPage);
    void notifyDacChanged(int value);
    // The open detailed view reloads fully and the clients reload the audio page.
    void notifyVolumeStatusChanged();

    // ---- Remote routes (main thread) ----
    Remote::SettingValue settingValue(Remote::SettingId id) override;
    // Throws std::invalid_argument for a refused value or a setting that is not the audio
    // presenter's.
    void applySetting(const Remote::SettingChange& change) override;
    void runAction(Remote::SettingsActionId action) override;

private:
    explicit AudioSettingsPresenter(Links links);
    // The device step: false when the device is in use or there is none.
    bool m_deviceAllowed() const;
    void m_changeDevice(const std::function<void(Audio::AudioDeviceSettings&)>& change);
    void m_reselect();
    void m_reapplyCertifiedModel();
    // The lookup's record, offered through the links.
    void m_offerCertifiedModels(const Audio::MfrAudioDevice& record);
    void m_sendReload(const std::string& page) const;
    void m_storeFlag(const char* key, bool on) const;
    // Hands the player the callbacks that keep the signal path and the device side current.
    void m_installStatusCallbacks();
    void m_fillDeviceMembers(const Audio::AudioDeviceDescription& device);
    // The end of every refresh: the step texts, then the reloads of the window and of
    // every page of the clients.
    void m_announceRefresh();

    Links m_links;
    std::shared_ptr<AudioLoadMonitor> m_loadMonitor;
};

}  // namespace Corvelane::Settings
