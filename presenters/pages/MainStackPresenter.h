// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The presenter of the page shown in the content area, without view toolkit: it loads the
// page, makes one list model per section and hands a view plain values (the stacked items,
// the info line, the sort popup, the more menu). A view that is not on screen gets nothing;
// the refreshes asked meanwhile run once, in a fixed order, when it appears. Main thread.

#include "foundation/records/LinkItem.h"
#include "controller/app/NavigationHistory.h"
#include "controller/lists/ListModel.h"
#include "controller/lists/MenuItem.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/pages/StackPage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class MainStackPresenter;
class SectionWrapperPort;

// One stacked section as the view shows it.
struct StackItemSpec {
    std::string title;
    // Negative: the section cannot collapse (no header, no see-all button).
    double collapsedHeight = 0;
    bool noHeader = false;
    // The search lists keep their own view controllers out of the page's children.
    bool noAddChildController = false;
    bool hidden = false;
    // The see-all button's tag; none hides the button.
    std::optional<std::uint64_t> seeAllTag;
};

// The page view a presenter fills. Main thread.
class MainStackView {
public:
    virtual ~MainStackView() = default;
    virtual bool appeared() const = 0;
    // The page becomes the one the content area shows.
    virtual void showPage() {}
    // One slot per section of the page, in order; a section without list model has none.
    virtual void showStackItems(const std::vector<std::optional<StackItemSpec>>& items) = 0;
    virtual void reloadSectionViews() = 0;
    virtual void reloadHeader(bool topRowOnly) = 0;
    virtual void showBreadcrumbInfoLine(const std::string& line) = 0;
    virtual void showSortPopup(const SortPopupSpec& popup) = 0;
    virtual void showHeaderImage(const std::string& bytes) = 0;
    virtual void showMoreMenu(const MoreMenuSpec& menu) = 0;
    virtual void showExpansion(std::uint64_t section, bool expanded, bool singleItem) = 0;
    // The collapsed heights of the sections shown last, by section (none: unchanged), after
    // their tiles changed size.
    virtual void showCollapsedHeights(const std::vector<std::optional<double>>&) {}
    // The holder of section `index` of the items shown last; none past them or for a slot
    // without list model.
    virtual std::shared_ptr<SectionWrapperPort> sectionWrapper(std::size_t) { return nullptr; }
    // The header's title becomes a field holding it, its text chosen; `done` is handed the text
    // once the user confirms it (Return, or the field left), never after Escape.
    virtual void editHeaderTitle(std::function<void(const std::string&)>) {}
    // The presenter the view's gestures go to (see all, breadcrumb links, the sort popup);
    // set once by whoever made both, held weakly.
    virtual void setController(std::weak_ptr<MainStackPresenter>) {}
};

class MainStackPresenter final : public ContentStackPresenter,
                                 public std::enable_shared_from_this<MainStackPresenter> {
public:
    // Makes the list model of a section; null when there is none.
    using ModelMaker = std::function<std::shared_ptr<ListModel>(const Data::StackSection&)>;

    MainStackPresenter(Data::NavViewType kind, std::shared_ptr<StackPage> page, ModelMaker makeModel,
                       std::shared_ptr<MainStackView> view);
    ~MainStackPresenter() override;

    Data::NavViewType pageKind() const override { return m_kind; }
    std::optional<std::int64_t> expandedSection() const override;
    bool expansionWasAutomatic() const override { return expandedAutomatically; }
    std::optional<std::int64_t> firstVisibleRow(std::int64_t section) const override;
    void restoreExpandedSection(std::int64_t section, std::int64_t firstVisibleItem) override;
    // Loads the page; its sections replace the lists the presenter held.
    void clearStacks(bool reload) override;
    void unbindView() override;
    bool firstSectionHasList() const override;
    std::optional<Streaming::Service> firstSectionService() const override;
    void reloadSectionLists() override;
    std::vector<std::shared_ptr<ListModel>> sectionLists() const override;
    // The list of a search page that takes the typed text; none on other pages.
    GlobalSearchList* globalSearchList() override;
    std::optional<int> listMode() const override;
    void setListMode(int mode) override;
    void switchFolderSections(int) override {}

    // The refreshes; each only marks itself while the view is not on screen.
    void reloadStacks();
    // The sections' lists took a new item size (the page's zoom): each collapsed section is
    // as high as one row of its new tiles.
    void sectionSizesChanged();
    void reloadHeader(bool topRowOnly);
    void reloadHeaderImage(std::string bytes);
    void reloadBreadcrumbInfoLine();
    void reloadFirstSortCriteria();
    void reloadMoreMenu();
    // Every section's view redraws its items.
    void reloadSectionViews();
    // The view came on screen: the marked refreshes run, each once.
    void viewWillAppear();
    // Expands or collapses one section; an index past the sections changes nothing.
    void setStackItemExpanded(std::uint64_t section, bool expanded, bool singleItem);
    // The see-all button of a section.
    void seeAllOfItem(std::uint64_t section);
    // The popup's choice; one the page does not offer is ignored.
    void firstSortCriteriaSet(std::uint64_t criterion);
    // The close button of the expanded section.
    void closeSeeAll();

    // The sort editor's edits of the page's sort: each goes to the page and to every section's
    // list, and the first-sort popup follows. Nothing without a page.
    // `criteria` become the page's sort; with `saveForAll` the stored sort of its kind too.
    void applySortCriteria(const std::vector<PageSortCriterion>& criteria, bool saveForAll);
    // The page's stored sort comes back.
    void revertSortChanges();
    // The sort option and the grouping by the first criterion; false when the page already
    // had that state (nothing is done).
    bool setSortOptionActive(bool on);
    bool setSortGroupingActive(bool on);
    // Every section's list keeps its current order as its own.
    void bakeSortOrder();

    // Header actions; where they lead goes through the hooks the host sets.
    // A link in a header text: an album or artist page, or a web page; others do nothing.
    void hyperLinkClicked(const std::string& link);
    // A breadcrumb link `steps` back in the history.
    void breadcrumbLinkClicked(std::uint64_t steps);
    // The title of the breadcrumb's action button on a page that has an action for it (the
    // play queue's Clear); empty, the button is hidden.
    std::string breadcrumbActionTitle() const;
    // The breadcrumb's action button: the play queue's page empties the queue through
    // clearPlayQueue; other pages do nothing.
    void breadcrumbAction();
    // The album's booklet, when the page has one.
    void openBooklet();
    // A person of the page's credits: that artist's page.
    void openCreditLink(const Data::LinkItem& link);
    // The play section's list plays whole from its first item, shuffled first when asked;
    // false when the page names no section with a list.
    bool playAllItems(bool shuffled);
    // The header's favourite button: the page's item takes the other state; once the page
    // answers, the header's top row shows what it holds.
    void favoriteStack();
    // The header's stars: level 1 to 5 rates the page's subject level × 20, 0 clears its rating.
    // False when the page keeps no rating (nothing is written).
    bool setRating(int level);
    // The header's play-in-streaming button: the page plays its streaming album.
    void playStreaming();
    std::function<void(const Data::NavItem&)> navigate;
    std::function<void(std::uint64_t steps)> navigateBack;
    std::function<void(const std::string&)> openInBrowser;
    std::function<void()> shuffleOn;
    // Empties the play queue but for the track playing, as the remote's clear does.
    std::function<void()> clearPlayQueue;
    // The page's sections are in place: an open sort editor reads the page's sort again.
    std::function<void()> sectionsBuilt;
    // Fetches the header's picture at `address` (the page's header image address); `done`
    // runs once, on the main thread, with its encoded bytes, empty when there is none. Unset,
    // the header shows only what reloadHeaderImage is given.
    std::function<void(const std::string& address, std::function<void(std::string bytes)> done)> fetchHeaderImage;

    const std::shared_ptr<StackPage>& page() const { return m_page; }
    // Null for a page without view.
    const std::shared_ptr<MainStackView>& view() const { return m_view; }
    // A copy of the current page's sort criteria, in order; none without a presenter or a
    // page.
    static std::vector<PageSortCriterion> currentSortCriteria(const MainStackPresenter* presenter);
    // One entry per section of the page; null where the section has no list model.
    const std::vector<std::shared_ptr<ListModel>>& sections() const { return m_sections; }

    std::vector<std::string> infoLineParts;
    // The page summary a section reports for the header.
    std::string headerSummary;
    std::vector<MenuItem> moreMenuItems;
    bool hasExpandedSection = false;
    std::uint64_t expandedSectionIndex = 0;
    bool expandedAutomatically = false;
    double cellSize = 190.0;

private:
    struct Pending {
        bool stacks = false, views = false, header = false, breadcrumb = false, sort = false, image = false,
             menu = false;
        bool headerTopRowOnly = true;
    };

    void m_pageReady();
    // Section `index` of the page build `generation` finished its first load.
    void m_sectionLoaded(std::uint64_t generation, std::size_t index);
    void m_closeSections();
    // Asks for the page's header picture when its address changed since the last ask.
    void m_followHeaderImage();
    void m_sortSections(const std::vector<PageSortCriterion>& criteria);
    bool m_onScreen() const { return m_view && m_view->appeared(); }
    // True when the view is on screen; marks `flag` for the replay while it is not.
    bool m_showNow(bool Pending::*flag);

    Data::NavViewType m_kind;
    std::shared_ptr<StackPage> m_page;
    ModelMaker m_makeModel;
    std::shared_ptr<MainStackView> m_view;
    std::vector<std::shared_ptr<ListModel>> m_sections;
    std::int64_t m_firstVisibleItem = 0;
    std::string m_headerImage;
    // The header picture address last asked for: a later answer for another is dropped. None
    // before the first ask.
    std::optional<std::string> m_headerImageAddress;
    std::uint64_t m_headerImageRevision = 0;
    Pending m_pending;
    std::uint64_t m_loadGeneration = 0;
    std::vector<bool> m_reported;
    std::int64_t m_stillLoading = 0;
};

}  // namespace Corvelane::Controller
