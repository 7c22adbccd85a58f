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

#include <string>
#include <utility>

namespace Corvelane::Controller {

using Data::PlaylistType;
using Playlists::PlaylistTreeNode;

bool samePlaylistIdentity(const PlaylistRef& a, const PlaylistRef& b)
{
    if (a.isStreaming != b.isStreaming || a.isItunes != b.isItunes) return false;
    if (a.isStreaming) return a.service == b.service && a.streamingId == b.streamingId;
    return a.localId == b.localId;
}

std::shared_ptr<ListModel> activeSectionList(const ContentStackPresenter* shown, Data::NavViewType kind)
{
    const auto* presenter = dynamic_cast<const MainStackPresenter*>(shown);
    if (!presenter || presenter->pageKind() != kind) return nullptr;
    const auto& page = presenter->page();
    if (!page || !page->playAllItem) return nullptr;
    const auto& lists = presenter->sections();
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
        if (const auto list = activeSectionList(alive->appController->navigation->presenter().get(), kind))
            operation(*list);
    };
}

std::vector<MenuItem> addToPlaylistSubmenu(const std::vector<PlaylistTreeNode>& roots,
                                           const std::optional<PlaylistRef>& selection, const PlaylistTreeNode* node,
                                           const SectionActionMaker& makeAction)
{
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
        if (selection && samePlaylistIdentity(*selection, child.ref)) continue;
        if (child.type == PlaylistType::folder) {
            MenuItem folder(child.name, nullptr);
            folder.children = addToPlaylistSubmenu(roots, selection, &child, makeAction);
            if (!folder.children.empty()) items.push_back(std::move(folder));
        } else if (child.type == PlaylistType::normal) {
            // Smart playlists choose their own tracks: only plain ones take more.
            const std::int64_t id = child.ref.localId;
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
    if (!roots) return menu;
    MenuItem add(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
    add.children = addToPlaylistSubmenu(*roots, selection, nullptr, makeAction);
    if (service) {
        MenuItem group(std::string(Streaming::serviceDisplayName(*service)), nullptr);
        for (const auto& root : *roots) {
            if (root.type != PlaylistType::sourceGroup || !root.ref.isStreaming || root.ref.service != *service)
                continue;
            for (const auto& child : root.children) {
                if (child.type != PlaylistType::streamingNormal) continue;
                if (selection && samePlaylistIdentity(*selection, child.ref)) continue;
                const Streaming::Service target = *service;
                const std::string id = child.ref.streamingId;
                group.children.emplace_back(child.name, makeAction([target, id](ListModel& list) {
                                                list.addToStreamingPlaylist(target, id, {});
                                            }));
            }
            break;
        }
        if (!group.children.empty()) add.children.push_back(std::move(group));
    }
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
    return pageMoreMenu(panel ? &panel->roots : nullptr, panel ? panel->selection : std::nullopt, service,
                        makeAction);
}

void showStackPageMoreMenu(const StackPage& page, const std::vector<MenuItem>& items)
{
    const auto* app = page.appController;
    if (!app || !app->navigation) return;
    auto* presenter = dynamic_cast<MainStackPresenter*>(app->navigation->presenter().get());
    if (!presenter || presenter->page().get() != &page || presenter->pageKind() != page.viewType()) return;
    presenter->moreMenuItems = items;
    presenter->reloadMoreMenu();
}

}  // namespace Corvelane::Controller
