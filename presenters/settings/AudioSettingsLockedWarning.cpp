// SPDX-License-Identifier: GPL-3.0-or-later
// The warning that the audio settings cannot change while the device plays, and the reload
// of the preferred device after a device change.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"

namespace Corvelane::Settings {

namespace {
constexpr const char* kSettingsLockedOptOut = "WarningIgnoreAudioSettingsLocked";
}

void AudioSettingsPresenter::showSettingsLockedWarning()
{
    if (!settingsLocked || !m_links.showPopup) return;
    const auto preferences = m_links.preferences ? m_links.preferences() : nullptr;
    const std::string stored = preferences ? preferences->getValue(kSettingsLockedOptOut) : "0";
    if (stored.empty()) return;
    // A leading number other than 0 is the opt-out; 0 or a text that is no number asks again.
    if (const auto number = Util::leadingInteger(stored); number && *number != 0) return;
    m_links.showPopup(Util::localizedString("WarningPopupAudioSettingLockedTitle"),
                      Util::localizedString("WarningPopupAudioSettingLockedText"),
                      {Util::localizedString("WarningPopupAudioSettingsLockedUnlockButton"),
                       Util::localizedString("CancelButton")},
                      true, [weak = weak_from_this()](int button, bool doNotShowAgain) {
                          if (const auto presenter = weak.lock())
                              presenter->onSettingsLockedWarningAnswer(button, doNotShowAgain);
                      });
}

void AudioSettingsPresenter::onSettingsLockedWarningAnswer(int button, bool doNotShowAgain)
{
    const auto preferences = m_links.preferences ? m_links.preferences() : nullptr;
    if (doNotShowAgain && preferences) preferences->setValue(kSettingsLockedOptOut, "1");
    if (button == 0 && m_links.stopPlayback) m_links.stopPlayback();
}

void AudioSettingsPresenter::selectPreferredDevice()
{
    deviceKind = Prefs::preferredAudioDeviceType();
    deviceUid = Util::UserDefaults::getString("PreferredAudioDeviceUID");
    deviceModelUid = Util::UserDefaults::getString("PreferredAudioDeviceModelUID");
    dacName = Util::UserDefaults::getString("PreferredAudioDeviceName");
    lookUpCertifiedModels();
}

}  // namespace Corvelane::Settings
