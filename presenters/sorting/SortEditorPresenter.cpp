// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/sorting/SortEditorPresenter.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/StackPage.h"

namespace Corvelane::Controller {

namespace {

// Computes the sort popup's control state from the current page and hands it to the view.
// `reloadFromPage` copies the title and flags out of the page, then `reloadView` combines those
// copies with the page, looked up again, through `sortEditorState`. A view that has not appeared
// yet is asked to reload itself and is also retried after a delay.
constexpr std::size_t kSortGroupTitleBytes = 255;
constexpr int kCollapsedOptionRow = 1000;
constexpr int kCollapsedGroupButton = 999;
constexpr int kShownRow = 1;

}  // namespace

SortEditorState sortEditorState(const StackPage* page, const std::string& title, bool offersGroupByFirstKey)
{
    SortEditorState state;
    state.categoryTitle = title;
    // Without a page the title is shown and everything else keeps the struct's defaults: rows
    // hidden, buttons disabled.
    if (!page) return state;
    switch (page->sortKind()) {
    case PageSortKind::always:
        state.criteriaEnabled = true;
        break;
    case PageSortKind::optionalBakeable:
        state.bakeHidden = false;
        state.bakeEnabled = page->canRevertSort();
        state.bakeTitle = Util::localizedString("SettingsSortReorderButton");
        // A bakeable page also has the option row, so it goes on into the next case; the plain
        // optional kind leaves the bake button hidden.
        [[fallthrough]];
    case PageSortKind::optional:
        // The criteria can be edited only while the page's sort option is switched on.
        state.criteriaEnabled = page->sortOptionActive;
        state.sortOptionHidden = false;
        state.sortOptionTitle = page->sortOptionTitle();
        state.sortOptionOn = page->sortOptionActive;
        state.sortOptionHiddenPriority = kShownRow;
        break;
    default:
        break;
    }
    // The check for empty criteria also protects the `front()` call below, which needs at least
    // one element.
    if (offersGroupByFirstKey && !page->sortCriteria.empty()) {
        state.groupByFirstKeyHidden = false;
        state.groupByFirstKeyHiddenPriority = kShownRow;
        const std::vector<std::string> names = page->availableSortCriteria();
        // A page that names no criteria titles the button with nothing rather than a name it
        // does not have.
        if (!names.empty()) {
            const std::uint64_t index = page->sortCriteria.front().criteriaIndex;
            // With three names, index 1 picks the second, while index 3 or more falls back to the
            // first.
            const std::string& name = index < names.size() ? names[index] : names.front();
            state.groupByFirstKeyTitle = Util::utf8Prefix(
                Util::fillPlaceholders(Util::localizedString("SettingsSortAlbumsGroupTitle"), {name}),
                kSortGroupTitleBytes);
        }
        state.groupByFirstKeyOn = page->sortGroupingActive;
    }
    state.saveAndRevertEnabled = page->canRevertSort();
    return state;
}

SortEditorPresenter::SortEditorPresenter(StackLookup currentStack) : m_currentStack(std::move(currentStack)) {}

std::shared_ptr<StackPage> SortEditorPresenter::m_currentPage() const
{
    // Both the lookup function and the stack it returns may be empty; either way the result is no
    // page.
    const auto stack = m_currentStack ? m_currentStack() : nullptr;
    return stack ? stack->page() : nullptr;
}

void SortEditorPresenter::reloadFromPage()
{
    // While the popup is closed the copied fields are left untouched, so they can be out of date
    // until the next reload with the popup open.
    if (!open) return;
    const auto stack = m_currentStack ? m_currentStack() : nullptr;
    if (!stack) {
        title.clear();
    } else if (const auto& page = stack->page()) {
        title = page->sortTitle();
        fixedCriteria = page->isSingleCriterionOnly();
        offersGroupByFirstKey = page->canSortGrouping();
    } else {
        title.clear();
        fixedCriteria = false;
        offersGroupByFirstKey = false;
    }
    reloadView();
}

void SortEditorPresenter::reloadView()
{
    // Only the page is read afresh here. The title and the grouping offer are the copies last made
    // by `reloadFromPage`, so a change to them on the page needs that method instead.
    if (!viewController) return;
    if (viewController->viewAppeared()) {
        const auto page = m_currentPage();
        viewController->showState(sortEditorState(page.get(), title, offersGroupByFirstKey));
        return;
    }
    // The popup is still being shown: it reloads itself once on screen, and the controls are
    // set again a little later in case it already is by then.
    viewController->setNeedToReloadView();
    // The callback is held by a member of this presenter, so a weak pointer avoids the presenter
    // keeping itself alive.
    std::weak_ptr<SortEditorPresenter> weak = weak_from_this();
    m_retry.schedule(kRetryDelayMs, false, [weak] {
        const auto presenter = weak.lock();
        if (!presenter || !presenter->viewController) return;
        SortEditorView& view = *presenter->viewController;
        // A view that has appeared meanwhile needs no retry, and one that is not loaded is left
        // alone, with no further attempt scheduled from here.
        if (view.viewAppeared() || !view.isViewLoaded()) return;
        // Has to come before `reloadView`, which would otherwise find the view not yet appeared
        // and schedule another retry instead of showing the state.
        view.setViewAppeared(true);
        presenter->reloadView();
    });
}

}  // namespace Corvelane::Controller
