// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers of favourite requests for streaming albums, radio stations and podcasts made
// from an album details page: brought back to the main thread, shown on the page, told to
// the remote clients, or reported on the info line.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Controller {

// What the handlers need of the page that asked.
class FavoritePage {
public:
    virtual ~FavoritePage() = default;
    // The switch's state after a successful change. Main thread.
    virtual void setFavoriteFlag(bool favorite) = 0;
};

// What the handlers tell the rest of the program. Each may be empty. Main thread.
struct FavoriteAnswerServices {
    std::function<void(const std::string& text, int seconds)> showInfoLine;
    // The remote favourites event for an item word index (0 album, 3 radio, 4 podcast).
    std::function<void(int itemIndex)> sendFavoritesEvent;
    // Remote views of one content kind reload.
    std::function<void(int contentKind)> reloadViewsOfKind;
    // Reloads every section of the radios favourites page when that page is on screen.
    std::function<void()> reloadRadioFavoritesPage;
};

enum class FavoriteItemKind { streamingAlbum, radio, podcast };

// The handler a favourite request is given; the client calls it once with the outcome, on
// any thread. It does nothing when the page is gone by the time the answer is handled.
std::function<void(bool ok)> makeFavoriteAnswer(FavoriteItemKind kind, bool add, std::weak_ptr<FavoritePage> page,
                                                std::function<void(bool)> done, FavoriteAnswerServices services);

}  // namespace Corvelane::Controller
