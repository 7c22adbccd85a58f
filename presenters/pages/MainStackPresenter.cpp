// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/MainStackPresenter.h"

#include "presenters/lists/FolderItemsListModel.h"
#include "presenters/lists/PdfViewListModel.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "presenters/lists/ports/BookletViewPort.h"
#include "presenters/lists/ports/FoldersBrowseViewPort.h"
#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/settings/GeneralSettingsListModel.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Controller {

namespace {

// The search lists, whose view controllers the page does not adopt.
bool keepsOwnController(int contentKind)
{
    return contentKind == 13 || contentKind == 22 || contentKind == 27 || contentKind == 32;
}

// The local tracks and the play queue stay in the stack while empty.
bool shownWhenEmpty(int contentKind)
{
    // Both reloadStacks and m_sectionLoaded ask this, so that a section is not shown by one and
    // hidden by the other.
    return contentKind == 38 || contentKind == 41;
}

// The info line holds a handful of parts; a section asking for a slot far past them is wrong.
constexpr std::int64_t kInfoLineSlots = 16;

// A section that may show collapsed fetches only what its collapsed row shows.
constexpr std::size_t kCollapsedFetchLimit = 10;

// A section's own scroll view is frozen unless the section is expanded: the page then scrolls
// it with the others.
void setSectionScrollFrozen(const ListModel* model, bool frozen)
{
    // A list may have no view yet, or a view with a grid, a table or neither; whatever is absent
    // is passed over.
    if (!model || !model->view) return;
    if (model->view->grid) model->view->grid->setScrollFrozen(frozen);
    if (model->view->table) model->view->table->setScrollFrozen(frozen);
}

}  // namespace

// The cell size is taken from the page once, here, and handed to each list as it opens.
MainStackPresenter::MainStackPresenter(Data::NavViewType kind, std::shared_ptr<StackPage> page, ModelMaker makeModel,
                                       std::shared_ptr<MainStackView> view)
    : m_kind(kind), m_page(std::move(page)), m_makeModel(std::move(makeModel)), m_view(std::move(view))
{
    if (m_page) cellSize = m_page->cellSize();
}

// After unbindView there are no sections left, so the lists are not closed a second time.
MainStackPresenter::~MainStackPresenter()
{
    m_closeSections();
}

std::optional<std::int64_t> MainStackPresenter::expandedSection() const
{
    if (!hasExpandedSection) return std::nullopt;
    return static_cast<std::int64_t>(expandedSectionIndex);
}

// A negative index, one past the end and a slot without list all give no answer. The sign is
// tested before the cast, which would turn -1 into a huge number.
std::optional<std::int64_t> MainStackPresenter::firstVisibleRow(std::int64_t section) const
{
    if (section < 0 || static_cast<std::uint64_t>(section) >= m_sections.size()) return std::nullopt;
    const auto& model = m_sections[static_cast<std::size_t>(section)];
    if (!model) return std::nullopt;
    return static_cast<std::int64_t>(model->firstVisibleItem());
}

// Only notes the state, so it belongs before the load: m_pageReady passes the row to that
// section's list before opening it. A negative section means none is expanded.
void MainStackPresenter::restoreExpandedSection(std::int64_t section, std::int64_t firstVisibleItem)
{
    hasExpandedSection = section >= 0;
    expandedSectionIndex = hasExpandedSection ? static_cast<std::uint64_t>(section) : 0;
    m_firstVisibleItem = firstVisibleItem;
}

// Starts a load: the old lists are closed, the page builds its sections, and m_pageReady takes
// over when the page completes, which may happen within this call or later.
void MainStackPresenter::clearStacks(bool)
{
    m_closeSections();
    // With no page and no lists left, this shows an empty stack.
    if (!m_page) {
        reloadStacks();
        return;
    }
    const std::weak_ptr<MainStackPresenter> weak = weak_from_this();
    // The page keeps this callback and the presenter keeps the page, so a strong reference would
    // hold both alive for ever. With the weak one, a page that reports after the presenter is gone
    // reaches nothing.
    m_page->contentChanged = [weak](bool) {
        if (const auto self = weak.lock()) self->reloadHeader(false);
    };
    m_page->buildSections([weak] {
        if (const auto self = weak.lock()) self->m_pageReady();
    });
}

// Turns the page's sections into lists in a fixed order: make and wire them all, open them, draw
// the stack, announce it, and only then fetch.
void MainStackPresenter::m_pageReady()
{
    // Two builds may have been asked for before the first completed. Without closing again, the
    // second would append its lists to the first one's and section i would no longer be entry i.
    m_closeSections();
    m_page->showInMetadataPanel();
    const std::weak_ptr<MainStackPresenter> weak = weak_from_this();
    // A load of an earlier build of the page reports into nothing.
    const std::uint64_t generation = ++m_loadGeneration;
    for (std::size_t index = 0; index < m_page->sections.size(); ++index) {
        const auto& section = m_page->sections[index];
        auto model = m_makeModel ? m_makeModel(section) : nullptr;
        if (model) {
            // A title the list brings itself wins over the section's.
            if (model->title.empty()) model->title = section.title;
            if (section.allowCollapsedDisplay) model->fetchLimit = kCollapsedFetchLimit;
            if (section.showsBreadcrumb) {
                const bool atIndex = section.breadcrumbAtIndex;
                const std::int64_t slot = section.breadcrumbIndex;
                model->onBreadcrumbChanged = [weak, atIndex, slot](std::vector<std::string> parts) {
                    const auto self = weak.lock();
                    if (!self) return;
                    // A section without a slot of its own replaces the whole line; one with a slot
                    // changes just its part, so several lists can share the line.
                    if (!atIndex) {
                        self->infoLineParts = std::move(parts);
                    } else if (slot >= 0 && slot < kInfoLineSlots) {
                        const auto index = static_cast<std::size_t>(slot);
                        // Slot 2 on an empty line makes it three parts long, with parts 0 and 1
                        // blank until their own sections report.
                        if (self->infoLineParts.size() <= index) self->infoLineParts.resize(index + 1);
                        self->infoLineParts[index] = parts.empty() ? std::string() : parts.front();
                    }
                    self->reloadBreadcrumbInfoLine();
                };
            }
            if (section.showsSummary) {
                model->onSummaryChanged = [weak](const std::string& text) {
                    const auto self = weak.lock();
                    if (!self) return;
                    self->headerSummary = text;
                    self->reloadHeader(false);
                };
            }
            // The generation and index travel with the callback, so m_sectionLoaded can tell which
            // slot reports and whether that build is still the current one.
            model->onInitialLoadDone = [weak, generation, index](bool) {
                if (const auto self = weak.lock()) self->m_sectionLoaded(generation, index);
            };
        }
        // A section without list model keeps its slot: section i stays entry i.
        m_sections.push_back(std::move(model));
    }
    // Only the sections with a model report their first load; the others cannot hold up the
    // expansion.
    m_reported.assign(m_sections.size(), false);
    m_stillLoading = 0;
    for (const auto& model : m_sections)
        if (model) ++m_stillLoading;
    // A lone section is expanded whatever state was restored, and loses the limit meant for a
    // collapsed row.
    if (m_sections.size() == 1) {
        hasExpandedSection = true;
        expandedSectionIndex = 0;
        // The single section shows all its rows from the first fetch on.
        if (m_sections.front()) m_sections.front()->fetchLimit.reset();
    }
    if (hasExpandedSection && expandedSectionIndex < m_sections.size() && m_sections[expandedSectionIndex])
        m_sections[expandedSectionIndex]->initialFirstVisibleItem = m_firstVisibleItem;
    // The models and their holders are all in place before the first one loads: a list that
    // answers at once finds the whole page.
    const auto sections = m_sections;
    // The loops run over a copy: a list that calls back may cause a rebuild that empties
    // m_sections, and the copy keeps the lists alive and the loop valid.
    for (const auto& model : sections)
        if (model) model->open(cellSize);
    // Drawn after opening, so that each list can report its height, and before fetching, so that
    // the holders are attached when rows arrive.
    reloadStacks();
    reloadFirstSortCriteria();
    if (sectionsBuilt) sectionsBuilt();
    // If one list's reload leads to a new build, the generation moves on and the remaining lists
    // of this build are not fetched.
    for (const auto& model : sections)
        if (model && generation == m_loadGeneration) model->reload(true);
}

// Waits until each list has reported its first load, then expands the one section that has items,
// if it is the only one.
void MainStackPresenter::m_sectionLoaded(std::uint64_t generation, std::size_t index)
{
    // Each section counts once; a later reload that reports again changes nothing.
    if (generation != m_loadGeneration || index >= m_reported.size() || m_reported[index]) return;
    m_reported[index] = true;
    // A list with a view hides and shows its holder itself; one without (the window draws
    // none for it yet) is shown once its first rows came.
    if (const auto& model = m_sections[index]; model && !model->view && m_view && m_sections.size() > 1)
        if (const auto holder = m_view->sectionWrapper(index))
            holder->setHidden(model->isEmpty() && !shownWhenEmpty(model->contentKind()));
    // Emptiness can be judged only after the last report; before that, a list still loading would
    // pass for an empty one. With three slots of which two hold lists, the count runs 2, 1, 0.
    if (--m_stillLoading > 0) return;
    // A lone section was already expanded in m_pageReady.
    if (m_sections.size() < 2) return;
    std::optional<std::size_t> withItems;
    for (std::size_t at = 0; at < m_sections.size(); ++at) {
        const auto& model = m_sections[at];
        if (!model || model->isEmpty()) continue;
        // A second list with items ends the search with nothing expanded: sizes 0, 12, 0 expand
        // section 1, while 3, 12, 0 leave all as they are.
        if (withItems) return;
        withItems = at;
    }
    // The list also needs a height above zero; zero or a negative answer leaves the page
    // collapsed.
    if (!withItems || !(m_sections[*withItems]->viewHeight() > 0)) return;
    hasExpandedSection = true;
    expandedSectionIndex = *withItems;
    // Marks an expansion nobody asked for; seeAllOfItem and closeSeeAll take the mark off again.
    expandedAutomatically = true;
    setStackItemExpanded(*withItems, true, false);
}

void MainStackPresenter::m_closeSections()
{
    // The lists are moved out before any is closed, so a list that calls back while closing finds
    // a presenter without sections, not one half closed. The clear is needed because a moved-from
    // vector is not promised to be empty.
    auto sections = std::move(m_sections);
    m_sections.clear();
    // Each list keeps what it shows for the next time (a browser's chosen folder, a table's
    // columns) before it goes.
    for (const auto& model : sections)
        if (model) model->close(true);
}

// The lists close while the view is still held. Afterwards the methods that draw do nothing, and
// m_showNow no longer notes requests for later.
void MainStackPresenter::unbindView()
{
    m_closeSections();
    m_view.reset();
}

bool MainStackPresenter::firstSectionHasList() const
{
    return !m_sections.empty() && m_sections.front() != nullptr;
}

std::optional<Streaming::Service> MainStackPresenter::firstSectionService() const
{
    if (!m_page || m_page->sections.empty()) return std::nullopt;
    return m_page->sections.front().service;
}

void MainStackPresenter::reloadSectionLists()
{
    for (const auto& model : m_sections)
        if (model) model->reload(false);
}

// Gives the first match as a borrowed pointer: the section list owns it, and the next build or
// unbindView may end its life.
GlobalSearchList* MainStackPresenter::globalSearchList()
{
    for (const auto& model : m_sections)
        if (auto* list = dynamic_cast<GlobalSearchList*>(model.get())) return list;
    return nullptr;
}

// Slots without list are left out, so a position in the result need not be the section's index.
std::vector<std::shared_ptr<ListModel>> MainStackPresenter::sectionLists() const
{
    std::vector<std::shared_ptr<ListModel>> lists;
    for (const auto& model : m_sections)
        if (model) lists.push_back(model);
    return lists;
}

std::optional<int> MainStackPresenter::listMode() const
{
    if (!m_page) return std::nullopt;
    return m_page->vignettesViewType;
}

// The page decides what to make of the index and may ignore it, so listMode is the way to learn
// the outcome.
void MainStackPresenter::setListMode(int mode)
{
    if (m_page) m_page->setVignettesViewType(mode);
}

// One entry for each slot, in order, so the view can match them by position: a height of 120, a
// negative one and a slot without list give 120, none, none.
void MainStackPresenter::sectionSizesChanged()
{
    if (!m_view) return;
    std::vector<std::optional<double>> heights;
    for (const auto& model : m_sections) {
        const double height = model ? model->viewHeight() : -1;
        heights.push_back(height >= 0 ? std::optional<double>(height) : std::nullopt);
    }
    m_view->showCollapsedHeights(heights);
}

// Describes each section to the view, attaches the holders the view then gives out, and expands a
// lone section. While the view has not appeared, the request is kept for viewWillAppear.
void MainStackPresenter::reloadStacks()
{
    if (!m_showNow(&Pending::stacks)) return;
    const bool single = m_sections.size() == 1;
    std::vector<std::optional<StackItemSpec>> items;
    for (std::size_t index = 0; index < m_sections.size(); ++index) {
        const auto& model = m_sections[index];
        // An empty entry keeps the positions in step with m_sections, on which the holder lookup
        // by index below depends.
        if (!model) {
            items.emplace_back();
            continue;
        }
        StackItemSpec item;
        item.title = model->title;
        item.collapsedHeight = model->viewHeight();
        // A lone section needs no header of its own, and neither does a list that answers a
        // negative height; the latter gets no see-all tag either.
        item.noHeader = single || item.collapsedHeight < 0;
        item.noAddChildController = keepsOwnController(model->contentKind());
        // A lone section is never hidden for being empty, since the page would then show nothing
        // at all.
        item.hidden = !single && model->isEmpty() && !shownWhenEmpty(model->contentKind());
        if (item.collapsedHeight >= 0) item.seeAllTag = index;
        model->expanded = false;
        model->isStandalone = single;
        items.push_back(std::move(item));
    }
    // The holders are looked up only after this call, so that they belong to the items just shown.
    m_view->showStackItems(items);
    // Each list hides and shows its own holder as its rows come and go.
    for (std::size_t index = 0; index < m_sections.size(); ++index) {
        const auto& model = m_sections[index];
        if (!model) continue;
        const auto section = m_view->sectionWrapper(index);
        attachSectionWrapper(*model, section);
        // A list drawn in a table shows it in its section.
        if (section && model->view && model->view->table) section->showTable(*model->view->table);
        // The settings draw their own page inside the section's holder.
        if (const auto settings = std::dynamic_pointer_cast<GeneralSettingsListModel>(model); settings && settings->settingsView)
            settings->settingsView->placeIn(section);
        // So do the folders and genres browsers.
        if (const auto browser = std::dynamic_pointer_cast<FolderItemsListModel>(model); browser && browser->foldersView)
            browser->foldersView->placeIn(section);
        // And the booklet its document.
        if (const auto booklet = std::dynamic_pointer_cast<PdfViewListModel>(model); booklet && booklet->bookletView)
            booklet->bookletView->placeIn(section);
        // Every section starts frozen; the expansion below releases the lone one.
        setSectionScrollFrozen(model.get(), true);
    }
    // A list with a negative height stays as it is, while a lone slot without list still counts as
    // expandable.
    if (single && hasExpandedSection && expandedSectionIndex < m_sections.size() &&
        !(m_sections[expandedSectionIndex] && m_sections[expandedSectionIndex]->viewHeight() < 0))
        setStackItemExpanded(expandedSectionIndex, true, false);
}

// Tells whether to draw now. With a view that has not appeared, the flag named by the member
// pointer is set and viewWillAppear repeats the request; without a view the request is dropped.
bool MainStackPresenter::m_showNow(bool Pending::*flag)
{
    if (!m_view) return false;
    if (m_view->appeared()) return true;
    m_pending.*flag = true;
    return false;
}

void MainStackPresenter::reloadHeader(bool topRowOnly)
{
    if (!m_view) return;
    // Comes before the test for appearance, so the picture can already be on its way while the
    // header itself waits.
    m_followHeaderImage();
    if (!m_view->appeared()) {
        // A full reload asked meanwhile wins over a top-row one.
        m_pending.headerTopRowOnly = m_pending.header ? (m_pending.headerTopRowOnly && topRowOnly) : topRowOnly;
        // Set after the merge above, which has to know whether a reload was already waiting: a
        // full one (false) followed by a top-row one (true) stays false, hence full.
        m_pending.header = true;
        return;
    }
    m_view->reloadHeader(topRowOnly);
}

// Called with each header reload, but fetches only when the address or the revision differs from
// the last one noted; the revision lets a picture that changed under the same address be fetched
// again.
void MainStackPresenter::m_followHeaderImage()
{
    if (!m_page || !fetchHeaderImage ||
        (m_page->headerImageUrl == m_headerImageAddress && m_page->headerImageRevision == m_headerImageRevision))
        return;
    // Noted before the fetch: the reply is checked against this address, and further header
    // reloads in the meantime do not ask again.
    m_headerImageAddress = m_page->headerImageUrl;
    m_headerImageRevision = m_page->headerImageRevision;
    // A page without picture address shows its missing-picture drawing from the first time.
    if (m_page->headerImageUrl.empty()) {
        reloadHeaderImage({});
        return;
    }
    const std::weak_ptr<MainStackPresenter> weak = weak_from_this();
    fetchHeaderImage(m_page->headerImageUrl, [weak, address = m_page->headerImageUrl](std::string bytes) {
        const auto self = weak.lock();
        // A reply for an address the page has since left is thrown away, so a slow old picture
        // cannot replace a newer one.
        if (self && self->m_headerImageAddress == address) self->reloadHeaderImage(std::move(bytes));
    });
}

void MainStackPresenter::reloadHeaderImage(std::string bytes)
{
    // The bytes are kept before the test for appearance, since viewWillAppear draws from this
    // copy.
    m_headerImage = std::move(bytes);
    if (!m_showNow(&Pending::image)) return;
    m_view->showHeaderImage(m_headerImage);
}

void MainStackPresenter::reloadBreadcrumbInfoLine()
{
    if (!m_showNow(&Pending::breadcrumb)) return;
    m_view->showBreadcrumbInfoLine(breadcrumbInfoLine(infoLineParts));
}

void MainStackPresenter::reloadFirstSortCriteria()
{
    if (!m_showNow(&Pending::sort)) return;
    m_view->showSortPopup(sortPopupSpec(m_page.get()));
}

void MainStackPresenter::reloadMoreMenu()
{
    if (!m_showNow(&Pending::menu)) return;
    m_view->showMoreMenu(moreMenuSpec(moreMenuItems));
}

void MainStackPresenter::reloadSectionViews()
{
    if (!m_showNow(&Pending::views)) return;
    m_view->reloadSectionViews();
}

void MainStackPresenter::viewWillAppear()
{
    // Off screen, the pending requests stay noted for a later call.
    if (!m_onScreen()) return;
    // The flags are emptied before the requests are repeated. One that has to wait again is then
    // noted afresh, and would be lost if the clearing came afterwards.
    const auto pending = std::exchange(m_pending, Pending{});
    if (pending.stacks) reloadStacks();
    if (pending.views && m_view) m_view->reloadSectionViews();
    if (pending.header) reloadHeader(pending.headerTopRowOnly);
    if (pending.breadcrumb) reloadBreadcrumbInfoLine();
    if (pending.sort) reloadFirstSortCriteria();
    if (pending.image && m_view) m_view->showHeaderImage(m_headerImage);
    if (pending.menu) reloadMoreMenu();
}

// Changes only what is drawn and which section scrolls by itself; callers set hasExpandedSection
// and expandedSectionIndex beforehand.
void MainStackPresenter::setStackItemExpanded(std::uint64_t section, bool expanded, bool singleItem)
{
    if (!m_view || section >= m_sections.size()) return;
    m_view->showExpansion(section, expanded, singleItem);
    setSectionScrollFrozen(m_sections[section].get(), !expanded);
}

void MainStackPresenter::seeAllOfItem(std::uint64_t section)
{
    const auto before = ExpansionState{hasExpandedSection, expandedSectionIndex};
    const auto after = seeAll(before, section, m_sections.size());
    // An index past the end that changes nothing stops here. If the state does change, it is still
    // taken over, and setStackItemExpanded then ignores the index.
    if (after == before && section >= m_sections.size()) return;
    hasExpandedSection = after.hasExpandedSection;
    expandedSectionIndex = after.expandedSection;
    // The new state decides the direction, so this one call serves both to expand the section and
    // to collapse it.
    setStackItemExpanded(section, after.hasExpandedSection, false);
    expandedAutomatically = false;
}

void MainStackPresenter::firstSortCriteriaSet(std::uint64_t criterion)
{
    if (!m_page) return;
    const auto sort = pickFirstSortCriterion(m_page->sortCriteria, criterion, m_page->availableSortCriteria().size(),
                                             m_page->isSingleCriterionOnly());
    // No result means there is nothing to change; a picked sort is applied and saved as the stored
    // choice.
    if (!sort) return;
    applySortCriteria(*sort, true);
}

void MainStackPresenter::applySortCriteria(const std::vector<PageSortCriterion>& criteria, bool saveForAll)
{
    if (!m_page) return;
    // The page takes the sort first, then the lists, and the popup comes last because it is drawn
    // from the page's state.
    m_page->setSort(criteria, saveForAll);
    m_sortSections(criteria);
    reloadFirstSortCriteria();
}

void MainStackPresenter::m_sortSections(const std::vector<PageSortCriterion>& criteria)
{
    std::vector<SortCriterion> listSort;
    // Index and direction pass through unchanged and in order, so a list must number its criteria
    // as the page does.
    for (const auto& entry : criteria)
        listSort.push_back({static_cast<std::int64_t>(entry.criteriaIndex), entry.ascending});
    const auto sections = m_sections;
    for (const auto& model : sections)
        if (model) model->setSortCriteria(listSort);
}

void MainStackPresenter::revertSortChanges()
{
    if (!m_page) return;
    // The page reads its stored sort first; the lists are then given the criteria that came out of
    // it, not those they had.
    m_page->resetSort();
    m_sortSections(m_page->sortCriteria);
    reloadFirstSortCriteria();
}

// Answers false when there is no page or the option already has this value, and then reloads
// nothing.
bool MainStackPresenter::setSortOptionActive(bool on)
{
    if (!m_page || m_page->sortOptionActive == on) return false;
    m_page->setSortOptionActive(on);
    // The lists that keep the option (the local and iTunes track lists) are told it; the
    // others read it from the preferences as they fetch again.
    const auto sections = m_sections;
    for (const auto& model : sections)
        if (model) model->setSortOption(on);
    // The fetch waits until every list has been told, so none fetches by the old option.
    reloadSectionLists();
    reloadFirstSortCriteria();
    return true;
}

// Unlike setSortOptionActive, this starts no reload and does not redraw the sort popup itself.
bool MainStackPresenter::setSortGroupingActive(bool on)
{
    if (!m_page || m_page->sortGroupingActive == on) return false;
    m_page->setSortGroupingActive(on);
    // The section models keep their own grouping flag and fetch by it, not by the page's.
    const auto sections = m_sections;
    for (const auto& model : sections)
        if (model) model->setGroupByFirstKey(on);
    return true;
}

void MainStackPresenter::bakeSortOrder()
{
    const auto sections = m_sections;
    for (const auto& model : sections)
        if (model) model->bakeSortOrder();
}

void MainStackPresenter::closeSeeAll()
{
    if (!hasExpandedSection || expandedSectionIndex >= m_sections.size()) return;
    // Kept aside because the index is reset before the view is told which section to collapse.
    const auto section = expandedSectionIndex;
    hasExpandedSection = false;
    expandedSectionIndex = 0;
    setStackItemExpanded(section, false, false);
    expandedAutomatically = false;
}

void MainStackPresenter::hyperLinkClicked(const std::string& link)
{
    const auto target = parseHeaderLink(link);
    // A link to a page goes to the navigation, otherwise a web address goes to the browser; a link
    // that yields neither does nothing.
    if (target.page && navigate) navigate(*target.page);
    else if (!target.webAddress.empty() && openInBrowser) openInBrowser(target.webAddress);
}

void MainStackPresenter::breadcrumbLinkClicked(std::uint64_t steps)
{
    if (navigateBack) navigateBack(steps);
}

std::string MainStackPresenter::breadcrumbActionTitle() const
{
    // Known with the page, before its lists: a button that came with them would move the
    // page's table down under a pointer already on its rows.
    if (!m_page || m_kind != Data::NavViewType::tracksPlayQueue) return {};
    return m_page->breadcrumbActionTitle;
}

void MainStackPresenter::breadcrumbAction()
{
    if (m_sections.empty() || !m_sections.front()) return;
    // The list stays alive through the action, which may reload the page.
    const std::shared_ptr<ListModel> first = m_sections.front();
    // The kind is checked because the first list may be of another sort, for which the button has
    // no action here.
    if (first->contentKind() == TracksPlayQueueListModel::kContentKind && clearPlayQueue) clearPlayQueue();
}

void MainStackPresenter::openBooklet()
{
    if (!m_page || m_page->bookletPath.empty() || !navigate) return;
    Data::NavItem item;
    item.viewType = Data::NavViewType::pdfViewer;
    item.stringId = m_page->bookletPath;
    navigate(item);
}

void MainStackPresenter::openCreditLink(const Data::LinkItem& link)
{
    // Disabled links and album links are not followed.
    if (!link.linkEnabled || link.isAlbum || !navigate) return;
    navigate(Data::linkNavItem(link));
}

// Plays the list the page names from its first row. The answer is false when the page names none,
// the index lies past the sections or the slot has no list.
bool MainStackPresenter::playAllItems(bool shuffled)
{
    if (!m_page || !m_page->playAllItem || *m_page->playAllItem >= m_sections.size()) return false;
    const auto model = m_sections[static_cast<std::size_t>(*m_page->playAllItem)];
    if (!model) return false;
    // Shuffling is switched on before playback starts, and only once a list to play is certain.
    if (shuffled && shuffleOn) shuffleOn();
    return model->playFrom(0, false);
}

// Asks the page for the opposite of its current state and redraws the top row when the page
// answers. shared_from_this requires the presenter to be owned by a shared_ptr.
void MainStackPresenter::favoriteStack()
{
    if (!m_page) return;
    const std::weak_ptr<MainStackPresenter> weak = shared_from_this();
    m_page->setFavorite(!m_page->isFavorite, [weak](bool) {
        if (const auto presenter = weak.lock()) presenter->reloadHeader(true);
    });
}

bool MainStackPresenter::setRating(int level)
{
    if (!m_page || level < 0 || level > 5) return false;
    // Levels 1 to 5 become 20 to 100, so 3 gives 60; level 0 gives no value, which stands for no
    // rating.
    const std::optional<std::int32_t> value = level >= 1 ? std::optional<std::int32_t>(level * 20) : std::nullopt;
    // The header is redrawn only if the page accepted the rating.
    if (!m_page->setRating(value)) return false;
    reloadHeader(false);
    return true;
}

void MainStackPresenter::playStreaming()
{
    if (m_page) m_page->playStreaming();
}

// Takes a null presenter, or one without page, as having no sort, and otherwise returns a copy of
// the page's criteria.
std::vector<PageSortCriterion> MainStackPresenter::currentSortCriteria(const MainStackPresenter* presenter)
{
    if (!presenter || !presenter->m_page) return {};
    return presenter->m_page->sortCriteria;
}

}  // namespace Corvelane::Controller
