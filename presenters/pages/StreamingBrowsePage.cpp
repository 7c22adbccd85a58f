// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StreamingBrowsePage.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

// Builds the sections of a streaming catalogue page, either one or more per category kind listed,
// or up to three for a single category. In the list form buildSections asks the catalogue for
// categories and, on Qobuz, then for genres; each answer moves to the main thread before it
// touches the page, and the sections are made and announced last. takeGenres stores the offered
// genres and prunes the saved selection, and applyFilterValues turns a selection into the filter
// row shown. Pending work holds the page through weak_from_this, so a shared pointer must own it.
constexpr Data::StackContentKind kFeaturedAlbumsContent = 18;
constexpr Data::StackContentKind kFeaturedTracksContent = 46;
// The all-genres label is cut to this many bytes, at a character boundary.
constexpr std::size_t kAllGenresLabelBytes = 127;

// The content kind alone does not tell albums from playlists, since both use
// kFeaturedAlbumsContent: `option` is true for playlists and false for albums and tracks.
Data::StackSection browseSection(Streaming::Service service, Data::StackContentKind kind, std::string title,
                                 std::int64_t integerId, std::string stringId, bool option)
{
    Data::StackSection section;
    section.title = std::move(title);
    section.kind = kind;
    section.service = service;
    section.integerId = integerId;
    section.stringId = std::move(stringId);
    section.otherIntegerId = -1;
    section.option = option;
    section.allowCollapsedDisplay = true;
    return section;
}

}  // namespace

// The item's integer id has two readings: with an empty text id it is the category kind, otherwise
// the section bits, and the field not meant becomes 0. Text id "abc" with number 10 gives
// categoryKind 0 and sectionFlags 10. The initialisers have to test item.stringId, because
// categoryKind is declared, and so initialised, before categoryId.
StreamingBrowsePage::StreamingBrowsePage(const Data::NavItem& item, std::shared_ptr<StreamingBrowseCatalog> catalog)
    : service(item.service.value_or(Streaming::Service::Qobuz)),
      categoryKind(item.stringId.empty() ? static_cast<std::int32_t>(item.integerId) : 0), categoryId(item.stringId),
      sectionFlags(item.stringId.empty() ? 0 : static_cast<std::int32_t>(item.integerId)),
      m_catalog(std::move(catalog))
{
    zoomable = true;
    filterable = service == Streaming::Service::Qobuz;
}

std::vector<Data::FilterCriteriaName> StreamingBrowsePage::filterCriteriaNames() const
{
    return {{0, Util::localizedString("TrackListGenre")}};
}

void StreamingBrowsePage::buildSections(std::function<void()> completion)
{
    // One-category pages and pages without a catalogue finish before this returns. Otherwise the
    // completion runs later on the main thread, and not at all if the page is gone by then.
    if (!categoryId.empty() || !m_catalog) {
        m_makeSections();
        return m_finish(completion);
    }
    const std::weak_ptr<StackPage> weak = weak_from_this();
    const bool qobuz = service == Streaming::Service::Qobuz;
    const std::int32_t kind = categoryKind;
    // The answers hold the page weakly and nothing else of it: whatever they keep is let go
    // on the main thread.
    m_catalog->categories(service, categoryKind, [weak, completion, qobuz, kind](bool ok, std::vector<BrowseCategoryEntry> found) {
        // The shared pointer lets the const closure below move the entries into the page; a vector
        // captured directly would be copied there.
        auto received = std::make_shared<std::vector<BrowseCategoryEntry>>(std::move(found));
        Dispatch::runOnMain([weak, completion, qobuz, kind, ok, received] {
            const auto page = std::static_pointer_cast<StreamingBrowsePage>(weak.lock());
            if (!page) return;
            // A failure and an empty answer count the same: `categories` keeps what an earlier
            // build left, and the sections are still made from it.
            const bool got = ok && !received->empty();
            if (got) page->categories = std::move(*received);
            // Genres are asked for only on Qobuz and only once categories have arrived. The
            // sections wait for that second answer, so the page is announced once, with any new
            // filter row already in place.
            if (!qobuz || !got) {
                page->m_makeSections();
                return page->m_finish(completion);
            }
            page->m_catalog->qobuzGenres([weak, completion, kind](bool genresOk, std::vector<BrowseCategoryEntry> genres) {
                auto list = std::make_shared<std::vector<BrowseCategoryEntry>>(std::move(genres));
                Dispatch::runOnMain([weak, completion, kind, genresOk, list] {
                    const auto alive = std::static_pointer_cast<StreamingBrowsePage>(weak.lock());
                    if (!alive) return;
                    if (genresOk && !list->empty()) {
                        for (auto& genre : *list) genre.flags = kind == 1 ? 8 : 2;
                        alive->takeGenres(std::move(*list));
                    }
                    alive->m_makeSections();
                    alive->m_finish(completion);
                });
            });
        });
    });
}

void StreamingBrowsePage::takeGenres(std::vector<BrowseCategoryEntry> genres)
{
    Data::FilterBrowserColumn row;
    row.criteria = 0;
    // An entry with an empty id stands for all genres. When the service sends none, one is put
    // first with the number of genres in its label: 12 genres give 13 values.
    const bool hasAll = std::any_of(genres.begin(), genres.end(), [](const BrowseCategoryEntry& g) { return g.id.empty(); });
    if (!hasAll) {
        // The translation is a format of one number, filled without printf.
        const std::string label = Util::utf8Prefix(
            Util::fillPlaceholders(Util::localizedString("FilterCriteriaAllGenres"), {std::to_string(genres.size())}),
            kAllGenresLabelBytes);
        row.values.push_back({true, std::nullopt, label, label});
    }
    for (const auto& genre : genres) {
        Data::FilterValue value;
        value.isAll = genre.id.empty();
        // The all-genres value carries no id, so no saved or requested id can match it.
        if (!value.isAll) value.value = genre.id;
        value.name = value.sortName = genre.name;
        row.values.push_back(std::move(value));
    }
    // Stored while its selection is still empty, and before applyFilterValues, which offers no row
    // until this is set.
    m_offeredGenres = row;
    // Saved genres the service no longer lists go, and the preference follows.
    std::vector<std::string> saved;
    if (appController && appController->preferences) saved = appController->preferences->getStreamingQobuzSelectedGenres();
    // With a and b saved and only b offered, `kept` is b alone and is written back; equal lists
    // cause no write. Without preferences nothing is saved, which leaves all genres chosen.
    std::vector<std::string> kept;
    for (const auto& id : saved)
        if (std::any_of(row.values.begin(), row.values.end(), [&](const Data::FilterValue& v) { return v.value == id; }))
            kept.push_back(id);
    if (kept != saved && appController && appController->preferences)
        appController->preferences->setStreamingQobuzSelectedGenres(kept);
    row.selection.assign(kept.begin(), kept.end());
    // Without `reload` this neither stores the selection nor redraws: buildSections makes and
    // announces the sections right after.
    applyFilterValues({row}, 0, false);
    if (onFiltersChanged) onFiltersChanged();
}

void StreamingBrowsePage::applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t, bool reload)
{
    if (service != Streaming::Service::Qobuz) return;
    std::vector<std::string> selected;
    std::vector<Data::FilterBrowserColumn> rows;
    if (!columns.empty() && m_offeredGenres) {
        // Only the selection comes from the caller; the values are those the service offered.
        auto row = *m_offeredGenres;
        const auto requested = columns.front().selection;
        row.selection.clear();
        row.selectedValues.clear();
        for (const auto& id : requested) {
            if (!id) continue;
            const auto found = std::find_if(row.values.begin(), row.values.end(),
                                            [&](const Data::FilterValue& value) { return value.value == id; });
            if (found == row.values.end()) continue;
            row.selectedValues.push_back(*found);
            row.selection.push_back(*id);
            selected.push_back(*id);
        }
        // With nothing valid picked, the all-genres value is shown as the selected one and gives
        // the title, while `selection` itself stays empty.
        if (row.selectedValues.empty()) {
            const auto all = std::find_if(row.values.begin(), row.values.end(), [](const Data::FilterValue& v) { return v.isAll; });
            if (all != row.values.end()) {
                row.selectedValues.push_back(*all);
                row.valuesTitle = all->name;
            }
        } else {
            std::string title;
            for (const auto& value : row.selectedValues) title += (title.empty() ? "" : ", ") + value.name;
            row.valuesTitle = title;
        }
        rows.push_back(std::move(row));
    }
    filterRows = std::move(rows);
    // The one genre column counts once, however many genres are picked.
    activeFilterCount = selected.empty() ? 0 : 1;
    if (!reload) return;
    if (appController && appController->preferences) appController->preferences->setStreamingQobuzSelectedGenres(selected);
    const auto shown = appController && appController->navigation ? appController->navigation->presenter() : nullptr;
    // Genres change what the lists hold, not which sections exist, so for consumer 0 reloading the
    // lists is enough and the sections stay.
    if (consumer == 0) {
        if (shown) shown->reloadSectionLists();
    } else if (shown && shown->pageKind() == Data::NavViewType::streamingBrowse) {
        // A genre chosen remotely rebuilds the window's browse page.
        shown->clearStacks(false);
    }
    const std::weak_ptr<StackPage> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (const auto page = weak.lock(); page && page->contentChanged) page->contentChanged(false);
    });
}

void StreamingBrowsePage::m_makeSections()
{
    using Streaming::Service;
    std::vector<Data::StackSection> built;
    if (!categoryId.empty()) {
        // The category "rising/new" goes out as kind 3 with the id "new"; any other goes as kind 2
        // with its id unchanged. The section bits add up: sectionFlags 10 gives playlists, then
        // new albums.
        const bool risingNew = categoryId == "rising/new";
        const std::int64_t kind = risingNew ? 3 : 2;
        const std::string id = risingNew ? "new" : categoryId;
        if (sectionFlags & 8)
            built.push_back(browseSection(service, kFeaturedAlbumsContent,
                                          Util::localizedString("StackStreamingBrowsePlaylists"), kind, id, true));
        if (sectionFlags & 1)
            built.push_back(browseSection(service, kFeaturedTracksContent,
                                          Util::localizedString("StackStreamingBrowseNewTracks"), kind, id, false));
        if (sectionFlags & 2)
            built.push_back(browseSection(service, kFeaturedAlbumsContent,
                                          Util::localizedString("StackStreamingBrowseNewAlbums"), kind, id, false));
    } else if (service == Service::HRA && categoryKind == 4) {
        // Here one category may give two sections, its albums before its playlists: flags 10 give
        // both, flags 0 give none.
        for (const auto& category : categories) {
            if (category.flags & 2)
                built.push_back(browseSection(service, kFeaturedAlbumsContent, category.name, categoryKind, category.id, false));
            if (category.flags & 8)
                built.push_back(browseSection(service, kFeaturedAlbumsContent, category.name, categoryKind, category.id, true));
        }
    } else {
        // Every category gives one section here. For TIDAL and HRA the kind decides whether it
        // lists playlists; otherwise bit value 8 of the category's own flags does.
        for (const auto& category : categories) {
            bool playlists = false;
            if (service == Service::TIDAL) playlists = categoryKind == 1;
            else if (service == Service::HRA) playlists = categoryKind == 1 || categoryKind == 2;
            else playlists = (category.flags & 8) != 0;
            built.push_back(browseSection(service, kFeaturedAlbumsContent, category.name, categoryKind, category.id, playlists));
        }
    }
    sections = std::move(built);
}

void StreamingBrowsePage::m_finish(const std::function<void()>& completion)
{
    if (contentChanged) contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
