// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/SupportReport.h"

#include "audio/output/CoreAudioOutput.h"
#include "controller/app/AppController.h"
#include "controller/app/NetworkStatusMonitor.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/system/SystemInfo.h"
#include "library/location/DatabaseLocation.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace Corvelane::Settings {

namespace {

using Util::UserDefaults;

// Fills a SupportReportState by copying plain values out of the application's live objects.
// takeSupportReportState visits them in turn; a missing object leaves its optional group empty,
// which composeSupportReport takes as absent. Processing values come from the user defaults,
// output texts from reportDevices and sync requests from copySupportReportSyncRequests. The last
// of these keeps its previous queue copy in a process-wide holder with its own mutex, so snapshots
// can share an unchanged queue.
SupportReportState::Processing reportProcessingDefaults()
{
    SupportReportState::Processing p;
    p.invertPolarity = UserDefaults::getInteger("InvertPolarity");
    p.invertPolarityByTrackComment = UserDefaults::getInteger("InvertPolarityByTrackComment");
    p.useAudioUnits = UserDefaults::getInteger("AUUseAudioUnits");
    p.realtimeAudioUnits = UserDefaults::getInteger("AURealtimeAudioUnits");
    p.useV3Api = UserDefaults::getInteger("AUUseV3Api") != 0;
    p.converterModelIndex = UserDefaults::getInteger("SampleRateConverterModelIndex");
    p.forceUpsamplingType = UserDefaults::getInteger("ForceUpsamplingType");
    // The order must match baseRates in writeProcessing, since only the position links a target to
    // its rate: entry 4 is read from CustomSrc176400 and printed beside 176400Hz.
    static constexpr const char* customKeys[] = {"CustomSrc44100",  "CustomSrc48000",  "CustomSrc88200",
                                                 "CustomSrc96000",  "CustomSrc176400", "CustomSrc192000",
                                                 "CustomSrc352800", "CustomSrc384000"};
    for (std::size_t i = 0; i < p.customTargets.size(); ++i) p.customTargets[i] = UserDefaults::getInteger(customKeys[i]);
    p.dsdUpsamplingTarget = UserDefaults::getInteger("DSDUpsamplingTarget");
    p.dsdFilterType = UserDefaults::getInteger("SRCDSDSDMFilterType");
    p.r8bBandwidth = UserDefaults::getDouble("R8bBandwidth");
    p.r8bStopBandAttenuation = UserDefaults::getDouble("R8bStopBandAttn");
    p.r8bPhaseLinear = UserDefaults::getInteger("R8bPhaseLinear");
    p.soxBandwidth = UserDefaults::getDouble("Sox0dbBandwidth");
    p.soxFilterLength = UserDefaults::getInteger("SoxFilterLength");
    p.soxAntiAliasing = UserDefaults::getDouble("SoxAntiAliasing");
    p.soxPhase = UserDefaults::getInteger("SoxPhase");
    p.volumeMaxLevel = UserDefaults::getDouble("CVLVolumeMaxLevel");
    p.replayGainNormalization = UserDefaults::getInteger("CVLReplayGainNormalization");
    p.volumeControlType = UserDefaults::getInteger("VolumeControlType");
    return p;
}

// The initialiser goes by field order: folder, deep, aborting, onlyFolders, status. The two flags
// sit side by side, so swapping them would still compile.
SupportReportState::SyncRequest reportSyncRequest(const Data::LocalLibraryMediaSync::SyncRequest& request)
{
    return {request.folderPath, request.fullRescan, request.removeWhenDone, request.onlyFiles, request.statusText};
}

// The diagnostics text of an output: the local engine's, or the network output's own.
SupportReportState::OutputTexts reportOutputTexts(const Audio::AudioOutput& output)
{
    // The cast gives null for any other output type, which then describes itself. The `false` text
    // fills `full` and the `true` text fills `brief`.
    if (const auto* local = dynamic_cast<const Audio::CoreAudioOutput*>(&output))
        return {local->describeEngine(false), local->describeEngine(true)};
    return {output.describeDevice(false), output.describeDevice(true)};
}

std::optional<SupportReportState::Devices> reportDevices(const Controller::PlaybackController& playback)
{
    if (!playback.audioOutput) return std::nullopt;
    SupportReportState::Devices devices;
    // Without a separate local output the current one stands in, so `local` is not null below.
    const auto local = playback.localOutput ? playback.localOutput : playback.audioOutput;
    // An exception costs detail, not the report: texts already read are kept and the kind stays
    // empty, so deviceSection prints its failure form. The kind is assigned last, once the texts
    // and the last error are in place.
    try {
        devices.local = reportOutputTexts(*local);
        if (playback.upnpOutput) devices.upnp = reportOutputTexts(*playback.upnpOutput);
        if (playback.chromecastOutput) devices.chromecast = reportOutputTexts(*playback.chromecastOutput);
        devices.lastError = playback.lastDeviceError;
        // No selected device leaves the kind unknown: the section's failure form.
        if (playback.audioOutput->hasSelectedDevice()) devices.selectedKind = playback.audioOutput->selectedDevice().kind;
    } catch (const std::exception&) {
        devices.selectedKind.reset();
    }
    return devices;
}

}  // namespace

namespace {

// Takes the copy first and the live request second, as std::equal passes them. It must test every
// field reportSyncRequest copies: a change in an untested one would go unnoticed and the old copy
// would still be shared.
bool reportSyncRequestMatches(const SupportReportState::SyncRequest& copy, const Data::LocalLibraryMediaSync::SyncRequest& request)
{
    return copy.deep == request.fullRescan && copy.aborting == request.removeWhenDone && copy.folder == request.folderPath &&
           copy.onlyFolders == request.onlyFiles && copy.status == request.statusText;
}

// The last copy of a synchroniser's queue. A queue found equal to it item by item is shared
// rather than copied again: comparing allocates nothing, and a long queue rarely changes
// between two reports. Any change, however it was made, is seen by the comparison.
struct SupportReportQueueCopy {
    std::mutex mutex;
    SharedReportList<SupportReportState::SyncRequest> queued;
};

// The function-local static is built on first use, with thread-safe initialisation. It serves the
// whole process, so a call for another synchroniser compares against the same copy and replaces it
// if the queues differ.
SupportReportQueueCopy& supportReportQueueCopy()
{
    static SupportReportQueueCopy copy;
    return copy;
}

}  // namespace

void copySupportReportSyncRequests(const Data::LocalLibraryMediaSync& sync, SupportReportState::Library& library)
{
    auto& last = supportReportQueueCopy();
    // std::scoped_lock takes both mutexes with deadlock avoidance. Both stay held to the end: the
    // first so that running and pending requests come from the same moment, the second for the
    // shared copy.
    std::scoped_lock lock(sync.requestsMutex, last.mutex);
    library.syncing.reserve(library.syncing.size() + sync.runningRequests.size());
    for (const auto& request : sync.runningRequests)
        if (request) library.syncing.push_back(reportSyncRequest(*request));

    const auto& pending = sync.pendingRequests;
    // The sizes must be tested first: std::equal gets no end for the second range and would read
    // past a pending queue shorter than the last copy.
    const bool unchanged = last.queued.size() == pending.size() &&
                           std::equal(last.queued.begin(), last.queued.end(), pending.begin(), reportSyncRequestMatches);
    if (!unchanged) {
        // The new list is built aside and then replaces the old one whole. Snapshots still holding
        // the old list keep it unaltered, and a failed allocation midway leaves the last copy as
        // it was.
        std::vector<SupportReportState::SyncRequest> queued;
        queued.reserve(pending.size());
        for (const auto& request : pending) queued.push_back(reportSyncRequest(request));
        last.queued = SharedReportList<SupportReportState::SyncRequest>(std::move(queued));
    }
    if (library.queued.empty()) {
        library.queued = last.queued;
    } else {
        // If `library` still shares the last copy's list, edit() gives it one of its own first, so
        // the insert does not read from the vector it is growing.
        auto& queued = library.queued.edit();
        queued.insert(queued.end(), last.queued.begin(), last.queued.end());
    }
}

SupportReportState takeSupportReportState(Controller::AppController& app,
                                          const std::shared_ptr<Streaming::StreamingServiceRegistry>& registry)
{
    SupportReportState s;
    s.versionText = Util::appVersionText();
    s.osVersionText = Util::osVersionText();
    // The shift turns MiB into bytes: 16384 becomes 17179869184, which supportReportMemoryText
    // prints as "16".
    s.physicalMemoryBytes = Util::physicalMemorySize() << 20;
    if (app.networkStatusMonitor)
        s.network = SupportReportState::Network{app.networkStatusMonitor->checkRunning(), app.networkStatusMonitor->networkUp()};
    if (app.audioSettings) s.processing = reportProcessingDefaults();

    // The cast yields null both for an empty pointer and for a presenter of another type, and the
    // group then stays absent.
    if (const auto library = std::dynamic_pointer_cast<LocalLibrarySettingsPresenter>(app.localLibrarySettings)) {
        SupportReportState::Library l;
        for (const auto& folder : library->syncFolders) l.folders.push_back({folder.path, folder.automatic, folder.offline});
        // The flag records that the synchroniser exists and the optional whether a time is known,
        // which lets writeLibrary tell the two cases apart.
        l.hasITunesSync = app.services && app.services->iTunesSync;
        if (l.hasITunesSync && app.preferences) l.lastITunesSync = app.preferences->getLibraryLastiTunesSynchronization();
        l.databasePath = Data::databaseFileLocation();
        if (app.services && app.services->folderSync) copySupportReportSyncRequests(*app.services->folderSync, l);
        s.library = std::move(l);
    }

    // `server` keeps the one result of currentServer(), so the check and both reads use the same
    // server.
    if (const auto control = std::dynamic_pointer_cast<Remote::NetworkRemoteControl>(app.remoteControl))
        if (const auto server = control->currentServer())
            s.remoteServer = SupportReportState::Server{server->hostAddress(), server->port()};

    // The list is set even when it holds no accounts, so streaming settings without a registry or
    // stored credentials still give the section heading.
    if (app.streamingSettings) {
        std::vector<SupportReportState::StreamingAccount> accounts;
        if (registry) {
            using Streaming::Service;
            const std::pair<Service, const char*> services[] = {
                {Service::Qobuz, "Qobuz"}, {Service::HRA, "HRA-Streaming"}, {Service::TIDAL, "TIDAL"}};
            for (const auto& [service, label] : services) {
                if (!registry->hasCredentials(service)) continue;
                // A client not made yet has not signed in.
                const auto client = registry->existingClient(service);
                accounts.push_back(SupportReportState::StreamingAccount{label, client && client->isLoggedIn(),
                                                                        registry->storedUserName(service).value_or("")});
            }
        }
        s.streaming = std::move(accounts);
    }

    // Appearance is not optional: without a general settings presenter it keeps its defaults and
    // the report prints them, such as the light theme and regular font.
    if (const auto general = std::dynamic_pointer_cast<GeneralSettingsPresenter>(app.generalSettings)) {
        auto& a = s.appearance;
        a.darkMode = general->darkMode;
        a.largeFont = general->largeFont;
        if (general->languageIndex < general->languageNames.size()) a.language = general->languageNames[general->languageIndex];
        a.albumCoversInTrackLists = general->trackListShowAlbumCovers;
        for (const auto& entry : general->sourceOrder) a.sourceListOrder.push_back(entry.label);
        // The sign test precedes the cast, since -1 as std::size_t becomes the largest value. An
        // index outside the names leaves the startup view empty.
        if (general->startupViewIndex >= 0 && static_cast<std::size_t>(general->startupViewIndex) < general->startupViewNames.size())
            a.startupView = general->startupViewNames[static_cast<std::size_t>(general->startupViewIndex)];
        a.localExtendedInSourceList = general->sourceListShowLocalExtended;
        a.mediaKeys = general->useMediaKeys;
        a.mediaKeysForVolume = general->useMediaKeysForVolumeControl;
        a.appleRemote = general->useAppleRemote;
        a.pairedRemotes = general->pairedRemoteCount();
        a.pairingCodeRequired = general->pairingCodeRequired;
        a.screenSaverDisabled = general->screenSaverDisabled;
    }

    // reportDevices can itself return none, when the controller has no audio output; the device
    // heading then has nothing beneath it.
    if (app.services && app.services->playbackController) s.devices = reportDevices(*app.services->playbackController);
    return s;
}

}  // namespace Corvelane::Settings
