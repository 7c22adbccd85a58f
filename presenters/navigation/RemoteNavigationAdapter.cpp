// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/navigation/RemoteNavigationAdapter.h"

#include "remote/routes/SearchRoutes.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "library/db/LibraryDatabase.h"
#include "foundation/records/JsonAccess.h"
#include "presenters/filters/FiltersEditorModel.h"
#include "presenters/filters/RemoteFilterEdits.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/pages/StackPageFactory.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>
#include <mutex>
#include <optional>

namespace Corvelane::Controller {

namespace {

// Presents the application's pages, list models and sidebar to the remote server through the
// server's own interfaces. The host's callbacks ask for the controller at each request, build a
// page or list model with it and return it wrapped in a view that forwards calls and converts
// types. Page views own their page and library; list views own their model but hold the library
// weakly, and may listen to it so that a change marks the model for reloading. The library used by
// the latest page build is kept under a lock, so that a later page request can wake its database
// thread early.
class PageView final : public Remote::RemoteStackPage, public std::enable_shared_from_this<PageView> {
public:
    // The null check covers this assignment only: the other methods use m_page unchecked, which
    // holds because remoteStackPage makes no view for a null page.
    PageView(std::shared_ptr<StackPage> page, std::shared_ptr<Data::LibraryDatabase> database)
        : m_page(std::move(page)), m_database(std::move(database))
    {
        // The page's answer is written once it is built, its header's figures in it.
        if (m_page) m_page->headerFiguresLater = false;
    }

    Remote::RemotePageHeader header() const override
    {
        Remote::RemotePageHeader head;
        head.headerKind = static_cast<int>(m_page->headerType());
        head.playlistType = m_page->playlistType();
        head.sortKind = static_cast<int>(m_page->sortKind());
        head.itemsViewType = m_page->vignettesViewType;
        head.objectSource = m_page->headerObjectSource;
        head.title = m_page->headerTitle;
        head.secondaryInfoLine = m_page->headerSubline;
        head.image = m_page->headerImageUrl;
        head.text = m_page->headerDetailText;
        head.label = m_page->albumLabel;
        head.techSpecs = m_page->techInfos;
        head.bookletLocation = m_page->bookletPath;
        head.imageShallAspectFill = m_page->headerImageAspectFill;
        head.hires = m_page->isHiRes;
        head.mqa = m_page->isMqa;
        head.playlistFromItunes = m_page->playlistFromItunes;
        // For a page that cannot be a favourite the header's field stays untouched, whatever
        // isFavorite holds.
        if (m_page->canFavorite) head.favorite = m_page->isFavorite;
        head.releaseDate = m_page->releaseDate;
        head.rating = m_page->rating;
        head.similarArtists = m_page->similarArtists;
        head.albumArtists = m_page->albumArtists;
        // The index points into sections, whose order sections() keeps for the client. It is
        // passed on only while it names an existing one: with three sections 2 goes through and 3
        // is dropped.
        if (m_page->playAllItem && *m_page->playAllItem < m_page->sections.size()) head.playAllItem = m_page->playAllItem;
        // Either the page's own flag or a non-empty list of criteria names is enough; the filter
        // values are read only when one of them holds.
        head.canFilter = m_page->filterable || !m_page->filterCriteriaNames().empty();
        if (head.canFilter)
            for (const auto& column : m_page->filterValues())
                if (!column.selection.empty()) ++head.activeFilters;
        return head;
    }

    Remote::RemoteSortOptions sortOptions() const override
    {
        Remote::RemoteSortOptions options;
        options.sortKind = static_cast<int>(m_page->sortKind());
        options.categoryTitle = m_page->sortTitle();
        options.optionalString = m_page->sortOptionTitle();
        options.optionActive = m_page->sortOptionActive;
        options.canSortGrouping = m_page->canSortGrouping();
        options.groupingActive = m_page->sortGroupingActive;
        options.availableCriteria = m_page->availableSortCriteria();
        options.singleCriterionOnly = m_page->isSingleCriterionOnly();
        options.canRevert = m_page->canRevertSort();
        // The order is kept, and setSortCriteria reads a client's list back the same way, so a
        // list returned unchanged gives the same sort.
        for (const auto& criterion : m_page->sortCriteria)
            options.criteria.push_back({criterion.criteriaIndex, criterion.ascending});
        return options;
    }

    // Gives fresh copies in the page's order, so a client's change to one does not reach the page;
    // position n here is the page's section n.
    std::vector<Remote::RemoteViewSection> sections() const override
    {
        std::vector<Remote::RemoteViewSection> views;
        for (const auto& section : m_page->sections) views.push_back(remoteSection(section));
        return views;
    }

    void setItemsViewType(int type) override { m_page->setVignettesViewType(type); }
    void setSortOptionActive(bool active) override { m_page->setSortOptionActive(active); }
    void setSortGroupingActive(bool active) override { m_page->setSortGroupingActive(active); }
    void setSortCriteria(const std::vector<Remote::RemoteSortCriterion>& criteria, bool forAllViews) override
    {
        std::vector<PageSortCriterion> sort;
        for (const auto& criterion : criteria) sort.push_back({criterion.criterionIndex, criterion.ascending});
        m_page->setSort(sort, forAllViews);
    }
    void revertSortCriteria() override { m_page->resetSort(); }
    // A page whose build answers later (its record read on the database thread, a service's
    // reply) is kept until it has: the request that asked for it is answered with it even when
    // the client's next request replaced it meanwhile.
    void build(std::function<void()> ready) override
    {
        // The lambda never reads self: capturing it is what keeps this view, and through it
        // m_page, alive until the callback is released. lock() gives null instead of throwing when
        // no shared_ptr owns the view.
        std::shared_ptr<PageView> self = weak_from_this().lock();
        m_page->buildSections([self = std::move(self), ready = std::move(ready)] {
            // Calling an empty std::function throws, so a caller that wants no notice may pass
            // one.
            if (ready) ready();
        });
    }
    void setCompletionCallback(std::function<void(bool)> callback) override
    {
        // The page has one contentChanged handler; setting this one replaces whatever was there.
        m_page->contentChanged = std::move(callback);
    }

    // Both branches write one complete JSON object. With a library, rulesJson writes it whole;
    // without one, the object is put together here with hasRules false, and the page's filter
    // members still follow.
    std::string filtersEditorJson() const override
    {
        rapidjson::StringBuffer buffer;
        Data::JsonWriter writer(buffer);
        if (m_database) {
            Data::FiltersEditorModel::rulesJson(*m_page, *m_database, writer);
        } else {
            writer.StartObject();
            Data::writeJsonKey(writer, "hasRules");
            writer.Bool(false);
            // Adds its members to the object already open, so it has to stay between StartObject
            // and EndObject.
            Data::FiltersEditorModel::writeFilterMembers(*m_page, writer);
            writer.EndObject();
        }
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    Remote::FilterEditOutcome editFilters(const Remote::FilterEdit& edit) override
    {
        // The library goes along as a plain pointer, null for a page made without one; m_database
        // keeps it alive during the call.
        return editPageFilters(*m_page, m_database.get(), edit);
    }

private:
    std::shared_ptr<StackPage> m_page;
    // Shared, unlike the weak pointer in ListView: the library stays alive as long as a client's
    // page does. May be null.
    std::shared_ptr<Data::LibraryDatabase> m_database;
};

// Changes only the integer type of the positions; order and duplicates stay as the client sent
// them, and an empty list stays empty.
std::vector<std::size_t> itemIndexes(const std::vector<std::uint64_t>& items)
{
    return {items.begin(), items.end()};
}

// Forwards the remote's calls to one list model, converting indexes and sort criteria on the way.
// Staleness is passed through the model's reloadNeeded flag, which a library change, markStale and
// a requested reload all set; the listener behind the first is removed on close or destruction.
class ListView : public Remote::RemoteListModel {
public:
    explicit ListView(std::shared_ptr<ListModel> model) : m_model(std::move(model)) {}
    ~ListView() override { m_stopFollowing(); }
    // A copy would carry the same listener id, and the first of the two destroyed would end the
    // following for the other.
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    // A list kept for a client that is told of no change, for the slices it asks next: once
    // the library changes, the next slice is read from it afresh. Answered from what it read
    // before, a companion that asked while an import ran never saw what the import brought.
    void followLibrary(const std::shared_ptr<Data::LibraryDatabase>& database)
    {
        // A null library means no following, and a second call changes nothing, so a view never
        // has more than one listener to remove.
        if (!database || m_following) return;
        m_database = database;
        // Held weakly, so that a listener registered with the library does not keep a closed
        // list's model alive.
        std::weak_ptr<ListModel> weak = m_model;
        m_following = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            // A change set that names no rows leaves the list as it is and costs no fresh read.
            if (changes.inserted.empty() && changes.deleted.empty() && changes.updated.empty()) return;
            // Only a flag is set here; nothing is read. Ten change sets between two slices leave
            // the same single mark as one.
            if (const auto model = weak.lock()) model->reloadNeeded = true;
        });
    }

    int contentKind() const override { return m_model->contentKind(); }
    void prepare() override { m_model->prepare(); }
    void writePageJson(std::uint64_t offset, std::uint64_t limit, PageCompletion completion, bool reload) override
    {
        // A reload refetches the items before the page is written; it never answers an empty page.
        if (reload) m_model->reloadNeeded = true;
        // The last argument is false even for a reload, since that request has already gone into
        // reloadNeeded. The flag must be set before this call for the slice to see it.
        m_model->writePageJson(offset, limit, std::move(completion), false);
    }
    bool saveFirstVisibleItem(std::uint64_t index) override
    {
        // The model takes an int: 2147483647 is the last index accepted where int has 32 bits, and
        // a larger one is refused before the cast could change its value.
        if (index > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        return m_model->saveFirstVisibleItem(static_cast<int>(index));
    }
    void setRemoteViewId(std::int64_t id) override { m_model->remoteViewId = id; }
    bool playFrom(std::optional<std::uint64_t> item) override
    {
        // The second argument tells "no item given" from "the first item": no value becomes (0,
        // false), item 0 becomes (0, true).
        return m_model->playFrom(static_cast<std::size_t>(item.value_or(0)), item.has_value());
    }
    bool playNext(const std::vector<std::uint64_t>& items) override { return m_model->playNext(itemIndexes(items)); }
    bool addToPlayQueue(const std::vector<std::uint64_t>& items) override
    {
        return m_model->addToPlayQueue(itemIndexes(items));
    }
    // The caller's argument is ignored and the model is given false. Following ends first, so no
    // later library change marks a closed list.
    void close(bool) override
    {
        m_stopFollowing();
        m_model->close(false);
    }
    void markStale() override { m_model->reloadNeeded = true; }
    void setSortOptionActive(bool active) override { m_model->setSortOption(active); }
    void setSortGroupingActive(bool active) override { m_model->setGroupByFirstKey(active); }
    void setSortCriteria(const std::vector<Remote::RemoteSortCriterion>& criteria) override
    {
        std::vector<SortCriterion> sort;
        for (const auto& criterion : criteria)
            sort.push_back({static_cast<std::int64_t>(criterion.criterionIndex), criterion.ascending});
        m_model->setSortCriteria(sort);
    }
    void bakeSortOrder() override { m_model->bakeSortOrder(); }

private:
    // Can be called repeatedly: close() and then the destructor both come here, and the reset
    // makes the second call do nothing. When the library is already gone there is no listener left
    // to remove, and only the id is dropped.
    void m_stopFollowing()
    {
        if (!m_following) return;
        if (const auto database = m_database.lock()) database->removeChangeListener(*m_following);
        m_following.reset();
    }

    std::shared_ptr<ListModel> m_model;
    std::weak_ptr<Data::LibraryDatabase> m_database;
    // Set exactly while this view counts as following. Being optional, it needs no id value
    // reserved for "none".
    std::optional<std::uint64_t> m_following;
};

// A search list keeps answering the search routes through the view that stands for it.
class SearchListView final : public ListView, public Remote::RemoteSearchModel {
public:
    // `search` has to be part of the very object `model` owns: the reference is kept without
    // ownership and stays valid only because the base holds that model for the view's whole life.
    SearchListView(std::shared_ptr<ListModel> model, Remote::RemoteSearchModel& search)
        : ListView(std::move(model)), m_search(search)
    {
    }
    void setSearchText(const std::string& text) override { m_search.setSearchText(text); }
    void setActiveSources(const std::vector<std::uint32_t>& sources) override { m_search.setActiveSources(sources); }
    void setPendingCompletion(std::function<void(bool)> completion) override
    {
        m_search.setPendingCompletion(std::move(completion));
    }
    void reload() override { m_search.reload(); }

private:
    // Owned by the list model the base holds.
    Remote::RemoteSearchModel& m_search;
};

// Only 2 selects RemoteClient; 0, 1, 3 or a negative number all become RemoteRequest, the mode for
// which makeListModel has the view follow the library.
ListModelMode modeOf(int mode)
{
    return mode == 2 ? ListModelMode::RemoteClient : ListModelMode::RemoteRequest;
}

}  // namespace

// Copies field by field, with kind becoming viewType. stackSectionOf is the mirror image: a field
// added to just one of the two is lost when a client sends a section back.
Remote::RemoteViewSection remoteSection(const Data::StackSection& section)
{
    Remote::RemoteViewSection view;
    view.title = section.title;
    view.viewType = section.kind;
    view.integerId = section.integerId;
    view.service = section.service;
    view.stringId = section.stringId;
    view.otherIntegerId = section.otherIntegerId;
    view.streamingArtistId = section.streamingArtistId;
    view.otherStringId = section.otherStringId;
    view.option = section.option;
    view.allowCollapsedDisplay = section.allowCollapsedDisplay;
    return view;
}

// Members of the section not set here keep their defaults.
Data::StackSection stackSectionOf(const Remote::RemoteViewSection& view)
{
    Data::StackSection section;
    section.title = view.title;
    section.kind = view.viewType;
    section.integerId = view.integerId;
    section.service = view.service;
    section.stringId = view.stringId;
    section.otherIntegerId = view.otherIntegerId;
    section.streamingArtistId = view.streamingArtistId;
    section.otherStringId = view.otherStringId;
    section.option = view.option;
    section.allowCollapsedDisplay = view.allowCollapsedDisplay;
    return section;
}

std::shared_ptr<Remote::RemoteStackPage> remoteStackPage(std::shared_ptr<StackPage> page,
                                                         std::shared_ptr<Data::LibraryDatabase> database)
{
    if (!page) return nullptr;
    return std::make_shared<PageView>(std::move(page), std::move(database));
}

std::shared_ptr<Remote::RemoteListModel> remoteListModel(std::shared_ptr<ListModel> model,
                                                         const std::shared_ptr<Data::LibraryDatabase>& followed)
{
    if (!model) return nullptr;
    std::shared_ptr<ListView> view;
    // The cast comes before the move, while `model` still points at the object; the move passes on
    // ownership but leaves the object in place, so the reference stays good. Wrapped in a plain
    // ListView, a search list would no longer show the search interface to a caller looking for
    // it.
    if (auto* search = dynamic_cast<Remote::RemoteSearchModel*>(model.get()))
        view = std::make_shared<SearchListView>(std::move(model), *search);
    else
        view = std::make_shared<ListView>(std::move(model));
    // A null `followed` registers nothing, so both kinds of client go through this one call.
    view->followLibrary(followed);
    return view;
}

// `app` is called anew in each callback that needs the controller, so the host can be made before
// the controller exists and outlive it. The shared pointer it returns keeps the controller alive
// until that callback ends.
Remote::RemoteNavigationHost remoteNavigationHost(std::function<std::shared_ptr<AppController>()> app)
{
    Remote::RemoteNavigationHost host;
    // The library the last page was made with, for the server threads: the controller's own
    // member belongs to the main thread.
    struct LastLibrary {
        std::mutex mutex;
        // Weak, so that remembering the library for a later request does not keep it alive.
        std::weak_ptr<Data::LibraryDatabase> database;
    };
    // Shared by the two callbacks below, so copies of the host work on the same remembered
    // library.
    const auto library = std::make_shared<LastLibrary>();
    host.buildStackPage = [app, library](const Data::NavItem& item,
                                         int mode) -> std::shared_ptr<Remote::RemoteStackPage> {
        const auto controller = app();
        if (!controller) return nullptr;
        {
            // The lock covers the assignment only. Held during the page build below, it would make
            // a server thread in pageRequested wait for the whole build.
            std::lock_guard lock(library->mutex);
            library->database = controller->libraryDatabase;
        }
        return remoteStackPage(buildStackPage(controller.get(), item, modeOf(mode)), controller->libraryDatabase);
    };
    // A page that reads the library as it is made wakes the database thread while the main
    // thread wakes for the request, rather than after it.
    host.pageRequested = [library](const Data::NavItem& item) {
        // Checked first, so other items neither take the lock nor wake the database thread.
        if (!readsLibraryWhenMade(item)) return;
        std::shared_ptr<Data::LibraryDatabase> database;
        {
            std::lock_guard lock(library->mutex);
            // Takes a strong reference under the lock and uses it after release: the library
            // cannot go away during expectTask, and the lock is not held while it runs.
            database = library->database.lock();
        }
        // Null before the first page is built and once the library is gone; the request then
        // merely goes without the early wake.
        if (database) database->expectTask();
    };
    host.makeListModel = [app](int mode,
                               const Remote::RemoteViewSection& section) -> std::shared_ptr<Remote::RemoteListModel> {
        const auto controller = app();
        if (!controller) return nullptr;
        // Worked out once because it decides two things: how the model is built, and whether the
        // view follows the library. For mode 2 the view gets null and does not listen.
        const ListModelMode shown = modeOf(mode);
        // A client that takes view reloads is sent one by the list itself, which follows the
        // library; for one that takes none, the view follows it.
        return remoteListModel(makeListModel(controller.get(), shown, stackSectionOf(section)),
                               shown == ListModelMode::RemoteRequest ? controller->libraryDatabase : nullptr);
    };
    host.sidebar = [app]() -> std::vector<Data::SourceListItem> {
        const auto controller = app();
        if (!controller || !controller->services || !controller->services->sourceList) return {};
        // Returns a copy of the entries as they are at this moment; later sidebar changes show
        // only when it is asked again.
        return controller->services->sourceList->entries;
    };
    return host;
}

}  // namespace Corvelane::Controller
