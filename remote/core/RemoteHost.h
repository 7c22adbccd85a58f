// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the remote server needs of the rest of the application, given as functions so the
// server can be started and tested without the application controller. Every member may be
// empty: the server then does without it.

#include "foundation/records/ServiceRefusal.h"
#include "remote/navigation/RemoteNavigation.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/routes/RemotePlayer.h"
#include "remote/routes/UndoRoutes.h"
#include "remote/settings/NetworkInterfaces.h"
#include "remote/settings/RemoteAudioSystem.h"
#include "remote/settings/RemoteStreamingSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
class PictureSource;
class PlaylistItemClients;
}
namespace Corvelane::Platform {
class SecretStore;
}
namespace Corvelane::Streaming {
enum class Service : int;
}

namespace Corvelane::Remote {

class RemoteStreamingClient;
class RemoteRadioDirectory;
class LocalLibrarySettings;
class AppearanceSettings;
class MyAccountSettings;
class SettingsPresenter;
enum class SettingsPresenterKind : int;

struct RemoteHost {
    // The library's preferences, or null while the library is closed. Main thread.
    std::function<std::shared_ptr<Data::LibraryPreferences>()> preferences;
    // Where the paired-device table is kept, as one secret; null: the machine's credential
    // store.
    std::shared_ptr<Platform::SecretStore> secrets;
    // A client pressed a button of the popup it was shown; `option` is its "do not show
    // again" box. Main thread.
    std::function<void(int button, bool option)> answerPopup;
    // A client chose a proposed device model in the certified-device popup. Main thread.
    std::function<void(int modelIndex)> selectPopupModel;
    // Whether authenticated clients are connected and whether any wants position events;
    // the player then sends them its state. Main thread.
    std::function<void(bool anyClient, bool anyPositionSubscriber)> clientsChanged;
    // The load monitor is wanted by remote clients, or no longer; called on changes only.
    // A server thread.
    std::function<void(bool subscribed)> loadMonitorSubscribed;
    // Shows the pairing code on this computer only; `cancel` ends the pairing. Main thread.
    std::function<void(const std::string& title, const std::string& text, const std::string& code,
                       std::function<void()> cancel)>
        showPairingAlert;
    // Closes the pairing alert (paired, too many wrong codes, or expired). Main thread.
    std::function<void()> closePairingAlert;
    // Tells the owner something on this computer's screen, in words. Main thread.
    std::function<void(const std::string& text)> tellOwner;
    // A device asks for the display to wake. A server thread.
    std::function<void()> declareUserActivity;
    // The pages, list models and sidebar the navigation routes serve.
    RemoteNavigationHost navigation;
    // The open library, or null while none is open. Main thread.
    std::function<std::shared_ptr<Data::LibraryDatabase>()> libraryDatabase;
    // The play queue the remote edits; null without a player. Main thread.
    std::function<std::shared_ptr<RemotePlayQueue>()> playQueue;
    // Switches shuffle on; false when there is no player. Main thread.
    std::function<bool()> setShuffle;
    // Where web pictures are fetched from; null: none are. Main thread.
    std::function<std::shared_ptr<Data::PictureSource>()> pictureSource;

    // Tracks added to the play queue or to a playlist:
    // The streaming services and the radio and podcast directory that turn a named item into
    // a track record; null, or without a client for an item's service, such items resolve to
    // nothing. Main thread.
    std::function<std::shared_ptr<Data::PlaylistItemClients>()> itemClients;
    // An item added to the play queue that its service refused: the user is told, by the
    // item's title (or its id) and the reason, on the info line, the remote events and in the
    // log. Main thread.
    std::function<void(const std::string& name, Streaming::ServiceRefusal reason, const std::string& detail)>
        trackRefused;
    // Transport, undo and signal audit. The player the transport and signal-audit routes
    // drive, null without one; the application's undo history, null without one. Both any
    // thread: the objects say which thread each of their calls wants.
    std::function<std::shared_ptr<RemotePlayer>()> player;
    std::function<std::shared_ptr<RemoteUndoHistory>()> undoHistory;
    // Favourites and the playlist tree.
    // A streaming service's client, or null while the service has none. Any thread.
    std::function<std::shared_ptr<RemoteStreamingClient>(Streaming::Service)> streamingClient;
    // The body of the streaming-services event: one object with a member per service; empty
    // while no registry exists. Main thread.
    std::function<std::string()> streamingServicesStatus;
    // The radio and podcast directory's client, or null. Any thread.
    std::function<std::shared_ptr<RemoteRadioDirectory>()> radioDirectory;
    // Favourites of a kind (0 album, 1 track, 2 artist, 3 radio, 4 podcast) changed at a
    // service: the desktop reloads the page listing them when it is shown. Main thread.
    std::function<void(int favoriteKind, std::optional<Streaming::Service> service)> favoritesChangedOnDesktop;
    // The playing track's service (none for a library track) and streaming id; nothing
    // without a current track. Main thread.
    std::function<std::optional<std::pair<std::optional<Streaming::Service>, std::string>>()> currentTrackIdentity;
    // The transport bar's favourite button. Main thread.
    std::function<void(bool on)> setTrackFavoriteButton;
    // The service's branch of the playlists panel and the sidebar's playlist shortcuts are
    // rebuilt from its client's cached playlists. Main thread.
    std::function<void(const std::shared_ptr<RemoteStreamingClient>& client)> streamingPlaylistsChanged;
    // Source list route.
    // The page a client without a saved page of its own opens first; empty: the favourite
    // albums. Main thread.
    std::function<Data::NavItem()> rootLocation;

    // Audio devices and the audio settings pages.
    // The playback side's outputs and devices; null before the audio system exists. Main
    // thread.
    std::function<std::shared_ptr<RemoteAudioSystem>()> audioSystem;
    // The interfaces renderers are searched on; empty: the machine's own list. Any thread.
    std::function<std::vector<NetworkInterface>()> networkInterfaces;
    // The audio settings presenter's documents; null while there is none. Any thread.
    std::function<std::shared_ptr<RemoteAudioSettingsPages>()> audioSettingsPages;

    // Streaming settings and sign-in.
    // The streaming settings presenter; null while there is none. Any thread.
    std::function<std::shared_ptr<RemoteStreamingSettings>()> streamingSettings;

    // Local library, appearance, account, update and diagnostics settings routes.
    // The settings presenters, each null while it does not exist. Any thread.
    std::function<std::shared_ptr<LocalLibrarySettings>()> localLibrarySettings;
    std::function<std::shared_ptr<AppearanceSettings>()> appearanceSettings;
    std::function<std::shared_ptr<MyAccountSettings>()> myAccountSettings;

    // Settings parameters and actions: the settings presenter of that kind (audio, local
    // library, general, My Account), null while the application holds none. Main thread.
    std::function<std::shared_ptr<SettingsPresenter>(SettingsPresenterKind)> settingsPresenter;
};

}  // namespace Corvelane::Remote
