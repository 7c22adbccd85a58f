// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/PageMoreMenu.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/lists/ListModel.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/StackPage.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/PlaylistsViewLogic.h"

#include <string>
#include <utility>

namespace Corvelane::Controller {

using Data::PlaylistType;
using Playlists::PlaylistTreeNode;

// Builds a page's more menu and the menu of a playlist row, and hands finished entries to the
// presenter on screen. For a page, the playlist tree and selection come from the playlists panel,
// pageMoreMenu lays out the entries, and activeSectionAction wraps each operation so that it finds
// its list only when picked. Row entries likewise search the tree again when they run. Actions
// hold the page and the panel weakly, so an entry that outlives them does nothing. Both menus rely
// on one identity test, which leaves the selected playlist out of the targets and finds a row in
// the tree.
bool samePlaylistIdentity(const PlaylistRef& a, const PlaylistRef& b)
{
    // The source is compared first because the deciding fields depend on it: a streaming playlist
    // is known by service and streaming id, the others by local id. Local playlist 7 and iTunes
    // playlist 7 therefore differ.
    if (a.isStreaming != b.isStreaming || a.isItunes != b.isItunes) return false;
    if (a.isStreaming) return a.service == b.service && a.streamingId == b.streamingId;
    return a.localId == b.localId;
}

std::shared_ptr<ListModel> activeSectionList(const ContentStackPresenter* shown, Data::NavViewType kind)
{
    // The cast gives null both for no presenter and for one of another class, so the next test
    // covers both.
    const auto* presenter = dynamic_cast<const MainStackPresenter*>(shown);
    if (!presenter || presenter->pageKind() != kind) return nullptr;
    const auto& page = presenter->page();
    if (!page || !page->playAllItem) return nullptr;
    const auto& lists = presenter->sections();
    // playAllItem is an index into the section lists and may lie past them: index 2 with two lists
    // gives null. A section without a list model holds null too, so callers must test the result.
    if (*page->playAllItem >= lists.size()) return nullptr;
    return lists[static_cast<std::size_t>(*page->playAllItem)];
}

std::function<void()> activeSectionAction(std::weak_ptr<StackPage> page, Data::NavViewType kind,
                                          SectionOperation operation)
{
    return [page = std::move(page), kind, operation = std::move(operation)] {
        // The page only guards the action: the list is the one shown when the entry is picked.
        const auto alive = page.lock();
        if (!alive || !alive->appController || !alive->appController->navigation) return;
        // The kind is fixed when the entry is made, so the operation is skipped when a page of
        // another kind is showing by then.
        if (const auto list = activeSectionList(alive->appController->navigation->presenter().get(), kind))
            operation(*list);
    };
}

std::vector<MenuItem> addToPlaylistSubmenu(const std::vector<PlaylistTreeNode>& roots,
                                           const std::optional<PlaylistRef>& selection, const PlaylistTreeNode* node,
                                           const SectionActionMaker& makeAction)
{
    // A null node marks the outermost call, which starts at the first source group that is neither
    // streaming nor iTunes. Without such a group there is nothing to offer.
    if (!node) {
        for (const auto& root : roots)
            if (root.type == PlaylistType::sourceGroup && !root.ref.isStreaming && !root.ref.isItunes) {
                node = &root;
                break;
            }
        if (!node) return {};
    }
    std::vector<MenuItem> items;
    for (const auto& child : node->children) {
        // This test comes before the folder test, so a child matching the selection is left out
        // together with everything below it.
        if (selection && samePlaylistIdentity(*selection, child.ref)) continue;
        if (child.type == PlaylistType::folder) {
            MenuItem folder(child.name, nullptr);
            // Passing the child as node makes the recursion list that folder instead of searching
            // for the root again. A folder with no eligible playlist at any depth comes back empty
            // and is dropped.
            folder.children = addToPlaylistSubmenu(roots, selection, &child, makeAction);
            if (!folder.children.empty()) items.push_back(std::move(folder));
        } else if (child.type == PlaylistType::normal) {
            // Smart playlists choose their own tracks: only plain ones take more.
            const std::int64_t id = child.ref.localId;
            // The action keeps a copy of the id, not a reference to the node, because the tree may
            // be rebuilt before the entry is picked.
            items.emplace_back(child.name, makeAction([id](ListModel& list) { list.addToPlaylist(id, {}); }));
        }
    }
    return items;
}

std::vector<MenuItem> pageMoreMenu(const std::vector<PlaylistTreeNode>* roots,
                                   const std::optional<PlaylistRef>& selection,
                                   std::optional<Streaming::Service> service, const SectionActionMaker& makeAction)
{
    std::vector<MenuItem> menu;
    menu.emplace_back(Util::localizedString("MoreMenuPlayNext"),
                      makeAction([](ListModel& list) { list.playNext({}); }));
    menu.emplace_back(Util::localizedString("MoreMenuAddToPlayQueue"),
                      makeAction([](ListModel& list) { list.addToPlayQueue({}); }));
    // Without a playlist tree the menu ends here with its two queue entries.
    if (!roots) return menu;
    MenuItem add(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
    add.children = addToPlaylistSubmenu(*roots, selection, nullptr, makeAction);
    if (service) {
        MenuItem group(std::string(Streaming::serviceDisplayName(*service)), nullptr);
        for (const auto& root : *roots) {
            if (root.type != PlaylistType::sourceGroup || !root.ref.isStreaming || root.ref.service != *service)
                continue;
            // Only the direct children of the service's group are read, with no descent into
            // folders as for local playlists.
            for (const auto& child : root.children) {
                if (child.type != PlaylistType::streamingNormal) continue;
                if (selection && samePlaylistIdentity(*selection, child.ref)) continue;
                const Streaming::Service target = *service;
                const std::string id = child.ref.streamingId;
                group.children.emplace_back(child.name, makeAction([target, id](ListModel& list) {
                                                list.addToStreamingPlaylist(target, id, {});
                                            }));
            }
            // Only the first group of the service counts; later ones with the same service are not
            // read.
            break;
        }
        if (!group.children.empty()) add.children.push_back(std::move(group));
    }
    // The entry is added only when a local playlist or the streaming group gave it children, so it
    // never opens an empty submenu.
    if (!add.children.empty()) menu.push_back(std::move(add));
    return menu;
}

std::vector<MenuItem> stackPageMoreMenu(StackPage& page, Data::NavViewType kind,
                                        std::optional<Streaming::Service> service)
{
    const auto* app = page.appController;
    const auto panel = app && app->services
                           ? std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(app->services->playlistsPanel)
                           : nullptr;
    const std::weak_ptr<StackPage> weak = page.weak_from_this();
    const SectionActionMaker makeAction = [weak, kind](SectionOperation operation) {
        return activeSectionAction(weak, kind, std::move(operation));
    };
    // The tree is passed as a borrowed pointer, valid because the local panel pointer keeps its
    // owner alive during the call and the actions copy the ids they need.
    return pageMoreMenu(panel ? &panel->roots : nullptr, panel ? panel->selection : std::nullopt, service,
                        makeAction);
}

namespace {

// Searches depth first, testing a node before its children. The result points into the given tree,
// so it must not be kept across a rebuild.
const PlaylistTreeNode* panelRowOf(const std::vector<PlaylistTreeNode>& nodes, const PlaylistRef& playlist)
{
    for (const auto& node : nodes) {
        if (samePlaylistIdentity(node.ref, playlist)) return &node;
        if (const auto* below = panelRowOf(node.children, playlist)) return below;
    }
    return nullptr;
}

// The page presenter showing `page` now; null while another page shows.
MainStackPresenter* presenterShowing(const StackPage& page)
{
    const auto* app = page.appController;
    if (!app || !app->navigation) return nullptr;
    auto* presenter = dynamic_cast<MainStackPresenter*>(app->navigation->presenter().get());
    // The same page object must be held, not merely a page of the same kind.
    if (!presenter || presenter->page().get() != &page || presenter->pageKind() != page.viewType()) return nullptr;
    return presenter;
}

}  // namespace

std::vector<MenuItem> playlistRowMenu(StackPage& page, const PlaylistRef& playlist)
{
    const auto* app = page.appController;
    const auto panel = app && app->services
                           ? std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(app->services->playlistsPanel)
                           : nullptr;
    const PlaylistTreeNode* row = panel ? panelRowOf(panel->roots, playlist) : nullptr;
    if (!row) return {};
    Playlists::PlaylistsItem item;
    item.type = row->type;
    item.name = row->name;
    if (row->ref.isStreaming) {
        item.streamingService = row->ref.service;
        item.streamingId = row->ref.streamingId;
    }
    // A negative local id means the row has none, so playlistId stays unset.
    if (row->ref.localId >= 0) item.playlistId = row->ref.localId;
    const Playlists::PlaylistsMenuContext context{true, panel->selection};
    std::weak_ptr<Playlists::PlaylistsPanelPresenter> weakPanel = panel;
    std::weak_ptr<StackPage> weakPage = page.weak_from_this();
    // The row is looked up again when an entry is picked: the tree is rebuilt at every change of
    // the library's playlists.
    const auto withRow = [weakPanel, playlist](const std::function<void(Playlists::PlaylistsPanelPresenter&,
                                                                        const PlaylistTreeNode&)>& act) {
        const auto alive = weakPanel.lock();
        if (!alive) return;
        if (const auto* found = panelRowOf(alive->roots, playlist)) act(*alive, *found);
    };
    std::vector<MenuItem> menu;
    for (const auto& entry : Playlists::rowMenu(item)) {
        // Entries are filtered while the menu is built, against the selection of that moment; of
        // those left, only rename and remove get an action below.
        if (!Playlists::validateMenuAction(entry.action, &item, context)) continue;
        if (entry.action == Playlists::PlaylistsMenuAction::rename) {
            menu.emplace_back(Util::localizedString(entry.titleKey), [weakPage, withRow] {
                const auto shown = weakPage.lock();
                // Renaming edits the title in the page's own header, so it needs this page to be
                // showing still.
                auto* presenter = shown ? presenterShowing(*shown) : nullptr;
                if (!presenter || !presenter->view()) return;
                presenter->view()->editHeaderTitle([withRow](const std::string& text) {
                    // Confirming an empty field keeps the old name.
                    if (text.empty()) return;
                    // Capturing the text by reference works because withRow runs the callback
                    // before it returns.
                    withRow([&text](Playlists::PlaylistsPanelPresenter& alive, const PlaylistTreeNode& found) {
                        alive.renameOrCreate(found, text);
                    });
                });
            });
        } else if (entry.action == Playlists::PlaylistsMenuAction::remove) {
            menu.emplace_back(Util::localizedString(entry.titleKey), [withRow] {
                withRow([](Playlists::PlaylistsPanelPresenter& alive, const PlaylistTreeNode& found) {
                    alive.deletePlaylist(found);
                });
            });
        }
    }
    return menu;
}

void showStackPageMoreMenu(const StackPage& page, const std::vector<MenuItem>& items)
{
    const auto* app = page.appController;
    if (!app || !app->navigation) return;
    auto* presenter = dynamic_cast<MainStackPresenter*>(app->navigation->presenter().get());
    // A menu that is ready only after the user moved to another page is dropped, so it cannot
    // replace that page's menu.
    if (!presenter || presenter->page().get() != &page || presenter->pageKind() != page.viewType()) return;
    // The items are stored before the refresh is asked, so they are in place even when the refresh
    // waits for the view to appear.
    presenter->moreMenuItems = items;
    presenter->reloadMoreMenu();
}

}  // namespace Corvelane::Controller
