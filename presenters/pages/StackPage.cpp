#include "presenters/pages/StackPage.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Controller {

StackPage::StackPage() : contentChanged([](bool) {}) {}

StackPage::~StackPage() = default;

void StackPage::setVignettesViewType(int) {}

std::optional<PlaylistRef> StackPage::playlistRef() const
{
    return std::nullopt;
}

Data::PlaylistType StackPage::playlistType() const
{
    return Data::PlaylistType::normal;
}

std::vector<Data::FilterBrowserColumn> StackPage::filterValues() const
{
    return {};
}

std::vector<Data::FilterCriteriaName> StackPage::filterCriteriaNames() const
{
    return {};
}

void StackPage::applyFilterValues(std::vector<Data::FilterBrowserColumn>, std::size_t, bool) {}

PageSortKind StackPage::sortKind() const
{
    return PageSortKind::none;
}

std::string StackPage::sortTitle() const
{
    return Util::localizedString("SortNoSettingPossible");
}

std::string StackPage::sortOptionTitle() const
{
    return {};
}

void StackPage::setSortOptionActive(bool) {}

bool StackPage::canSortGrouping() const
{
    return false;
}

void StackPage::setSortGroupingActive(bool) {}

std::vector<std::string> StackPage::availableSortCriteria() const
{
    return {};
}

bool StackPage::isSingleCriterionOnly() const
{
    return false;
}

void StackPage::setSort(const std::vector<PageSortCriterion>&, bool) {}

void StackPage::resetSort() {}

}  // namespace Corvelane::Controller
