// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings page's gestures: a control's value or text applied, stepped, and a
// stage's options opened.
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/AudioSettingsPageParts.h"

namespace Corvelane::Ui::AudioSettingsPages {

// ---- Gestures ----
void AudioSettingsPage::m_apply(std::size_t n, double value)
{
    // The locked pointer keeps the presenter alive until the gesture is done; if it is already
    // gone, the gesture is dropped.
    const auto settings = m_settings.lock();
    // While m_filling is set, a control's change comes from the page itself and must not be
    // written back as a setting.
    if (m_filling || !settings) return;
    const auto& row = *m_controls[n].row;
    const auto change = Settings::applyAudioSettingsRow(*settings, row.control, value);
    m_afterGesture(n, change);
}

void AudioSettingsPage::m_applyText(std::size_t n, const std::string& text)
{
    const auto settings = m_settings.lock();
    if (m_filling || !settings) return;
    m_afterGesture(n, Settings::applyAudioSettingsText(*settings, m_controls[n].row->control, text));
}

// A refused change schedules the reload too: the control still shows what was entered until a fill
// puts the kept value back.
void AudioSettingsPage::m_afterGesture(std::size_t n, const Settings::AudioRowChange& change)
{
    if (Util::debugLogging())
        logMessage("Audio setting changed on the page: " + std::string(m_controls[n].row->control) + " " +
                       (change.applied ? pointFixed(change.shown, "%g") : std::string("refused")),
                   Util::LogDebug);
    // What was kept shows at once; the rows it shows or hides follow with the next fill.
    m_scheduleFullReload();
}

void AudioSettingsPage::m_step(bool up)
{
    const auto settings = m_settings.lock();
    if (m_filling || !settings) return;
    up ? settings->increaseVolumeStep(false) : settings->decreaseVolumeStep(false);
    // Read after the step, so the text shows what the presenter kept. This path skips
    // m_afterGesture and schedules the reload itself.
    if (auto* c = m_control("volumeStepsValue")) m_show(*c, settings->volumeStepDb);
    m_scheduleFullReload();
}

void AudioSettingsPage::m_openOptions(Stage stage)
{
    const auto settings = m_settings.lock();
    if (!settings || !m_panel) return;
    // A gear that m_fillGears has not yet reached lacks the property, which reads as false and
    // therefore counts as locked.
    if (!m_stages[int(stage)].gear->property("unlocked").toBool()) {
        settings->showSettingsLockedWarning();
        return;
    }
    // The stage's number indexes both kStages and m_stages, so the enum and the table must keep
    // the same order.
    const auto& info = kStages[int(stage)];
    m_panel->showContent(m_stages[int(stage)].options, oneLineAudioText(info.panelKey), info.help,
                         Theme::largeFontEnabled(), m_root);
}

}  // namespace Corvelane::Ui::AudioSettingsPages
