// SPDX-License-Identifier: GPL-3.0-or-later
// The search page's view: attached, made and let go with the sidebar's search sources, reloaded,
// and the results' pictures asked for and shown.

#include "presenters/lists/GlobalSearchModel.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageAddress.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/sidebar/SourceListPresenter.h"

#include <algorithm>

namespace Corvelane::Controller {

// --- the view ---

void GlobalSearchModel::attachView(std::shared_ptr<GlobalSearchView> view)
{
    // The outgoing view is cut off first, so it no longer points at this model once it is
    // replaced. The new view gets its controller last, which also means that attaching the same
    // view again ends with the controller set. A null view simply detaches.
    if (m_view) m_view->setController(nullptr);
    m_view = std::move(view);
    if (m_view) m_view->setController(this);
}

namespace {

// The sidebar of the window, which shows its sections as search sources while a search page
// has a view; none without one.
std::shared_ptr<SourceListPresenter> windowSidebar(AppController* app)
{
    // The cast gives null when the source list is of another type, so callers must test the result
    // even when the services exist.
    return app && app->services ? std::dynamic_pointer_cast<SourceListPresenter>(app->services->sourceList) : nullptr;
}

}  // namespace

void GlobalSearchModel::createView()
{
    // A model keeps one view at a time: calling again while one is attached changes nothing, and
    // without a factory the model stays without a view.
    if (m_view || !viewFactory) return;
    auto view = viewFactory->makeSearchView(*this);
    if (!view) return;
    attachView(std::move(view));
    // Told only after the view is attached, so a factory that makes none leaves the sidebar as it
    // was.
    if (const auto sidebar = windowSidebar(appController)) sidebar->showSearchSources(m_activeSources);
}

void GlobalSearchModel::destroyView()
{
    // The view is taken down on the main thread only. A call from another thread posts itself
    // there and returns at once, so the view may still be attached when that caller goes on.
    if (Dispatch::isMainThread()) {
        // Cancelled even when no view is left, so a waiting reload does not outlive the page.
        m_viewRetry.cancel();
        // The member is emptied before anything else is called, so a nested call finds no view and
        // stops. The local pointer holds the view until the function ends.
        auto view = std::exchange(m_view, nullptr);
        if (!view) return;
        view->setController(nullptr);
        // The sidebar leaves its search mode with the page.
        if (const auto sidebar = windowSidebar(appController); sidebar && sidebar->showsSearchSources()) {
            sidebar->setShowsSearchSources(false);
            sidebar->reloadTopLevelItems();
        }
        return;
    }
    // Held weakly so that the posted task does not keep the model alive; a model that is gone by
    // then is skipped. The pointer is to the base class, hence the cast back inside the task.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->destroyView();
    });
}

void GlobalSearchModel::reloadView(std::size_t firstItem, bool restoreScroll)
{
    // A copy of the pointer keeps the view alive through the calls below, even if one of them
    // leads to the model letting it go.
    const auto view = m_view;
    if (!view) return;
    if (!view->viewAppeared()) {
        view->setNeedToReloadView(true);
        std::weak_ptr<ListModel> weak = weak_from_this();
        // One more try once the view had time to appear; none after that.
        m_viewRetry.schedule(kViewRetryMs, false, [weak, firstItem, restoreScroll] {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (!alive || !alive->m_view) return;
            const auto shown = alive->m_view;
            // The try ends here if the view has appeared by itself in the meantime, or if it is
            // still not loaded.
            if (shown->viewAppeared() || !shown->isViewLoaded()) return;
            // Must come before the nested reload: that call checks the same flag and would
            // otherwise schedule another try instead of filling the view.
            shown->setViewAppeared(true);
            alive->reloadView(firstItem, restoreScroll);
        });
        return;
    }
    view->setPreviousResultsShown(!historicResults.empty());
    if (!historicResults.empty()) view->reloadPreviousResults();
    view->reloadTopResults();
    // The counts are read from the result lists at this moment, and the categories are reloaded
    // only after the active ones are set.
    view->setActiveCategories(activeSearchCategories([this](SearchResultCategory category) -> std::size_t {
        switch (category) {
        case SearchResultCategory::tracks: return resultTracks.size();
        case SearchResultCategory::albums: return resultAlbums.size();
        case SearchResultCategory::artists: return resultArtists.size();
        case SearchResultCategory::composers: return resultComposers.size();
        case SearchResultCategory::playlists: return resultPlaylists.size();
        case SearchResultCategory::radios: return resultRadios.size();
        case SearchResultCategory::podcasts: return resultPodcasts.size();
        // History and top results count as 0 here because they are reloaded on their own above.
        default: return 0;
        }
    }));
    view->reloadCategories();
}

void GlobalSearchModel::requestResultImage(int collectionId, std::int64_t imageId, bool hasImageId,
                                           const std::string& imageUrl)
{
    const auto database = m_sources.database;
    if (!database || (!hasImageId && imageUrl.empty())) return;
    const auto pictures = m_sources.pictures ? m_sources.pictures() : nullptr;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Taken when the picture is asked for and compared on delivery: one asked for in generation 7
    // is dropped if the model has reached 8.
    const std::int64_t generation = m_state->generation.load();
    // Delivered on any thread; the model is touched on the main thread, and only while the
    // search that found the result is the current one.
    auto deliver = [weak, generation, collectionId, imageId, hasImageId, imageUrl](bool success, Data::ImageBytes bytes) {
        if (!success || !bytes) return;
        Dispatch::runOnMain([weak, generation, collectionId, imageId, hasImageId, imageUrl, bytes] {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (!alive || alive->m_state->generation.load() != generation) return;
            // Just one key is passed on, the id or the address; the other is blanked, so an id
            // wins when a result has both.
            alive->showResultImage(collectionId, hasImageId ? imageId : 0, hasImageId,
                                   hasImageId ? std::string() : imageUrl, *bytes);
        });
    };
    try {
        if (hasImageId) {
            Data::ImageRecord record(*database);
            // A record that cannot be loaded ends the request without calling the delivery, and
            // its address is not tried instead.
            if (!record.load(imageId)) return;
            record.requestData(kResultImageSize, kResultImageSize, pictures.get(), Data::ImageRecord::albumCover,
                               std::move(deliver));
            return;
        }
        Data::resolveImageUrl(imageUrl, static_cast<std::int32_t>(kResultImageSize), *database, pictures.get(),
                              std::move(deliver));
    } catch (const std::exception& error) {
        // Standard exceptions from loading or asking end here as a warning, so one bad picture
        // does not stop the caller.
        logMessage(std::string("Global search: a result picture failed: ") + error.what(), Util::LogWarning);
    }
}

void GlobalSearchModel::showResultImage(int collectionId, std::int64_t imageId, bool hasImageId,
                                        const std::string& imageUrl, const std::vector<std::uint8_t>& bytes)
{
    // The number must be checked before the cast, since an int can hold values that name no
    // category.
    if (!m_view || collectionId < 0 || collectionId > static_cast<int>(SearchResultCategory::podcasts)) return;
    const auto category = static_cast<SearchResultCategory>(collectionId);
    // Compares by the key the picture was requested with. A result that has an image id is never
    // matched by its address.
    const auto matches = [&](const Result& result) {
        if (hasImageId) return result.imageId && *result.imageId == imageId;
        return !result.imageId && result.imageUrl == imageUrl;
    };
    std::optional<std::size_t> index;
    const auto firstIn = [&](const std::vector<Result>& results) {
        const auto found = std::find_if(results.begin(), results.end(), matches);
        if (found != results.end()) index = static_cast<std::size_t>(found - results.begin());
    };
    switch (category) {
    case SearchResultCategory::history: firstIn(historicResults); break;
    case SearchResultCategory::topResults: {
        // Top results are held as pairs, so their position is counted along the iteration instead
        // of using the search above.
        std::size_t position = 0;
        for (const auto& entry : topResults) {
            if (matches(entry.second)) {
                index = position;
                break;
            }
            ++position;
        }
        break;
    }
    case SearchResultCategory::tracks: firstIn(resultTracks); break;
    case SearchResultCategory::albums: firstIn(resultAlbums); break;
    case SearchResultCategory::artists: firstIn(resultArtists); break;
    case SearchResultCategory::composers: firstIn(resultComposers); break;
    case SearchResultCategory::playlists: firstIn(resultPlaylists); break;
    case SearchResultCategory::radios: firstIn(resultRadios); break;
    case SearchResultCategory::podcasts: firstIn(resultPodcasts); break;
    }
    // The view may show fewer items than the list holds: a match at index 7 is dropped when only 5
    // are shown.
    if (!index || *index >= m_view->shownItemCount(category)) return;
    m_view->setResultImage(category, *index, bytes);
}

}  // namespace Corvelane::Controller
