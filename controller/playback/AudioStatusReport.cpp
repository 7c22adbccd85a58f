// SPDX-License-Identifier: GPL-3.0-or-later
// What the player tells the audio settings: the signal path of the playing loader and the
// device input, at each track change, stop and device format, and once when the settings
// install their callbacks.

#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "controller/queue/PlayQueue.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace Corvelane::Controller {

void PlaybackController::setAudioStatusCallbacks(AudioStatusCallbacks callbacks)
{
    m_audioStatus = std::move(callbacks);
    m_tellAudioStatus(m_audioStatus);
}

int PlaybackController::addAudioStatusListener(AudioStatusCallbacks callbacks)
{
    const int id = m_nextAudioStatusListener++;
    m_audioStatusListeners.emplace_back(id, std::move(callbacks));
    m_tellAudioStatus(m_audioStatusListeners.back().second);
    return id;
}

void PlaybackController::removeAudioStatusListener(int id)
{
    std::erase_if(m_audioStatusListeners, [id](const auto& listener) { return listener.first == id; });
}

void PlaybackController::m_eachAudioStatus(const std::function<void(AudioStatusCallbacks&)>& tell)
{
    tell(m_audioStatus);
    // A listener may go while it is told (a page closing): each is looked up by its number.
    std::vector<int> ids;
    for (const auto& listener : m_audioStatusListeners) ids.push_back(listener.first);
    for (const int id : ids) {
        const auto it = std::find_if(m_audioStatusListeners.begin(), m_audioStatusListeners.end(),
                                     [id](const auto& listener) { return listener.first == id; });
        if (it != m_audioStatusListeners.end()) tell(it->second);
    }
}

// Everything as it stands, to one newly installed listener.
void PlaybackController::m_tellAudioStatus(AudioStatusCallbacks& callbacks)
{
    // The reports go to every listener; the new one is among them.
    std::swap(callbacks, m_audioStatus);
    auto others = std::move(m_audioStatusListeners);
    m_audioStatusListeners.clear();
    reportAudioStatus();
    if (audioOutput) {
        if (m_audioStatus.levellingChanged) m_audioStatus.levellingChanged();
        reportVolumeStatus();
        if (m_audioStatus.agentState) m_audioStatus.agentState(static_cast<std::uint32_t>(optimisationState));
    }
    m_audioStatusListeners = std::move(others);
    std::swap(callbacks, m_audioStatus);
}

void PlaybackController::reportVolumeStatus()
{
    if (!audioOutput) return;
    const auto& output = *audioOutput;
    const double device = output.volumeControlType(1) != 0 ? output.volumeDb(1) : 0.0;
    m_eachAudioStatus([&](AudioStatusCallbacks& c) {
        if (c.volumeStatus) c.volumeStatus(device, output.volumeDb(4), output.volumeControlType(2) != 0, volumeStepDb);
    });
}

SignalPath PlaybackController::currentSignalPath() const
{
    SignalPath path;
    const auto track = playQueue ? playQueue->playingTrack() : std::nullopt;
    const auto& output = audioOutput;
    const int slot = output ? output->playingSlot.load() : -1;
    if (!track || (slot != 0 && slot != 1) || !output->slotAt(slot).loader) return path;
    const Audio::SlotLoader& loader = *output->slotAt(slot).loader;
    path.hasTrack = true;
    path.outputKind = loader.outputEncoding() != 0 ? 1 : 0;
    path.fileType = track->fileType;
    // One read of the rates: a stream going on at another rate changes them while it plays.
    const Audio::SlotLoader::Rates rates = loader.rates();
    path.sourceRate = rates.source;
    path.decodedRate = rates.decoded;
    path.sourceBits = static_cast<int>(loader.sourceValidBits());
    // A DSD stream carries one bit per sample.
    if (path.sourceBits == 0) path.sourceBits = 1;
    // PCM is processed in floating point wherever processing is allowed; DSD passes through.
    path.decodedFloat = path.outputKind == 0 && loader.processingAllowed();
    path.processingFloat = path.decodedFloat;
    path.processingBits = static_cast<int>(loader.outputBits());
    path.upsampledRate = rates.output;
    path.finalRate = rates.output;
    path.softwareVolumeCapable = path.decodedFloat;
    return path;
}

void PlaybackController::reportAudioStatus()
{
    if (!Dispatch::isMainThread()) {
        std::weak_ptr<PlaybackController> weak = weak_from_this();
        Dispatch::runOnMain([weak] {
            if (const auto self = weak.lock()) self->reportAudioStatus();
        });
        return;
    }
    {
        int upsampling = 0;
        bool globalInversion = false;
        try {
            if (audioOutput) {
                const auto device = audioOutput->selectedDevice();
                upsampling = static_cast<int>(device.settings.processing.upsamplingForceType);
                globalInversion = device.settings.invertPolarity;
            }
        } catch (const std::exception&) {
            // No device selected yet: nothing is upsampled or inverted.
        }
        bool perTrackPolarity = false;
        double gain = 0.0;
        const int slot = audioOutput ? audioOutput->playingSlot.load() : -1;
        if ((slot == 0 || slot == 1) && audioOutput->slotAt(slot).loader) {
            const Audio::SlotLoader& loader = *audioOutput->slotAt(slot).loader;
            // The track's own inversion is what remains once the device's is taken out.
            perTrackPolarity = loader.polarityInverted() != globalInversion;
            gain = loader.gainDb();
        }
        const SignalPathTexts texts = signalPathTexts(currentSignalPath(), signalPathSettings(upsampling));
        m_eachAudioStatus([&](AudioStatusCallbacks& c) {
            if (c.signalPath) c.signalPath(texts, perTrackPolarity, gain);
        });
    }
    const auto texts = deviceInputTexts(playingFormat.outputRate, playingFormat.deviceRate, playingFormat.deviceBits,
                                        playingFormat.streamFormat, playingFormat.deviceMqaStatus);
    m_eachAudioStatus([&](AudioStatusCallbacks& c) {
        if (c.deviceInput) c.deviceInput(texts.signal, texts.input);
    });
}

}  // namespace Corvelane::Controller
