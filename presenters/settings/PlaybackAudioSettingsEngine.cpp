// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/PlaybackAudioSettingsEngine.h"

#include "audio/output/AudioOutput.h"
#include "controller/playback/PlaybackController.h"
#include "platform/dispatch/Dispatch.h"

#include <stdexcept>

namespace Corvelane::Settings {

namespace {

// Answers the audio settings by forwarding to the playback controller and its output. The lookup
// function it holds is its only state and runs again in each call, so a controller that was
// replaced or stopped is noticed at the next one. Queries about the device or the volume go
// through m_output() and give an empty, false or 0 answer when there is no output. Commands are
// dropped without a controller, except that selectPreferredDevice() still has its callback run.
class PlaybackAudioSettingsEngine final : public AudioSettingsEngine {
public:
    explicit PlaybackAudioSettingsEngine(std::function<std::shared_ptr<Controller::PlaybackController>()> playback)
        : m_playback(std::move(playback))
    {
    }

    std::optional<Audio::AudioDeviceDescription> selectedDevice() const override
    {
        const auto output = m_output();
        if (!output) return std::nullopt;
        try {
            auto device = output->selectedDevice();
            // An empty uid counts as no selection, so the caller gets the same empty answer as
            // without an output.
            if (device.uid.empty()) return std::nullopt;
            return device;
        } catch (const std::exception&) {
            return std::nullopt;  // no device selected yet
        }
    }

    bool devicesStillLooked() const override
    {
        const auto output = m_output();
        return output && output->deviceListPending();
    }

    bool deviceStarted() const override
    {
        const auto output = m_output();
        return output && output->isRunning();
    }

    // Works on a copy of the device list: finds the selected device by uid, lets `change` edit its
    // settings and hands the list back with that position. With devices A, B and C and B selected,
    // `change` sees B's settings and setDevices() gets index 1. True means that `change` ran.
    bool changeSelectedDevice(const std::function<void(Audio::AudioDeviceSettings&)>& change) override
    {
        const auto output = m_output();
        if (!output) return false;
        std::string selectedUid;
        try {
            selectedUid = output->selectedDevice().uid;
        } catch (const std::exception&) {
            return false;  // no device selected yet
        }
        auto list = output->devicesCopy();
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (list[index].uid != selectedUid) continue;
            change(list[index].settings);
            // The list goes back whole, under the output's own lock.
            output->setDevices(std::move(list), static_cast<int>(index));
            return true;
        }
        // The list was copied after the uid was read, so the device may be missing from it; then
        // nothing is written back.
        return false;
    }

    void installStatusCallbacks(Controller::AudioStatusCallbacks callbacks) override
    {
        // The callbacks go to the controller of this moment. None are kept here, so a later
        // controller has to be given them again.
        if (const auto playback = m_playback ? m_playback() : nullptr)
            playback->setAudioStatusCallbacks(std::move(callbacks));
    }

    void selectPreferredDevice(std::function<void()> done) override
    {
        const auto playback = m_playback ? m_playback() : nullptr;
        if (!playback) {
            // With no controller to report back, `done` is run from here, so that a caller waiting
            // for it still goes on.
            Dispatch::runOnMain(std::move(done));
            return;
        }
        playback->selectAudioDevice(false, std::move(done));
    }

    bool volumeControlAvailable() const override
    {
        const auto output = m_output();
        return output && output->canControlVolume();
    }

    std::uint32_t volumeControlType(int kind) const override
    {
        const auto output = m_output();
        return output ? output->volumeControlType(kind) : 0;
    }

    void setVolumeControlEnabled(bool hardware, bool software) override
    {
        const auto playback = m_playback ? m_playback() : nullptr;
        if (!playback) return;
        playback->setVolumeControlEnabled(hardware, software, true);
        // Posted: the level shown follows once the setter's own announcements have gone out.
        std::weak_ptr<Controller::PlaybackController> weak = playback;
        // The weak pointer keeps the queued call from prolonging the controller's life; if it is
        // gone by then, the refresh is skipped.
        Dispatch::runOnMain([weak] {
            if (const auto controller = weak.lock()) controller->refreshVolumeDisplay();
        });
    }

    void refreshVolumeDisplay() override
    {
        if (const auto playback = m_playback ? m_playback() : nullptr) playback->refreshVolumeDisplay();
    }

    void restoreSystemTuning() override
    {
        if (const auto playback = m_playback ? m_playback() : nullptr) playback->restoreAllOptimisation();
    }

    void setVolumeStep(double decibels) override
    {
        if (const auto playback = m_playback ? m_playback() : nullptr) playback->volumeStepDb = decibels;
    }

private:
    std::shared_ptr<Audio::AudioOutput> m_output() const
    {
        const auto playback = m_playback ? m_playback() : nullptr;
        // The caller gets its own share of the output, which stays valid for the call even if the
        // controller lets go of it.
        return playback ? playback->audioOutput : nullptr;
    }

    // May be empty: each use tests it first, as calling an empty std::function throws.
    std::function<std::shared_ptr<Controller::PlaybackController>()> m_playback;
};

}  // namespace

std::shared_ptr<AudioSettingsEngine> playbackAudioSettingsEngine(
    std::function<std::shared_ptr<Controller::PlaybackController>()> playback)
{
    // Nothing is looked up here, so the engine can be made before a controller exists.
    return std::make_shared<PlaybackAudioSettingsEngine>(std::move(playback));
}

}  // namespace Corvelane::Settings
