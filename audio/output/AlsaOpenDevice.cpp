// SPDX-License-Identifier: GPL-3.0-or-later
// The chosen device's side of the ALSA layer: its open and close (through the device's own
// thread when the calls go there), its rate and stream format, its buffer and its volume.
#include "audio/output/AlsaAudioHardware.h"

#include "audio/output/AlsaAudioHardwareDevice.h"
#include "audio/output/DeviceControl.h"
#include "foundation/log/Log.h"
#include "platform/alsa/AlsaMixer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Corvelane::Audio {

using Platform::AlsaSampleFormat;

Platform::AlsaMixer* AlsaAudioHardware::m_mixer(Device& device)
{
    if (!device.mixerTried && device.cardIndex >= 0) {
        if (m_backend.listsOnWorker) {
            // Opened by a listing; none until one has, as the main thread opens nothing.
            const auto it = m_listedMixers.find(device.cardIndex);
            if (it == m_listedMixers.end()) return nullptr;
            device.mixer = it->second;
        } else {
            device.mixer = Platform::AlsaMixer::open(device.cardIndex);
        }
        device.mixerTried = true;
    }
    return device.mixer.get();
}

void AlsaAudioHardware::m_sayNotAnswering(const std::string& name, DeviceOpenResult& result)
{
    result.status = DeviceOpenResult::failed;
    result.notAnswering = true;
    result.message = "the device \"" + name + "\" does not answer";
}

DeviceOpenResult AlsaAudioHardware::open(std::uint32_t deviceId, bool exclusive)
{
    DeviceOpenResult result;
    Device* device = m_find(deviceId);
    if (!device || !device->present) {
        result.status = DeviceOpenResult::missing;
        result.message = "no such device";
        return result;
    }
    if (device->pcm) {
        result.status = DeviceOpenResult::opened;
        return result;
    }
    // A card has no shared mode of its own: shared access goes through the shared PCM.
    const bool viaShared = !exclusive && device->candidate.card && !m_sharedPcm.empty();
    const std::string name = viaShared ? m_sharedPcm : device->pcmName;
    // Its listing's open never came back: another would hold the main thread as long.
    if (m_notAnswering.count(name)) {
        m_sayNotAnswering(name, result);
        return result;
    }
    try {
        device->pcm = m_backend.openPcm(name);
    } catch (const Platform::AlsaError& error) {
        result.message = error.what();
        if (error.code() == -EBUSY || error.code() == -EAGAIN) {
            result.status = DeviceOpenResult::busy;
            if (!viaShared)
                if (auto holder = m_backend.findHolder(device->cardIndex, device->alsaDevice)) {
                    result.holderPid = holder->pid;
                    result.holder = holder->processName;
                }
        } else if (error.code() == -ENOENT || error.code() == -ENODEV || error.code() == -ENXIO) {
            result.status = DeviceOpenResult::missing;
        } else {
            result.status = DeviceOpenResult::failed;
        }
        return result;
    }
    if (!device->probed) {
        // A card first listed while held: describe it now. Through the shared PCM it takes
        // what that PCM accepts, until the card itself can be probed.
        try {
            m_describe(*device, device->candidate, AlsaListing::probe(*device->pcm));
            device->probed = !viaShared;
        } catch (const Platform::AlsaError& error) {
            logMessage(std::string("ALSA: ") + error.what(), 3);
        }
    }
    device->openedShared = viaShared;
    device->openedExclusive = exclusive;
    if (viaShared) {
        // Shared access mixes anyway: ALSA may convert the rate, and the card plays at the
        // widest integer format the shared PCM takes rather than at its first one.
        device->pcm->allowResampling(true);
        device->formatBeforeShared = device->format;
        const auto caps = AlsaListing::probe(*device->pcm);
        const auto channels = static_cast<std::uint16_t>(device->format.channels ? device->format.channels : 2);
        for (auto f : {AlsaSampleFormat::s32le, AlsaSampleFormat::s24le3, AlsaSampleFormat::s16le})
            if (std::find(caps.formats.begin(), caps.formats.end(), f) != caps.formats.end())
                if (auto format = streamFormatFor(f, device->rate, channels)) {
                    device->format = *format;
                    break;
                }
    }
    if (!alsaFormatFor(device->format)) {
        device->pcm.reset();
        if (viaShared)
            device->format = device->formatBeforeShared;
        device->openedShared = false;
        result.status = DeviceOpenResult::failed;
        result.message = "the device refused its format";
        return result;
    }
    // The hardware parameters are set once, when playing starts in the format the engine
    // settled on: a plugin such as "file" writes its header from the first parameters it
    // gets, and a second set on the same handle would leave that header wrong.
    device->configured = false;
    m_planPeriod(*device);
    result.status = DeviceOpenResult::opened;
    result.soundServer = device->pcm->isSoundServerClient();
    result.plugin = !device->pcm->isHardware();
    return result;
}

bool AlsaAudioHardware::m_reopen(Device& device)
{
    const std::string name = device.openedShared ? m_sharedPcm : device.pcmName;
    // Closed first: a plugin over a card holds the card, and a second open would find it busy.
    device.pcm.reset();
    device.configured = false;
    try {
        device.pcm = m_backend.openPcm(name);
    } catch (const Platform::AlsaError& error) {
        logMessage(std::string("ALSA: ") + error.what(), 3);
        if (device.openedShared)
            device.format = device.formatBeforeShared;
        device.openedShared = false;
        const std::uint32_t id = device.id;
        m_post([id](const Listener& l) {
            if (l.deviceDied)
                l.deviceDied(id);
        });
        return false;
    }
    if (device.openedShared)
        device.pcm->allowResampling(true);
    return true;
}

std::uint32_t AlsaAudioHardware::m_planPeriod(Device& device)
{
    const std::uint32_t unit = device.format.isNativeDsd() ? device.format.framesPerBlock : 1;
    const std::uint32_t rate = device.rate / (unit ? unit : 1);
    // The period is a time, not a frame count: a few milliseconds at 44.1 kHz and at 384 kHz.
    // Through a sound server every period also wakes the server's client thread: at 5 ms the
    // two threads' switches cost more than the sound, which the server buffers anyway.
    const std::uint32_t micros = m_mixed(device) ? kMixedPeriodMicroseconds : kPeriodMicroseconds;
    const std::uint32_t period = std::max<std::uint32_t>(
        16, static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * micros / 1000000));
    if (!device.configured) {
        // What the device will be asked for, until it answers.
        device.bufferFrames = period;
        device.totalBufferFrames = period * m_periodsPerBuffer(device);
    }
    return period;
}

bool AlsaAudioHardware::m_mixed(const Device& device)
{
    return device.candidate.shared || device.openedShared;
}

bool AlsaAudioHardware::m_throughSoundServer(const Device& device)
{
    return device.pcm ? device.pcm->isSoundServerClient() : device.opened && device.pcmSoundServer;
}

std::uint32_t AlsaAudioHardware::m_periodsPerBuffer(const Device& device)
{
    if (m_throughSoundServer(device)) return kServerPeriodsPerBuffer;
    return m_mixed(device) ? kMixedPeriodsPerBuffer : kPeriodsPerBuffer;
}

bool AlsaAudioHardware::m_configure(Device& device)
{
    auto format = alsaFormatFor(device.format);
    if (!format || !device.pcm)
        return false;
    const std::uint32_t unit = device.format.isNativeDsd() ? device.format.framesPerBlock : 1;
    const std::uint32_t rate = device.rate / (unit ? unit : 1);
    device.configured = false;
    const std::uint32_t period = m_planPeriod(device);
    device.pcm->useMmapAccess(m_directIo && !device.openedShared);
    try {
        device.pcm->configure(*format, device.format.channels, rate, period, period * m_periodsPerBuffer(device));
    } catch (const Platform::AlsaError& error) {
        logMessage(std::string("ALSA: ") + error.what(), 3);
        return false;
    }
    device.bufferFrames = device.pcm->periodFrames();
    device.totalBufferFrames = device.pcm->bufferFrames();
    device.configured = true;
    return true;
}

void AlsaAudioHardware::close(std::uint32_t deviceId)
{
    if (m_backend.callsOnWorker) {
        if (Device* device = m_find(deviceId)) m_closeOnThread(*device);
        return;
    }
    if (Device* device = m_find(deviceId)) {
        m_stopThread(*device);
        device->pcm.reset();
        if (device->openedShared)
            device->format = device->formatBeforeShared;
        device->openedShared = false;
        device->openedExclusive = false;
        device->configured = false;
        device->waitingRender = nullptr;
    }
}

std::uint32_t AlsaAudioHardware::nominalRate(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    return device ? device->rate : 0;
}

bool AlsaAudioHardware::setNominalRate(std::uint32_t deviceId, std::uint32_t rate)
{
    Device* device = m_find(deviceId);
    if (!device)
        return false;
    const auto& rates = device->description.sampleRates;
    if (std::find(rates.begin(), rates.end(), rate) == rates.end())
        return false;
    // A switch is drop, new parameters, prepare; the output thread pauses meanwhile.
    RenderFunction render = device->render ? device->render : device->waitingRender;
    const bool running = m_isRunning(*device) || device->waitingRender;
    if (m_backend.callsOnWorker)
        m_stopOnThread(*device);
    else
        m_stopThread(*device);
    device->rate = rate;
    m_followDsdRate(*device, rate);
    device->format.sampleRate = rate;
    device->format.avgBytesPerSecond = device->format.blockAlign * rate;
    if (m_backend.callsOnWorker) {
        const auto announce = [this, deviceId] {
            m_post([deviceId](const Listener& l) {
                if (l.nominalRateChanged) l.nominalRateChanged(deviceId);
            });
        };
        if (!running || !device->opened) {
            device->configured = false;
            m_planPeriod(*device);
            announce();
            return true;
        }
        device->waitingRender = nullptr;
        // Told once the device runs at the rate. A format the rate waits for (a DSD rate
        // before the DSD format) resumes the output when it comes.
        const bool reopen = !device->openedExclusive && !device->pcmHardware;
        m_runOnThread(*device, render, reopen, true, announce, [this, deviceId, rate, render, announce] {
            Device* d = m_find(deviceId);
            if (!d) return;
            const auto& formats = d->description.streams.at(0).virtualFormats;
            const bool formatFollows = std::any_of(formats.begin(), formats.end(), [&](const StreamFormat& f) {
                return f.sampleRate == rate && f.isNativeDsd() != d->format.isNativeDsd();
            });
            if (formatFollows) {
                d->waitingRender = render;
                announce();
                return;
            }
            m_post([deviceId](const Listener& l) {
                if (l.deviceDied) l.deviceDied(deviceId);
            });
        });
        return true;
    }
    // A plugin PCM may settle things at its open that new parameters do not change (the file
    // plugin names its file after the rate it first ran at): playing at another rate opens a
    // shared one again. A card's own PCM and an exclusive hold stay held, so no other program
    // can take the device in between.
    if (running && device->pcm && !device->openedExclusive && !device->pcm->isHardware() && !m_reopen(*device))
        return false;
    // A device that is not playing takes the rate when it starts.
    if (!running)
        device->configured = false;
    m_planPeriod(*device);
    bool ok = !device->pcm || !running || m_configure(*device);
    if (!ok) {
        const auto& formats = device->description.streams.at(0).virtualFormats;
        const bool formatFollows = std::any_of(formats.begin(), formats.end(), [&](const StreamFormat& f) {
            return f.sampleRate == rate && f.isNativeDsd() != device->format.isNativeDsd();
        });
        if (formatFollows) {
            device->waitingRender = render;
            ok = true;
        }
    } else if (running) {
        device->waitingRender = nullptr;
        start(deviceId, render);
    }
    if (ok)
        m_post([deviceId](const Listener& l) {
            if (l.nominalRateChanged)
                l.nominalRateChanged(deviceId);
        });
    return ok;
}

void AlsaAudioHardware::m_followDsdRate(Device& device, std::uint32_t rate)
{
    if (device.description.streams.empty())
        return;
    const auto& formats = device.description.streams.front().virtualFormats;
    const auto listed = [&](bool dsd) {
        return std::any_of(formats.begin(), formats.end(), [&](const StreamFormat& f) {
            return f.sampleRate == rate && (dsd ? f.isNativeDsd() : f.isPcmOrFloat());
        });
    };
    if (!device.format.isNativeDsd()) {
        // A PCM format kept at a DSD stream's rate would open the device at the bit rate with
        // PCM samples (2,822,400 frames a second of 32-bit words for DSD64), 32 times the
        // bytes of the stream, which would then play as PCM noise eight times too fast.
        if (listed(false) || !listed(true))
            return;
        const StreamFormat* chosen = preferredNativeDsdFormat(formats, rate);
        if (!chosen)
            return;
        device.formatBeforeDsd = device.format;
        const std::uint16_t channels = device.format.channels;
        device.format = *chosen;
        if (channels && channels != chosen->channels) {
            device.format.blockAlign = static_cast<std::uint16_t>(chosen->blockAlign / std::max<std::uint16_t>(chosen->channels, 1) * channels);
            device.format.channels = channels;
        }
        return;
    }
    if (listed(true) || !listed(false) || !device.formatBeforeDsd)
        return;
    device.format = *std::exchange(device.formatBeforeDsd, std::nullopt);
}

std::optional<StreamFormat> AlsaAudioHardware::streamFormat(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    if (!device)
        return std::nullopt;
    return device->format;
}

bool AlsaAudioHardware::setStreamFormat(std::uint32_t deviceId, const StreamFormat& format)
{
    Device* device = m_find(deviceId);
    if (!device || !alsaFormatFor(format))
        return false;
    RenderFunction render = device->render ? device->render : device->waitingRender;
    const bool running = m_isRunning(*device) || device->waitingRender;
    if (m_backend.callsOnWorker)
        m_stopOnThread(*device);
    else
        m_stopThread(*device);
    const StreamFormat previous = device->format;
    device->format = format;
    device->format.sampleRate = device->rate;
    // A device that is not playing takes the format when it starts.
    if (!running)
        device->configured = false;
    m_planPeriod(*device);
    if (m_backend.callsOnWorker) {
        const auto announce = [this, deviceId] {
            m_post([deviceId](const Listener& l) {
                if (l.formatChanged) l.formatChanged(deviceId);
            });
        };
        if (!running || !device->opened) {
            announce();
            return true;
        }
        device->waitingRender = nullptr;
        // A format the device refuses gives the one before back, which the output reads.
        m_runOnThread(*device, render, false, true, announce, [this, deviceId, previous, render, announce] {
            Device* d = m_find(deviceId);
            if (!d || !d->opened) return;
            d->format = previous;
            m_runOnThread(*d, render, false, true, announce, nullptr);
        });
        return true;
    }
    bool ok = !device->pcm || !running || m_configure(*device);
    if (!ok) {
        device->format = previous;
        m_configure(*device);
    }
    if (running && device->configured) {
        device->waitingRender = nullptr;
        start(deviceId, render);
    }
    if (ok)
        m_post([deviceId](const Listener& l) {
            if (l.formatChanged)
                l.formatChanged(deviceId);
        });
    return ok;
}

std::uint32_t AlsaAudioHardware::bufferFrames(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    return device ? device->bufferFrames : 0;
}

bool AlsaAudioHardware::setBufferFrames(std::uint32_t deviceId, std::uint32_t frames)
{
    // The period follows the rate (see the header): a request in frames changes nothing,
    // and the render path sizes itself from bufferFrames.
    return m_find(deviceId) != nullptr && frames != 0;
}

std::pair<std::uint32_t, std::uint32_t> AlsaAudioHardware::periodAndBuffer(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    if (!device || !m_isOpen(*device))
        return {0, 0};
    // Until the device is set up, the sizes it will be asked for.
    return {device->bufferFrames, device->totalBufferFrames};
}


std::optional<double> AlsaAudioHardware::volumeScalar(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    if (!mixer)
        return std::nullopt;
    return mixer->scalar();
}

bool AlsaAudioHardware::setVolumeScalar(std::uint32_t deviceId, double scalar)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer && mixer->setScalar(scalar);
}

std::optional<double> AlsaAudioHardware::volumeDb(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer ? mixer->decibels() : std::nullopt;
}

std::optional<double> AlsaAudioHardware::dbToScalar(std::uint32_t deviceId, double dB)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer ? mixer->scalarForDb(dB) : std::nullopt;
}

std::optional<double> AlsaAudioHardware::scalarToDb(std::uint32_t deviceId, double scalar)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer ? mixer->dbForScalar(scalar) : std::nullopt;
}

std::optional<std::pair<double, double>> AlsaAudioHardware::dbRange(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer ? mixer->decibelRange() : std::nullopt;
}

std::optional<bool> AlsaAudioHardware::mute(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer ? mixer->muted() : std::nullopt;
}

bool AlsaAudioHardware::setMute(std::uint32_t deviceId, bool mute)
{
    Device* device = m_find(deviceId);
    auto* mixer = device ? m_mixer(*device) : nullptr;
    return mixer && mixer->setMuted(mute);
}

}  // namespace Corvelane::Audio
