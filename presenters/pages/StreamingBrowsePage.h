// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Browsing a streaming service's catalogue: the list of its categories of one kind, one
// section each, or one category with up to three sections (its playlists, new tracks and new
// albums). On Qobuz the page offers a genre column whose selection ("StreamingQobuzSelectedGenres")
// narrows what the featured lists fetch. Main thread; the catalogue answers on any thread.

#include "presenters/pages/StackPage.h"
#include "presenters/pages/StreamingBrowseCatalog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class StreamingBrowsePage final : public StackPage {
public:
    // The one-category form when the item has a text id (its integer id the section bits: 8
    // playlists, 1 new tracks, 2 new albums), else the category list of the kind the item's
    // integer id names.
    StreamingBrowsePage(const Data::NavItem& item, std::shared_ptr<StreamingBrowseCatalog> catalog);

    Data::NavViewType viewType() const override { return Data::NavViewType::streamingBrowse; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    std::vector<Data::FilterBrowserColumn> filterValues() const override { return filterRows; }
    std::vector<Data::FilterCriteriaName> filterCriteriaNames() const override;
    // Qobuz only: the genres picked in the first column, checked against the values this page
    // offers (whatever values the caller's copy holds); stored and, with `reload`, shown.
    void applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t columnIndex,
                           bool reload) override;
    // The category list is asked anew; the sections are replaced, never added to.
    void buildSections(std::function<void()> completion) override;

    // The genre column of Qobuz genres as they arrived (the all-genres entry first); the
    // saved selection keeps only the ids it offers.
    void takeGenres(std::vector<BrowseCategoryEntry> genres);

    const Streaming::Service service;
    const std::int32_t categoryKind;
    const std::string categoryId;
    const std::int32_t sectionFlags;
    std::vector<BrowseCategoryEntry> categories;
    std::vector<Data::FilterBrowserColumn> filterRows;

private:
    void m_makeSections();
    void m_finish(const std::function<void()>& completion);

    std::shared_ptr<StreamingBrowseCatalog> m_catalog;
    // The genre column as the service offered it: the only values a selection can name.
    std::optional<Data::FilterBrowserColumn> m_offeredGenres;
};

}  // namespace Corvelane::Controller
