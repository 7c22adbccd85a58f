// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The detailed audio settings page as a list section (content kind 3): no items, one tall
// row drawn by its view, and while it is shown the computer's cpu and memory load, sampled
// by the audio settings' load monitor. The general settings list (kind 2) creates and holds
// it with the application's audio settings. Main thread.

#include "controller/lists/ItemlessListModel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Settings {
class AudioSettingsPresenter;
}

namespace Corvelane::Controller {

// What the page's view shows of this model; the interface draws it.
class DetailedAudioSettingsView {
public:
    virtual ~DetailedAudioSettingsView() = default;
    // The whole page again, then its signal path and its device section.
    virtual void reloadView() = 0;
    virtual void reloadSignalPath(bool animated) = 0;
    virtual void reloadDacSection(bool animated) = 0;
    // The gauges and their "%.1f%%" labels.
    virtual void showLoad(double cpu, const std::string& cpuText, double ram, const std::string& ramText) = 0;
};

class DetailedAudioSettingsPresenter final : public ItemlessListModel {
public:
    static constexpr int kContentKind = 3;
    static constexpr double kItemHeight = 400.0;

    DetailedAudioSettingsPresenter(AppController* appController, ListModelMode mode,
                                   std::weak_ptr<Settings::AudioSettingsPresenter> audioSettings);
    ~DetailedAudioSettingsPresenter() override;

    // The view the interface gives; none when headless.
    std::shared_ptr<DetailedAudioSettingsView> pageView;

    int contentKind() const override { return kContentKind; }
    double viewHeight() const override { return kItemHeight; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    bool isComplete() const override { return false; }
    // Reloads the page; `withLoadDisplay` starts the load display (once, however often asked).
    // A model no longer owned by anybody does nothing.
    void reload(bool withLoadDisplay) override;
    void close(bool saveState) override;
    // The remote has no page for this section: an empty text at once.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;

    // True while the view reloads (its handlers ignore the changes they see then).
    bool reloading() const { return m_reloading.load(); }
    // The load text the labels show: "%.1f%%" with a point.
    static std::string loadText(double percent);

private:
    std::weak_ptr<Settings::AudioSettingsPresenter> m_audioSettings;
    std::atomic<bool> m_reloading{false};
};

}  // namespace Corvelane::Controller
