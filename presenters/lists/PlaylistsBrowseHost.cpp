// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists browse page's links to the application: the library, the iTunes/Music
// library, the streaming registry, navigation, the confirmations and the refresh that follows
// a deletion at a service.

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "foundation/log/Log.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/PlaylistsBrowseListModel.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "remote/core/RemoteControl.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

namespace Corvelane::Controller {

// Gathers the shared objects and callbacks through which the playlists browse page reaches the
// rest of the application. A null controller gives a host with nothing filled in. Otherwise the
// library objects are copied in once, while the sidebar, the playlists panel, navigation and the
// remote control are looked up again at each call, so a callback works with what the controller
// holds at that moment. The callbacks capture the bare controller pointer and depend on it staying
// alive.
PlaylistsBrowseHost playlistsBrowseHost(AppController* app)
{
    PlaylistsBrowseHost host;
    if (!app) return host;
    host.database = app->libraryDatabase;
    host.preferences = app->preferences;
    // A missing services object and one without a reader both lead to the fallback reader.
    host.iTunes = app->services && app->services->iTunesLibrary ? app->services->iTunesLibrary
                                                                : Platform::unavailableITunesLibrary();
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app->services) registry = app->services->streamingRegistry;
    // Holding the registry weakly keeps this host, and the models that own a copy of it, from
    // prolonging its life. Without a registry at this moment both callbacks stay empty, and one
    // made later is not picked up by this host. If the registry goes away afterwards, the lock
    // fails and the callbacks answer null and false.
    if (!registry.expired()) {
        host.client = [registry](Streaming::Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            const auto alive = registry.lock();
            return alive ? alive->client(service) : nullptr;
        };
        host.hasCredentials = [registry](Streaming::Service service) {
            const auto alive = registry.lock();
            return alive && alive->hasCredentials(service);
        };
    }
    // A tile shows as a favourite while My Music holds a shortcut to its playlist.
    host.hasShortcut = [app](const PlaylistRef& playlist) {
        const auto sidebar = app->services ? app->services->sourceList : nullptr;
        return sidebar && findPlaylistShortcut(sidebar->entries, playlist);
    };
    // The controller outlives every page and its models.
    host.navigate = [app](const Data::NavItem& item) {
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
    host.ask = [app](const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                     std::function<void(int)> answer) { app->showPopup(title, text, buttons, std::move(answer)); };
    host.askWithCheckBox = [app](const std::string& title, const std::string& text,
                                 const std::vector<std::string>& buttons, std::function<void(int, bool)> answer) {
        app->showPopupWithValue(title, text, buttons, true, std::move(answer));
    };
    host.deleteLocalPlaylist = [app](std::int64_t playlistId) {
        const auto panel = app->services ? app->services->playlistsPanel : nullptr;
        // A missing panel and a panel that answers false end the same way: a warning, and no other
        // attempt to delete the row.
        if (!panel || !panel->deleteLocalPlaylist(playlistId))
            logMessage("Playlist " + std::to_string(playlistId) + " kept: no playlists panel records its deletion",
                       Util::LogWarning);
    };
    host.servicePlaylistsChanged = [app](Streaming::Service service) {
        app->onStreamingPlaylistsRefreshed(service);
        if (app->navigation) {
            const auto& shown = app->navigation->presenter();
            if (shown && shown->pageKind() == Data::NavViewType::playlistsBrowse)
                for (const auto& list : shown->sectionLists())
                    if (list) list->reload(false);
        }
        // Remote views are addressed by content kind, so their grids reload even when the window
        // shows another page.
        if (app->remoteControl) app->remoteControl->reloadViewsOfKind(PlaylistsBrowseListModel::kContentKind);
    };
    return host;
}

}  // namespace Corvelane::Controller
