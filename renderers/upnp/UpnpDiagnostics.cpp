// SPDX-License-Identifier: GPL-3.0-or-later
// The support report's text of the UPnP output: how the selected renderer is driven, what it
// answers about itself now, and the renderers found on the network.

#include "renderers/upnp/UpnpRendererDevice.h"

#include "audio/output/StreamFormat.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace Corvelane::Renderers {

namespace {

const char* upnpDiagnosticsYesNo(bool on)
{
    return on ? "Yes" : "No";
}

// What the renderer answers to the diagnostic questions, gathered on a worker.
struct UpnpDiagnosticAnswers {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::string text;
};

std::string upnpDiagnosticQuestions(Platform::UpnpStack& stack, const UpnpAvTransport& avt, const std::string& descriptionUrl,
                                    const std::string& rootDescription)
{
    std::string text = "\n\nCurrent device transportInfo: ";
    const auto info = callUpnpAction(stack, avt.control(), kAvTransportType, "GetTransportInfo",
                                     {{"InstanceID", upnpDecimal(avt.instanceId)}}, "");
    if (info.result == kActionOk) {
        for (const char* field : {"CurrentTransportState", "CurrentTransportStatus", "CurrentSpeed"})
            if (const auto value = upnpFirstText(info.response, field))
                text += std::string("\n\t") + field + ": " + *value;
    } else {
        logMessage("UPnP Error " + upnpDecimal(info.code) + " getting transport info", 3);
    }
    text += "\n\nCurrent device MediaInfo: ";
    const auto [mediaStatus, media] = avt.getMediaInfo();
    if (mediaStatus == kActionOk) {
        text += "\n\tNrTracks: " + upnpDecimal(media.nrTracks) + "\n\tMediaDuration: " + media.mediaDuration +
                "\n\tCurrentURI: " + media.currentUri + "\n\tCurrentURIMetadata: " + media.currentUriMetaData +
                "\n\tnextURI: " + media.nextUri + "\n\tnextURIMetadata: " + media.nextUriMetaData +
                "\n\tPlayMedium: " + media.playMedium + "\n\tRecordMedium: " + media.recordMedium +
                "\n\tWriteStatus: " + media.writeStatus;
    }
    const auto [actionsStatus, actions] = avt.getCurrentTransportActions();
    text += "\n\nCurrent transport actions:\n\t" + (actionsStatus == kActionOk ? actions : std::string());
    text += "\n\nCurrent device AVT service description:\n";
    if (!descriptionUrl.empty()) {
        const auto [code, document] = stack.downloadXml(descriptionUrl);
        if (code == 0 && document.valid())
            text += document.toString();
    }
    text += "\n\nCurrent device RootDevice description:\n" + rootDescription;
    return text;
}

}  // namespace

std::string UpnpRendererDevice::describeDevice(bool brief) const
{
    // The list is copied under its lock and the renderer asked without it: a renderer that
    // does not answer must hold neither the discovery callbacks nor the main thread for the
    // library's 30 s action time-out.
    std::vector<Audio::AudioDeviceDescription> list;
    std::optional<Audio::AudioDeviceDescription> selected;
    {
        std::lock_guard lock(deviceListMutex);
        list = devices;
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size())
            selected = devices[static_cast<std::size_t>(selectedIndex)];
    }
    std::string text;
    if (!brief && selected) {
        text += describePreferredDevice();
        if (playing.load())
            text += "\n\nCurrently playing to UPnP device at " + std::to_string(outputBits) + " bits " +
                    Audio::kiloHertzText(outputSampleRate) + "kHz";
        text += "\nSelected device: " + selected->describe();
        text += std::string("\nDLNA 1.5: ") + upnpDiagnosticsYesNo(dlnaProtocolInfo);
        text += std::string("\nNative Gapless playback: ") + upnpDiagnosticsYesNo(nextUriSupported.load());
        text += std::string("\nUniversal Gapless playback active: ") + upnpDiagnosticsYesNo(gaplessMode);
        text += std::string("\nMissing events workaround: ") + upnpDiagnosticsYesNo(pollTransportState.load());
        text += std::string("\nCan play native DSD: ") + upnpDiagnosticsYesNo(!dsdMime.empty());
        text += "\nVolume Control: ";
        if (!hasVolumeControl.load()) {
            text += "None";
        } else if (!volumeDbSupported.load()) {
            text += "scalar";
        } else {
            char range[96];
            std::snprintf(range, sizeof range, "dB (%.1fdB to %.1fdB)", renderingControl ? renderingControl->minVolumeDb : 0.0,
                          renderingControl ? renderingControl->maxVolumeDb : 0.0);
            text += range;
        }
        text += "\nNumber of channels: " + std::to_string(selected->channelCount);
        text += std::string("\nUse as stereo device only: ") + upnpDiagnosticsYesNo(selected->settings.useAsStereoOnly);
        text += "\n\n" + std::to_string(selected->streams.size()) + " output streams:" + describeActiveChannels();
        for (const auto& stream : selected->streams)
            text += stream.describeFormats();

        auto answers = std::make_shared<UpnpDiagnosticAnswers>();
        const auto stack = m_stack;
        const auto avt = avTransport;
        const std::string descriptionUrl = connectionManager ? connectionManager->descriptionUrl : std::string();
        const std::string root = selected->upnpDescription;
        Dispatch::runAsync([answers, stack, avt, descriptionUrl, root] {
            std::string found = stack && avt ? upnpDiagnosticQuestions(*stack, *avt, descriptionUrl, root) : std::string();
            {
                std::lock_guard lock(answers->mutex);
                answers->text = std::move(found);
                answers->done = true;
            }
            answers->changed.notify_all();
        });
        std::unique_lock lock(answers->mutex);
        if (answers->changed.wait_for(lock, std::chrono::seconds(5), [&] { return answers->done; }))
            text += answers->text;
        else
            text += "\n\nThe renderer did not answer within 5 s.";
    }
    text += "\n\nUPnP devices found : " + std::to_string(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%x", list[i].deviceId);
        text += "\n\tDevice #" + std::to_string(i) + ": ID 0x" + id + " : " + list[i].name + "\n\t\tUID: " + list[i].uid +
                "\n\t\tLocation: " + list[i].networkAddress + "\n\t\tManufacturer: " + list[i].manufacturer +
                "\n\t\tModel name: " + list[i].modelName;
    }
    return text + "\n\n";
}

}  // namespace Corvelane::Renderers
