// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting the selected tiles of the playlists browse page: a library playlist or folder
// after a warning that can be switched off, a service playlist of the user's own deleted at
// its service, a followed one unsubscribed, each after its confirmation; the service's
// playlists are then fetched anew and everything that shows them follows.

#include "presenters/lists/PlaylistsBrowseListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

constexpr const char* kIgnoreLocalPlaylistWarningKey = "WarningIgnoreDeleteLocalPlaylist";
// The room the confirmation's text has, the playlist's title included.
constexpr std::size_t kPlaylistConfirmationBytes = 299;

std::string playlistConfirmationText(const char* key, const std::string& title)
{
    return Util::utf8Prefix(Util::fillPlaceholders(Util::localizedString(key), {title}), kPlaylistConfirmationBytes);
}

// After the service call: the service's playlists are fetched anew, and only a refresh that
// succeeded is shown (a failed one leaves the cache empty, and showing it would take every
// playlist of the service off the panel and the sidebar). The client answers on its own
// thread; the model is only looked at there, never kept.
void refreshBrowsedServicePlaylists(std::weak_ptr<ListModel> weak, PlaylistsBrowseHost::ClientLookup clients,
                                    std::function<void(Streaming::Service)> changed, Streaming::Service service,
                                    bool callSucceeded)
{
    if (!callSucceeded || weak.expired() || !clients) return;
    const auto client = clients(service);
    if (!client) return;
    client->getUserPlaylistsCached([weak, changed, service](bool refreshed) {
        Util::postTask(Util::TaskQueue::main, [weak, changed, service, refreshed] {
            if (weak.expired()) return;
            if (!refreshed) {
                logMessage("The service's playlists could not be fetched again after a deletion; the lists keep "
                           "what they showed",
                           Util::LogWarning);
                return;
            }
            if (changed) changed(service);
        });
    });
}

}  // namespace

void PlaylistsBrowseListModel::deleteSelection(bool)
{
    std::vector<std::size_t> selected = selectedIndexes();
    std::sort(selected.begin(), selected.end());
    for (std::size_t index : selected) {
        if (index >= items.size()) continue;
        const VignetteItem tile = items[index];
        if (tile.objectSource == Data::ObjectSource::library) {
            // An iTunes/Music tile's id is a persistent id there, never a playlist of ours.
            if (tile.isItunes) continue;
            m_askLocal(tile.albumId, tile.title);
        } else if (tile.objectSource == Data::ObjectSource::streamingTemp) {
            if (!m_askStreaming(tile)) return;
        }
    }
}

void PlaylistsBrowseListModel::m_askLocal(std::int64_t playlistId, const std::string& title)
{
    if (m_host.preferences && m_host.preferences->getWarningIgnoreDeleteLocalPlaylist()) {
        if (m_host.deleteLocalPlaylist) m_host.deleteLocalPlaylist(playlistId);
        return;
    }
    if (!m_host.askWithCheckBox) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_host.askWithCheckBox(Util::localizedString("LocalPlaylistDeleteConfirmTitle"),
                           playlistConfirmationText("PlaylistDeleteConfirmText", title),
                           {Util::localizedString("CancelButton"), Util::localizedString("PlaylistDeleteConfirmButton")},
                           [weak, playlistId](int button, bool checked) {
                               const auto model = std::static_pointer_cast<PlaylistsBrowseListModel>(weak.lock());
                               if (!model) return;
                               // The box counts whichever button was pressed.
                               if (checked && model->m_host.preferences)
                                   model->m_host.preferences->setValue(kIgnoreLocalPlaylistWarningKey, "1");
                               if (button == 1 && model->m_host.deleteLocalPlaylist)
                                   model->m_host.deleteLocalPlaylist(playlistId);
                           });
}

bool PlaylistsBrowseListModel::m_askStreaming(const VignetteItem& tile)
{
    if (!tile.service) return false;
    const auto client = m_host.client ? m_host.client(*tile.service) : nullptr;
    if (!client) return false;
    const std::vector<Data::Playlist> cached = client->cachedUserPlaylistsCopy();
    const auto found = std::find_if(cached.begin(), cached.end(),
                                    [&](const Data::Playlist& record) { return record.streamingId == tile.streamingId; });
    if (found == cached.end() || !found->service || found->streamingId.empty()) return false;
    const Streaming::Service service = *found->service;
    const std::string streamingId = found->streamingId;
    const bool own = found->type == Data::PlaylistType::streamingNormal;
    if (!m_host.ask) return true;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_host.ask(Util::localizedString(own ? "StrmPlaylistDeleteConfirmTitle" : "StrmPlaylistUnsubsConfirmTitle"),
               playlistConfirmationText(own ? "PlaylistDeleteConfirmText" : "StrmPlaylistUnsubsConfirmText", found->title),
               {Util::localizedString("CancelButton"),
                Util::localizedString(own ? "PlaylistDeleteConfirmButton" : "StrmPlaylistUnsubsConfirmButton")},
               [weak, service, streamingId, own](int button) {
                   const auto model = std::static_pointer_cast<PlaylistsBrowseListModel>(weak.lock());
                   if (!model || button != 1 || !model->m_host.client) return;
                   const auto answering = model->m_host.client(service);
                   if (!answering) return;
                   auto done = [weak, clients = model->m_host.client, changed = model->m_host.servicePlaylistsChanged,
                                service](bool ok) { refreshBrowsedServicePlaylists(weak, clients, changed, service, ok); };
                   if (own) answering->deletePlaylist(streamingId, std::move(done));
                   else answering->unsubscribePlaylist(streamingId, std::move(done));
               });
    return true;
}

}  // namespace Corvelane::Controller
