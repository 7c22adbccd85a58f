// SPDX-License-Identifier: GPL-3.0-or-later
// The application controller's undo command and favourites notices.

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/UndoMenu.h"
#include "foundation/strings/LocalizedString.h"
#include "remote/core/RemoteControl.h"
#include "remote/events/EventJson.h"

namespace Corvelane::Controller {

namespace {

// Favourite changes are passed on here to two audiences: the remote clients, which get a kind
// notice and reloads of two view kinds, and the page on screen, which reloads when it lists the
// changed favourites. One table maps an item kind to those view numbers and to its local page, so
// both notices agree on what a kind touches. The restore notice runs the change notice once per
// kind without a service, which stops short of the page, and then reloads the page at most once.
// Undo and redo act on the shared undo stack through a menu built for the call.
struct FavoriteKindPages {
    int libraryViews;    // remote content kinds reloaded, library first
    int streamingViews;
    Data::NavViewType localPage;
};

// A kind outside these three yields nothing: the remote view reloads are then skipped and no local
// page counts as matching.
std::optional<FavoriteKindPages> pagesOfKind(Data::FavoriteItemKind kind)
{
    switch (kind) {
    case Data::FavoriteItemKind::album: return FavoriteKindPages{9, 16, Data::NavViewType::albumsFavorites};
    case Data::FavoriteItemKind::track: return FavoriteKindPages{37, 44, Data::NavViewType::tracksFavorites};
    case Data::FavoriteItemKind::artist: return FavoriteKindPages{31, 33, Data::NavViewType::artistsFavorites};
    default: return std::nullopt;
    }
}

}  // namespace

void AppController::performUndo()
{
    if (!undoStack) return;
    // The name is a value of the text, never its format: names come from user data.
    UndoMenu(*undoStack, [this](const std::string& text, double seconds) { showInfoLine(text, seconds); }).undo();
}

void AppController::performRedo()
{
    if (!undoStack) return;
    UndoMenu(*undoStack, [this](const std::string& text, double seconds) { showInfoLine(text, seconds); }).redo();
}

void AppController::notifyFavoritesChanged(Data::FavoriteItemKind kind, std::optional<Streaming::Service> service)
{
    const auto pages = pagesOfKind(kind);
    if (remoteControl) {
        remoteControl->server().sendStackViewType(static_cast<int>(kind));
        if (pages) {
            remoteControl->reloadViewsOfKind(pages->libraryViews);
            remoteControl->reloadViewsOfKind(pages->streamingViews);
        }
    }
    // A change without a service ends here, with the remote clients told and the page untouched;
    // notifyFavoritesRestored counts on this and reloads the page itself.
    if (!service || !navigation) return;
    const auto& page = navigation->presenter();
    if (!page) return;
    const bool localFavorites = pages && page->pageKind() == pages->localPage;
    // The service holds a value by now, and the first section is asked for its service after it is
    // known to have a list.
    const bool sameServiceFavorites = page->pageKind() == Data::NavViewType::streamingFavorites &&
                                      page->firstSectionHasList() && page->firstSectionService() == service;
    if (localFavorites || sameServiceFavorites) page->reloadSectionLists();
}

void AppController::notifyFavoritesRestored()
{
    constexpr Data::FavoriteItemKind kinds[] = {Data::FavoriteItemKind::album, Data::FavoriteItemKind::artist,
                                                Data::FavoriteItemKind::track};
    for (const auto kind : kinds) notifyFavoritesChanged(kind, std::nullopt);
    if (!navigation || !navigation->presenter()) return;
    const auto& page = navigation->presenter();
    for (const auto kind : kinds)
        if (const auto pages = pagesOfKind(kind); pages && page->pageKind() == pages->localPage)
            return page->reloadSectionLists();
}

}  // namespace Corvelane::Controller
