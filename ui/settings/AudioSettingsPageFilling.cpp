// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings page filled from its presenters: the computer, the device, the stages'
// gears and the controls with their values and menus.
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/AudioSettingsPageParts.h"

namespace Corvelane::Ui::AudioSettingsPages {

// ---- Filling ----
void AudioSettingsPage::m_fillComputer(const AudioSettingsPresenter& settings)
{
    m_os->setText(audioQs(Util::osVersionText()));
    m_ram->setText(audioQs(settings.ramUsageText()));
}

// Reads m_locked as it stands and never works it out, as does m_fillGears: the flag has to be
// current before either runs.
void AudioSettingsPage::m_fillDevice(const AudioSettingsPresenter& settings)
{
    m_deviceButton->setText(audioQs(settings.dacName));
    // One plain string for a screen reader, while the two labels further down get the same rates
    // as formatted runs. The DSD part brings its own comma, so a device without DSD rates leaves
    // no loose separator.
    std::string rates = Settings::audioPcmRateSummary(settings.supportedPcmRates, settings.currentDeviceMaxSampleRate());
    if (!settings.supportedDsdRates.empty()) rates += ", " + Settings::audioDsdRateSummary(settings.supportedDsdRates);
    // Set when it changed alone: each change is told a listening reader.
    if (const QString described = audioQs(rates); m_deviceButton->accessibleDescription() != described)
        m_deviceButton->setAccessibleDescription(described);
    m_deviceButton->setEnabled(!m_locked);
    m_link->setText(audioQs(Settings::audioTransportName(settings.deviceKind, settings.transportType)));
    m_certified->setVisible(settings.manufacturerCertified);
    m_certifiedTick->setVisible(settings.manufacturerCertified);
    m_pcmRates->setText(rateRunsHtml(
        Settings::audioPcmRateRuns(settings.supportedPcmRates, settings.currentDeviceMaxSampleRate())));
    m_dsdRates->setText(rateRunsHtml(Settings::audioDsdRateRuns(settings.supportedDsdRates)));
    m_channels->setText(audioQs(settings.channelsText));
    // Looked up through audioText, which takes a key; the neighbouring lines hand finished text to
    // audioQs.
    m_mqa->setText(audioText(settings.mqaRoleText));
    const QString lockText = audioQs(Util::localizedString(
        m_locked ? "Tooltip_Player_Volume_Locker_On" : "Tooltip_Player_Volume_Locker_Off", true));
    // The closed lock while the output plays; the open one, greyed, otherwise.
    m_lockButton->setChecked(m_locked);
    // Written straight into the button's drawing values, hence the update() below that asks for
    // the repaint.
    m_lockButton->values.isPlaying = m_locked;
    m_lockButton->setEnabled(m_locked);
    m_lockButton->setToolTip(lockText);
    m_lockButton->setAccessibleName(lockText);
    m_lockButton->update();
    m_lockLabel->setText(lockText);
    setTextColour(m_lockLabel, m_locked ? Theme::Colour::text : Theme::Colour::tertiaryText);
    // The reverse of the device button: that one is usable only while unlocked, the analyser only
    // while locked.
    m_analyser->setEnabled(m_locked);
}

// A locked gear stays clickable: its click says why nothing opens.
void AudioSettingsPage::m_fillGears(const AudioSettingsPresenter& settings)
{
    const QString tip = audioQs(Util::localizedString(
        m_locked ? "Tooltip_AudioSettings_Gearicon_playing" : "Tooltip_AudioSettings_Gearicon", true));
    for (int n = 0; n < kStageCount; ++n) {
        // The DAC volume stage needs a device with a volume of its own as well. Without one its
        // gear shows the lock even when nothing plays, and the other seven open.
        const bool unlocked = !m_locked && (Stage(n) != Stage::dacVolume || settings.dacHasVolume);
        auto* gear = m_stages[n].gear;
        // m_openOptions reads this property back under the same name to choose between the panel
        // and the warning, so the icon and the click always agree.
        gear->setProperty("unlocked", unlocked);
        gear->setIcon(artworkIcon(unlocked ? "drawSettingsButton" : "drawSettingsLock"));
        gear->setToolTip(tip);
    }
}

// Takes one state per table row, looked up by Control::index without a bounds check: a shorter
// vector would be read past its end.
void AudioSettingsPage::m_fillControls(const AudioSettingsPresenter& settings, const std::vector<Settings::AudioRowState>& states)
{
    for (auto& c : m_controls) {
        const auto& state = states[c.index];
        // Before m_show, which checks the value against the number of items: the other way round,
        // a choice from a list that has just grown would be turned into no choice.
        m_fillMenuItems(c, settings);
        m_show(c, Settings::audioSettingsRowValue(settings, c.row->control));
        c.widget->setVisible(state.visible);
        c.widget->setEnabled(state.enabled);
        if (c.title) {
            c.title->setVisible(state.visible);
            setTextColour(c.title, state.enabled ? Theme::Colour::secondaryText : Theme::Colour::tertiaryText);
        }
        if (c.field) {
            c.field->setVisible(state.visible);
            c.field->setEnabled(state.enabled);
        }
        if (c.valueText && c.row->kind != AudioRowKind::stepper) c.valueText->setVisible(state.visible);
    }
    m_bufferTime->setText(audioQs(settings.bufferDurationText()));
    // A panel whose rows came and went takes its new size where it is.
    if (m_panel && m_panel->isVisible()) m_panel->adjustSize();
}

// The menus whose items are the settings' own: rebuilt, with their items' enabling.
void AudioSettingsPage::m_fillMenuItems(Control& c, const AudioSettingsPresenter& settings)
{
    if (!c.items) return;
    const auto control = c.row->control;
    std::vector<QString> texts;
    std::vector<bool> enabled;
    if (control.starts_with("audioUnitsItem")) {
        // "No effect" takes index 0, so the effects start at 1: two effects make three items.
        texts.push_back(audioText("SettingsAudioVSTNoEffect"));
        for (const auto& [text, position] : settings.effectList) texts.push_back(audioQs(text));
    } else if (control.starts_with("upsamplingCustom")) {
        for (const auto rate : settings.upsamplingTargetRates) texts.push_back(audioQs(Settings::audioTargetRateText(rate)));
    } else if (control == "capabilityDsdBoostButton") {
        // Seven items whose index is the gain itself: index 3 reads "3 dB".
        for (int gain = 0; gain <= 6; ++gain) texts.push_back(QString::number(gain) + QStringLiteral(" dB"));
    } else if (control == "upsamplingDsdTargetButton") {
        // Here and for the upsampling type texts stays empty: the items remain as they are and
        // only their enabling changes.
        enabled = Settings::audioDsdTargetItemsEnabled(settings.supportedDsdRates);
    } else if (control == "upsamplingTypeButton") {
        enabled = Settings::audioUpsamplingTypeItemsEnabled(!settings.supportedDsdRates.empty());
    } else if (control == "capabilityMqaButton" && !settings.mqaOverrideText.empty() && c.title) {
        c.title->setText(audioQs(settings.mqaOverrideText));
    }
    // Empty texts normally mean a menu with fixed items, which must not be cleared. The custom
    // upsampling menus pass even so, because an empty rate list has to remove the old items.
    if (!texts.empty() || control.starts_with("audioUnitsItem") || control.starts_with("upsamplingCustom")) {
        // A different count settles it without comparing texts. An unchanged list is left alone,
        // since clearing the model would drop the items and the selection with them.
        bool same = int(texts.size()) == c.items->rowCount();
        for (int n = 0; same && n < c.items->rowCount(); ++n) same = c.items->item(n)->text() == texts[std::size_t(n)];
        if (!same) {
            c.items->clear();
            for (const auto& text : texts) c.items->appendRow(new QStandardItem(text));
        }
    }
    // Stops at the shorter of the two lists; with no enabling list it does nothing.
    for (int n = 0; n < c.items->rowCount() && n < int(enabled.size()); ++n)
        c.items->item(n)->setEnabled(enabled[std::size_t(n)]);
}

// Puts a value into a control without a signal leaving it.
void AudioSettingsPage::m_show(Control& c, double value)
{
    // Covers c.widget alone and lasts until the function returns; the text field beside a slider
    // gets its own blocker in m_showFigure.
    const QSignalBlocker quiet(c.widget);
    switch (c.row->kind) {
    case AudioRowKind::toggle: {
        auto* box = static_cast<QAbstractButton*>(c.widget);
        box->setChecked(value != 0);
        const auto text = value != 0 ? c.row->accessibilityOn : c.row->accessibilityOff;
        // Without a text for this state the name falls back to the title, then to the object name.
        box->setAccessibleName(text.empty() ? (c.title ? c.title->text() : box->objectName())
                                            : audioQs(std::string(text)));
        break;
    }
    case AudioRowKind::menu: {
        auto* popup = static_cast<QComboBox*>(c.widget);
        const int index = int(value);
        // An index outside the menu selects nothing: with 7 items, 6 is kept and 7 becomes -1.
        popup->setCurrentIndex(index >= 0 && index < popup->count() ? index : -1);
        if (c.title) popup->setAccessibleName(c.title->text());
        break;
    }
    case AudioRowKind::slider:
    case AudioRowKind::sliderWithField: {
        auto* slider = static_cast<QSlider*>(c.widget);
        const int scale = sliderScale(*c.row);
        // The maximum goes first because QSlider cuts a value to its range: a large buffer set
        // under an older, lower maximum would be shortened.
        if (c.row->control == "audioBufferSlider")
            if (const auto settings = m_settings.lock())
                slider->setMaximum(int(Settings::audioBufferSliderMaximum(settings->physicalMemoryMebibytes())));
        // Rounded, not truncated: with a scale of 100, 0.29 comes out just under 29 and would
        // otherwise land on 28.
        slider->setValue(int(std::lround(value * scale)));
        if (c.title) slider->setAccessibleName(c.title->text());
        // Gets the unscaled value. The index leads back to this same control only while each
        // Control::index equals its place in m_controls.
        m_showFigure(c.index, value);
        break;
    }
    case AudioRowKind::stepper:
        c.valueText->setText(audioQs(pointFixed(value, "%.1f") + "dB"));
        break;
    case AudioRowKind::button:
        break;
    }
}

// A slider's figure beside it: the field's text, or the buffer's size.
void AudioSettingsPage::m_showFigure(std::size_t n, double value)
{
    auto& c = m_controls[n];
    if (c.field) {
        const QSignalBlocker quiet(c.field);
        // This one field shows a whole number, the others one decimal: 2.64 reads "3" here and
        // "2.6" elsewhere.
        const bool whole = c.row->control == "upsamplingSoxFLenSlider";
        c.field->setText(audioQs(whole ? std::to_string(std::lround(value)) : pointFixed(value, "%.1f")));
        c.field->setModified(false);
    } else if (c.valueText) {
        // The buffer's value must not be negative, as it is converted to an unsigned size. Other
        // sliders read as a percentage: 62.4 gives "62%".
        c.valueText->setText(c.row->control == "audioBufferSlider"
                                 ? audioQs(Settings::audioBufferSizeText(std::uint64_t(std::llround(value))))
                                 : QString::number(std::lround(value)) + QStringLiteral("%"));
    }
}

}  // namespace Corvelane::Ui::AudioSettingsPages
