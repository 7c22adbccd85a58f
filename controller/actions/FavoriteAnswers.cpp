// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/actions/FavoriteAnswers.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <vector>

namespace Corvelane::Controller {

namespace {

// Carries the answer of a favourite request to the main thread and spreads its effects there. The
// kind of item is looked up in outcomeOf, which gives the event index, the content kinds to reload
// and the key of the failure text, so the handler itself has no branch per kind. A failure ends
// after the info line and done(false); a success marks the page before anything else is told.
struct Outcome {
    int itemIndex;
    std::vector<int> reloadKinds;
    bool reloadsRadioPage;
    const char* failureKey;
};

Outcome outcomeOf(FavoriteItemKind kind)
{
    switch (kind) {
    case FavoriteItemKind::streamingAlbum:
        return {0, {9, 16}, false, "ErrorSettingAlbumFavorite"};
    case FavoriteItemKind::radio:
        return {3, {28}, true, "ErrorSettingRadioFavorite"};
    case FavoriteItemKind::podcast:
        return {4, {28}, true, "ErrorSettingPodcastFavorite"};
    }
    return {0, {}, false, ""};
}

}  // namespace

std::function<void(bool ok)> makeFavoriteAnswer(FavoriteItemKind kind, bool add, std::weak_ptr<FavoritePage> page,
                                                std::function<void(bool)> done, FavoriteAnswerServices services)
{
    // The page is captured weakly, so a request still waiting for its answer doesn't keep it
    // alive.
    return [kind, add, page, done, services](bool ok) {
        Dispatch::runOnMain([kind, add, page, done, services, ok] {
            auto alive = page.lock();
            // With the page gone, done isn't called either, and a failure isn't reported.
            if (!alive) return;
            const Outcome outcome = outcomeOf(kind);
            if (!ok) {
                if (services.showInfoLine) services.showInfoLine(Util::localizedString(outcome.failureKey), 4);
                if (done) done(false);
                return;
            }
            alive->setFavoriteFlag(add);
            if (done) done(true);
            if (services.sendFavoritesEvent) services.sendFavoritesEvent(outcome.itemIndex);
            if (services.reloadViewsOfKind)
                for (int contentKind : outcome.reloadKinds) services.reloadViewsOfKind(contentKind);
            if (outcome.reloadsRadioPage && services.reloadRadioFavoritesPage) services.reloadRadioFavoritesPage();
        });
    };
}

}  // namespace Corvelane::Controller
