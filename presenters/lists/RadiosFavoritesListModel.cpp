// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/RadiosFavoritesListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "presenters/lists/FavoriteItemsOrder.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/ports/ViewHandle.h"

namespace Corvelane::Controller {

namespace {

// The date every marked favourite carries: the directory keeps no date of its own.
constexpr double kRadioFavoriteDate = 12315468.0;
// The one sort slot makeRecords fills; it holds the collation key of the title.
constexpr std::size_t kRadioTitleSlot = 2;

}  // namespace

// The preferences are read once here and not kept. Without them the grid starts with the defaults
// of the header, criterion 1 ascending.
RadiosFavoritesListModel::RadiosFavoritesListModel(AppController* appController, ListModelMode mode, bool podcasts,
                                                   std::shared_ptr<Data::LibraryDatabase> database,
                                                   std::shared_ptr<Data::LibraryPreferences> preferences,
                                                   Favorites favorites)
    : VignettesListModel(appController, mode), showsPodcasts(podcasts), m_database(std::move(database)),
      m_favorites(std::move(favorites))
{
    if (preferences) {
        sortCriterion = preferences->getFavoriteRadiosSortCriteria();
        sortAscending = preferences->getFavoriteRadiosSortAscending();
    }
}

// The criterion asked for is ignored and entries after the first have no say: a first entry that
// is descending gives criterion 1, descending. Both values are set before the reload because
// fetchItems copies them when it starts; a fetch already under way keeps the order it copied.
void RadiosFavoritesListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    if (criteria.empty()) return;
    sortCriterion = 1;
    sortAscending = criteria.front().ascending;
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

std::vector<SortableVignetteItem> RadiosFavoritesListModel::makeRecords(std::vector<VignetteItem> favorites,
                                                                       const Data::LibraryDatabase* database)
{
    std::vector<SortableVignetteItem> records;
    records.reserve(favorites.size());
    // Null without a database; collationKey is then called without a collator.
    const Platform::IcuCollator* collator = database ? database->sortCollator() : nullptr;
    for (auto& tile : favorites) {
        SortableVignetteItem record;
        tile.mqa = 0;
        tile.hiRes = false;
        // The key and the date below are read from the tile before it is moved into the record;
        // after the move its title could no longer be relied on.
        record.sortValues.values[kRadioTitleSlot] =
            tile.title.empty() ? std::string() : Util::collationKey(tile.title, collator);
        // Marked tiles all carry the same date, so the date alone cannot order them among
        // themselves. An unmarked tile gets 0 and counts as older than each marked one.
        record.favoriteDate = tile.favorite ? kRadioFavoriteDate : 0.0;
        record.tile = std::move(tile);
        records.push_back(std::move(record));
    }
    return records;
}

void RadiosFavoritesListModel::sortRecords(std::vector<SortableVignetteItem>& records, std::int32_t criterion,
                                           bool ascending)
{
    // The favourite date always shows the latest first.
    sortFavoriteItems(records, criterion, criterion == 0 ? false : ascending);
}

// Works in three steps: the order and the sources are copied on the main thread, the favourites
// are read, keyed and sorted on the pool, and the finished tiles are put in the grid on the main
// thread. The pool step uses only its copies, and its copy of the database pointer keeps the
// database alive while the collator is in use.
void RadiosFavoritesListModel::fetchItems(std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Taken here, on the main thread that alone changes them.
    Util::postTask(Util::TaskQueue::global, [weak, done, podcasts = showsPodcasts, criterion = sortCriterion,
                                             ascending = sortAscending, favorites = m_favorites,
                                             database = m_database] {
        // Tests without locking, so the pool never holds the last reference and the model is not
        // destroyed there.
        if (weak.expired()) return;
        std::optional<std::vector<VignetteItem>> held;
        try {
            // No source, no answer and an exception all end alike, as an empty list.
            held = favorites ? favorites(podcasts) : std::nullopt;
        } catch (const std::exception&) {
            held.reset();
        }
        auto records = std::make_shared<std::vector<SortableVignetteItem>>(
            makeRecords(held ? std::move(*held) : std::vector<VignetteItem>{}, database.get()));
        sortRecords(*records, criterion, ascending);
        Util::postTask(Util::TaskQueue::main, [weak, done, records, podcasts] {
            auto self = std::static_pointer_cast<RadiosFavoritesListModel>(weak.lock());
            if (!self) return;
            // The grid is emptied only now, so the earlier tiles stay in place while the pool
            // works.
            self->items.clear();
            self->totalItems = static_cast<std::int64_t>(records->size());
            for (auto& record : *records) self->items.push_back(std::move(record.tile));
            const auto count = static_cast<std::int64_t>(self->items.size());
            // An empty list reports false even when the directory answered properly; the info line
            // then says that there is no radio or podcast.
            if (count == 0) {
                self->onBreadcrumbChanged({Util::localizedString(podcasts ? "InfoLineNoPodcast" : "InfoLineNoRadio")});
                return done(false);
            }
            self->onBreadcrumbChanged({podcasts ? Util::infoLinePodcasts(count) : Util::infoLineRadios(count)});
            done(true);
        });
    });
}

void RadiosFavoritesListModel::close(bool saveState)
{
    // No tile in view: the stored position stays as it was rather than pointing past the grid.
    if (mode == ListModelMode::App && saveState && view && view->grid && !view->grid->visibleItemIndexes().empty())
        m_storePosition(static_cast<int>(firstVisibleItem()), PositionWrite::behind);
    // Comes after the position is stored, because the visible tiles are read from the view.
    // Outside App mode, close does nothing.
    if (mode == ListModelMode::App) destroyView();
}

// Waits for the write, unlike close, so the caller gets its result.
bool RadiosFavoritesListModel::saveFirstVisibleItem(int index) { return m_storePosition(index, PositionWrite::waited); }

bool RadiosFavoritesListModel::m_storePosition(int index, PositionWrite write)
{
    // Without a database nothing is written and the answer is false.
    return m_database && storeLocalFavoritesPosition(*m_database, kPositionViewType, index, write);
}

std::size_t RadiosFavoritesListModel::savedFirstVisibleItem() const
{
    // Without a database the grid opens at its first tile.
    return m_database ? localFavoritesPosition(*m_database, kPositionViewType) : 0;
}

}  // namespace Corvelane::Controller
