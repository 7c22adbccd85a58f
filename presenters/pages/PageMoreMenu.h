// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header "more" menu of the playlist and artist pages: play next, add to the play queue,
// and add to one of the playlists the playlists panel lists. An entry acts, when picked, on
// the list of the active section of the page shown at that moment. Main thread.

#include "controller/lists/MenuItem.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/StreamingService.h"
#include "library/playlists/PlaylistRef.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Playlists {
struct PlaylistTreeNode;
}

namespace Corvelane::Controller {

class ContentStackPresenter;
class ListModel;
class StackPage;

// What an entry does with the list it acts on.
using SectionOperation = std::function<void(ListModel&)>;
// Makes an entry's action from what it does; each action owns its own operation.
using SectionActionMaker = std::function<std::function<void()>(SectionOperation)>;

// Whether two panel rows name one playlist: the same library playlist, or the same playlist
// of the same service. A library row never matches a service row.
bool samePlaylistIdentity(const PlaylistRef& a, const PlaylistRef& b);

// The list of the active section (the page's `playAllItem`) of the page `shown` presents, when
// that is a page of `kind` with such a section; null otherwise.
std::shared_ptr<ListModel> activeSectionList(const ContentStackPresenter* shown, Data::NavViewType kind);

// An action that, while `page` lives, applies `operation` to the active section's list of the
// page the application then shows, when that page is of `kind`; otherwise it does nothing.
std::function<void()> activeSectionAction(std::weak_ptr<StackPage> page, Data::NavViewType kind,
                                          SectionOperation operation);

// The library playlists below `node`, or below the panel's library group without one (none
// when the panel has no such group): plain playlists, and folders as submenus when they hold
// one; `selection` (the panel's) is left out, smart playlists and other rows too.
std::vector<MenuItem> addToPlaylistSubmenu(const std::vector<Playlists::PlaylistTreeNode>& roots,
                                           const std::optional<PlaylistRef>& selection,
                                           const Playlists::PlaylistTreeNode* node, const SectionActionMaker& makeAction);

// The whole menu: "MoreMenuPlayNext", "MoreMenuAddToPlayQueue", then "MoreMenuAddToPlaylist"
// when it has targets: the library playlists, then, with `service`, an entry named after the
// service holding the user's playlists of it (when it lists one besides the selection).
// Without a panel (`roots` null) only the two play entries.
std::vector<MenuItem> pageMoreMenu(const std::vector<Playlists::PlaylistTreeNode>* roots,
                                   const std::optional<PlaylistRef>& selection,
                                   std::optional<Streaming::Service> service, const SectionActionMaker& makeAction);

// pageMoreMenu over the application's playlists panel, each entry acting on the active section
// of a page of `kind`.
std::vector<MenuItem> stackPageMoreMenu(StackPage& page, Data::NavViewType kind,
                                        std::optional<Streaming::Service> service);

// The entries the playlists panel's row of `playlist` offers to rename and delete it, acting as
// the panel's do (the same undo, the same question before a deletion); renaming edits the
// title in the page's header while `page` is shown. None when the panel lists no such row.
std::vector<MenuItem> playlistRowMenu(StackPage& page, const PlaylistRef& playlist);

// Hands `items` to the application's page presenter when it shows `page`, which redraws its
// menu; nothing otherwise.
void showStackPageMoreMenu(const StackPage& page, const std::vector<MenuItem>& items);

}  // namespace Corvelane::Controller
