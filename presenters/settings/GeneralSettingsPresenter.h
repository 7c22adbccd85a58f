// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model of the general settings page ("appearance" for remote clients): a mirror of
// every option the page shows, the lists it offers (interface languages, start-up views, the
// order of the sidebar's sections), the line about paired remote devices, the page document,
// and the setters that store an option, apply it and tell the side that did not make the
// change. One per application; state belongs to the main thread.

#include "controller/app/PresenterPorts.h"
#include "remote/settings/DiagnosticsRoutes.h"
#include "remote/settings/SettingsRoutes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Settings {

class GeneralSettingsPresenter final : public Controller::GeneralSettingsPresenter,
                                       public Remote::AppearanceSettings,
                                       public Remote::SettingsPresenter,
                                       public std::enable_shared_from_this<GeneralSettingsPresenter> {
public:
    // A sidebar section the page lists: kinds 2 to 6 of Data::SourceListKind.
    struct SourceEntry {
        int kind = 0;
        std::string label;
    };

    struct Links {
        std::shared_ptr<Data::LibraryPreferences> preferences;
        // The restart popup after a language change; none: no popup and no restart.
        std::weak_ptr<Controller::AppController> appController;
        // The paired devices (the remote server's table), and forgetting them with their
        // tokens and event connections; empty: none.
        std::function<std::map<std::string, std::string>()> pairedDevices;
        std::function<void()> forgetPairedDevices;
    };

    // Reads every option once. Main thread.
    static std::shared_ptr<GeneralSettingsPresenter> create(Links links);

    // ---- Mirror of the options (main thread) ----
    void refresh() override;
    bool darkMode = false;
    bool largeFont = false;
    std::vector<std::string> languageNames;
    std::vector<std::string> languageCodes;  // parallel to languageNames; "" follows the system
    unsigned languageIndex = 0;
    bool trackListShowAlbumCovers = true;
    bool sourceListShowLocalExtended = true;
    std::vector<std::string> startupViewNames;
    int startupViewIndex = 0;
    std::vector<SourceEntry> sourceOrder;
    bool useAppleRemote = false;
    bool useMediaKeys = false;
    bool useMediaKeysForVolumeControl = false;
    // The paired devices are read from the secure store when first asked after a refresh,
    // not at the start: only the settings and the support report show them, and the store's
    // service may first have to be started on the session bus. Main thread.
    std::uint64_t pairedRemoteCount() const;
    const std::string& pairedRemotesText() const;
    bool pairingCodeRequired = false;
    bool screenSaverDisabled = false;
    // Remote clients hear of changes once the server exists; empty before.
    std::shared_ptr<Remote::RemoteControl> remoteControl;

    // ---- What the window side does with a change (main thread; no-ops until set) ----
    // The theme after the dark or large-font flag changed.
    std::function<void()> onReloadTheme = [] {};
    std::function<void(bool mediaKeys, bool forVolume)> onMediaKeys = [](bool, bool) {};
    // The infrared remote's receivers read or left alone.
    std::function<void(bool on)> onAppleRemote = [](bool) {};
    // The sidebar's local section and the sidebar's order.
    std::function<void()> onRebuildLocalSection = [] {};
    std::function<void(const std::vector<SourceEntry>& order)> onSourceOrder = [](const std::vector<SourceEntry>&) {};
    // The settings views of the window reload (a remote client made the change).
    std::function<void()> onSettingsViewUpdate = [] {};
    // The screen-sleep switch reached from a remote client goes through the audio settings,
    // which own it; false when there are none, and the request then changes nothing.
    std::function<bool(bool on)> onScreenSleepFromRemote = [](bool) { return false; };
    // Saves the state and starts the program again; after the language-change popup.
    std::function<void()> onRestart = [] {};

    // ---- Setters (main thread). fromRemote: a remote client made the change ----
    void setDarkMode(bool on, bool fromRemote);
    void setLargeFont(bool on, bool fromRemote);
    // An index outside the language list changes nothing.
    void setLanguage(unsigned index);
    void setTrackListShowAlbumCovers(bool on, bool fromRemote);
    void setSourceListShowLocalExtended(bool on, bool fromRemote);
    // 0 to 5; anything larger changes nothing.
    void setStartupView(unsigned index, bool fromRemote);
    void setSourceListOrder(const std::vector<SourceEntry>& order);
    void resetAllWarnings();
    void setUseMediaKeys(bool on);
    void setUseMediaKeysForVolume(bool on, bool fromRemote);
    void setUseAppleRemote(bool on, bool fromRemote);
    void removeAllPairedRemotes();
    void setPairingCodeRequired(bool on, bool fromRemote);
    void setScreenSaverDisabled(bool on, bool fromRemote);
    // The window's reload on a later turn of the main queue (fromRemote), or the remote
    // page's reload event.
    void notifyChanged(bool fromRemote);

    // ---- The page ----
    // Built on the main queue from the members (waits there when called elsewhere). Any
    // thread but a database task.
    std::string pageJson() override;
    std::string buildAppearancePageJson() const;  // main thread

    // ---- Remote routes ----
    std::vector<Data::SourceListKind> sourceListKinds() override;
    void setSourceListOrder(const std::vector<Remote::SourceListSectionEntry>& sections) override;
    Remote::SettingValue settingValue(Remote::SettingId id) override;
    void applySetting(const Remote::SettingChange& change) override;
    void runAction(Remote::SettingsActionId action) override;

private:
    explicit GeneralSettingsPresenter(Links links);
    void m_bothSides();
    void m_sendRemoteReload() const;
    void m_sendSourceListReload() const;
    void m_storeFlag(const char* key, bool on) const;
    void m_showLanguageRestartPopup();
    void m_readPairedRemotes() const;

    Links m_links;
    // What m_readPairedRemotes read; nothing until it runs after the last refresh.
    mutable std::optional<std::uint64_t> m_pairedRemoteCount;
    mutable std::string m_pairedRemotesText;
};

}  // namespace Corvelane::Settings
