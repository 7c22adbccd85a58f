// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the controller asks of the settings presenters, the two audio popovers, the playlists
// panel and the onboarding pages. The window layer implements them; while a window is not
// built its member stays empty and every caller skips it. All main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Data {
class LocalLibraryMediaSync;
struct DbChangeSet;
}

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Controller {

class AppController;
struct PlaylistRef;

// (tracks processed, tracks in the run, message) of the fingerprinting run.
using FingerprintProgressListener =
    std::function<void(std::uint64_t processed, std::uint64_t total, const std::string& message)>;

// A settings presenter with one change callback, which its owner may replace at any time.
class SettingsChangeSource {
public:
    virtual ~SettingsChangeSource() = default;
    virtual void setChangeCallback(std::function<void()> callback) = 0;
};

class AudioSettingsPresenter {
public:
    virtual ~AudioSettingsPresenter() = default;
    // The output device is in use: the audio settings cannot change until it is released.
    virtual void setLockedWhilePlaying(bool locked) = 0;
    virtual void refreshFromAudioSystem() = 0;
    // A device was opened: the preferred device is read again and the selected device's
    // certified models looked up.
    virtual void selectPreferredDevice() {}
};

class LocalLibrarySettingsPresenter : public SettingsChangeSource {
public:
    // What the settings page shows of the fingerprinting run.
    virtual FingerprintProgressListener fingerprintingListener() = 0;
};

// The general settings page (appearance, sidebar, keys, remote control).
class GeneralSettingsPresenter {
public:
    virtual ~GeneralSettingsPresenter() = default;
    // Reads every option again; after a change made elsewhere (a device paired).
    virtual void refresh() = 0;
};

// The streaming settings; the change callback is the onboarding's.
class StreamingSettingsPresenter : public SettingsChangeSource {
public:
    // Rebuilds the services' states from the registry and tells the views.
    virtual void update() = 0;
};

// A settings window whose controls are disabled, with a warning, while audio plays.
class PlaybackLockedWindow {
public:
    virtual ~PlaybackLockedWindow() = default;
    virtual bool isWindowOpen() const = 0;
    // `warning` is empty when nothing plays.
    virtual void showPlaybackLock(bool playing, const std::string& warning) = 0;
};

// The output-device popover of the transport bar and of the settings page.
class AudioDeviceSelectionModel : public PlaybackLockedWindow {
public:
    // Creates the popover's window with this model as its controller.
    virtual void loadWindow() = 0;
    virtual void refreshDeviceList() = 0;
    // The menu differs when opened from the settings page.
    virtual void buildDeviceMenu() = 0;
    virtual bool fromSettingsPage() const = 0;
    virtual void setFromSettingsPage(bool fromSettingsPage) = 0;
    // Opens the popover anchored at the transport bar's device button.
    virtual void beginForButton() = 0;
};

// The volume settings window of the transport bar's volume button.
class AudioVolumeSettingsPresenter : public PlaybackLockedWindow {
public:
    // Shows the settings again: levelling, step, maximum level, software volume, the lock.
    virtual void reloadView() {}
};

class PlaylistsPanelPresenter {
public:
    // Item kinds the panel creates.
    static constexpr int kPlainPlaylist = 0;
    static constexpr int kSmartPlaylist = 1;

    virtual ~PlaylistsPanelPresenter() = default;
    // Shows the panel docked (or floating) as `state` says.
    virtual void setDockedState(std::int64_t state) = 0;
    // A new item of `kind`; an empty name lets the panel choose its default name.
    // `immediate`: created now rather than after the panel's editing starts.
    virtual void createPlaylist(int kind, const std::string& name, bool immediate) = 0;
    virtual void buildPlaylistsTree() = 0;
    // Deletes a library playlist or folder with its subtree as one undoable step named
    // "PlaylistsUndoDeletePlaylist"; an id without a row deletes nothing. False: this panel
    // cannot record the undo, and nothing was deleted.
    virtual bool deleteLocalPlaylist(std::int64_t playlistId)
    {
        (void)playlistId;
        return false;
    }
    // Drops of dragged tracks (the text of a JSON array of track objects) on a playlist:
    // whether it takes any of them, and adding them, asking first where adding asks. The
    // base takes none.
    virtual bool validateTracksDrop(const PlaylistRef& playlist, const std::string& tracksJson)
    {
        (void)playlist;
        (void)tracksJson;
        return false;
    }
    virtual void acceptTracksDrop(const PlaylistRef& playlist, const std::string& tracksJson)
    {
        (void)playlist;
        (void)tracksJson;
    }
    // Starts a new plain playlist at the top level holding the dropped tracks; nothing is
    // written before its title is confirmed.
    virtual void createPlaylistWithTracks(const std::string& tracksJson) { (void)tracksJson; }
};

// The onboarding window's pages, driven by the onboarding presenter.
class OnboardingView {
public:
    virtual ~OnboardingView() = default;
    virtual void updateFolderButtons() = 0;
    virtual void buildStreamingItems() = 0;
    // Removes the pages, closes the onboarding window and detaches every page controller
    // from the presenter.
    virtual void close() = 0;
};

// The filters editor's presenter as the start-up, navigation and the quit see it.
class FiltersEditorPort {
public:
    virtual ~FiltersEditorPort() = default;
    // The panel is shown, floating or docked.
    virtual bool panelVisible() const = 0;
    // Re-reads what the shown page gives the editor (after every navigation).
    virtual void reload() = 0;
    // The library's change listener.
    virtual void onLibraryChanged(const Data::DbChangeSet& changes) = 0;
    // Keeps the panel's proportions and lets the panel go (when the application saves its
    // state).
    virtual void detachView() {}
};

// The sort editor popup's presenter as the start-up, navigation and the quit see it.
class SortEditorPort {
public:
    virtual ~SortEditorPort() = default;
    // The popup is open (restored at start-up, stored at quit).
    virtual bool panelVisible() const = 0;
    virtual void setPanelVisible(bool visible) = 0;
    // Re-reads the shown page's sort (after every navigation); nothing while closed.
    virtual void reloadFromPage() = 0;
};

// The window layer's factories for the popovers the controller opens itself.
using AudioDeviceSelectionFactory = std::function<std::shared_ptr<AudioDeviceSelectionModel>()>;

// Makes the local library settings over the watched folders' sync; the services' start calls
// it once, right after that sync exists.
using LocalLibrarySettingsFactory = std::function<std::shared_ptr<LocalLibrarySettingsPresenter>(
    AppController& controller, std::shared_ptr<Data::LocalLibraryMediaSync> folderSync)>;

// Makes the general settings once the library preferences exist; the services' start calls
// it once.
using GeneralSettingsFactory = std::function<std::shared_ptr<GeneralSettingsPresenter>(AppController& controller)>;
// Makes the playlists panel once the library, the registry and the sidebar exist; the
// services' start calls it once.
using PlaylistsPanelFactory = std::function<std::shared_ptr<PlaylistsPanelPresenter>(AppController& controller)>;
// Makes the filters editor; the services' start calls it once the library is open and
// registers its change listener.
using FiltersEditorFactory = std::function<std::shared_ptr<FiltersEditorPort>(AppController& controller)>;

// Makes the sort editor's presenter; the services' start calls it once the library is open.
using SortEditorFactory = std::function<std::shared_ptr<SortEditorPort>(AppController& controller)>;

// Makes the streaming settings over the registry; the services' start calls it once, right
// after the registry exists, and updates what it made.
using StreamingSettingsFactory = std::function<std::shared_ptr<StreamingSettingsPresenter>(
    AppController& controller, std::shared_ptr<Streaming::StreamingServiceRegistry> registry)>;

}  // namespace Corvelane::Controller
