// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/DetailedAudioSettingsPresenter.h"

#include "presenters/settings/AudioSettingsPresenter.h"

#include <cstdio>

namespace Corvelane::Controller {

// Drives the view of the detailed audio page. A reload can subscribe the page to the load monitor,
// whose samples then reach the gauges as numbers and text, and it redraws the page in a fixed
// order; close ends the subscription. The audio settings are held weakly, so without them the page
// still reloads but shows no load.
DetailedAudioSettingsPresenter::DetailedAudioSettingsPresenter(
    AppController* appController, ListModelMode mode, std::weak_ptr<Settings::AudioSettingsPresenter> audioSettings)
    : ItemlessListModel(appController, mode), m_audioSettings(std::move(audioSettings))
{
}

DetailedAudioSettingsPresenter::~DetailedAudioSettingsPresenter() = default;

std::string DetailedAudioSettingsPresenter::loadText(double percent)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", percent);
    // The C library may print a decimal comma under some locales: "12,5%" becomes "12.5%".
    for (char* c = text; *c; ++c)
        if (*c == ',') *c = '.';
    return text;
}

void DetailedAudioSettingsPresenter::reload(bool withLoadDisplay)
{
    // A model nobody owns any more (being torn down, or never shared) has nothing to reload;
    // shared_from_this would throw here on the main thread.
    const auto self = std::static_pointer_cast<DetailedAudioSettingsPresenter>(weak_from_this().lock());
    if (!self) return;
    if (const auto settings = m_audioSettings.lock(); settings && withLoadDisplay) {
        // The monitor keeps this callback, so it holds the model weakly; a strong pointer would
        // keep a closed page alive.
        const std::weak_ptr<DetailedAudioSettingsPresenter> weak = self;
        // The monitor counts this page once however often it subscribes.
        settings->loadMonitor().setLoadMonitorCallback(true, [weak](double cpu, double ram) {
            const auto model = weak.lock();
            if (!model || !model->pageView) return;
            model->pageView->showLoad(cpu, loadText(cpu), ram, loadText(ram));
        });
    }
    // The flag covers reloadView alone; the signal path and device section are reloaded after it
    // is cleared.
    m_reloading.store(true);
    if (pageView) pageView->reloadView();
    m_reloading.store(false);
    if (pageView) {
        pageView->reloadSignalPath(false);
        pageView->reloadDacSection(false);
    }
}

void DetailedAudioSettingsPresenter::close(bool saveState)
{
    ListModel::close(saveState);
    // Balances the subscription made in reload; the callback passed here does nothing.
    if (const auto settings = m_audioSettings.lock())
        settings->loadMonitor().setLoadMonitorCallback(false, [](double, double) {});
}

void DetailedAudioSettingsPresenter::writePageJson(std::size_t, std::size_t, PageReply reply, bool)
{
    reply("");
}

}  // namespace Corvelane::Controller
