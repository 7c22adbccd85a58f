// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/navigation/RemoteNavigation.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Corvelane::Remote {

// Keeps, for each client token, one current page in m_pages and its open list views in m_views,
// and answers requests about them. openStack stores a page and builds it; requests for its
// documents go through m_pageReply, which answers at once when the page is complete or chains the
// reply onto the entry's onComplete until m_pageCompleted runs the chain. Views are made on first
// use by m_resolveView and closed when the client's next page is written or the client is dropped.
// The object must be owned by a shared_ptr, because its callbacks reach it through weak_from_this.
RemoteNavigation::RemoteNavigation(RemoteNavigationHost host) : m_host(std::move(host)) {}

RemoteNavigation::~RemoteNavigation()
{
    // Models are closed with true here, while m_closeViews passes false. Replies still waiting in
    // m_pages are not run by this destructor.
    for (auto& [token, views] : m_views)
        for (auto& view : views)
            if (view.model) view.model->close(true);
}

void RemoteNavigation::openStack(const RemoteClient& client, const Data::NavItem& item, bool genres,
                                 JsonReplyCallback reply)
{
    // The mode handed to the host follows the client's reload support, and m_resolveView derives
    // it the same way, so a client's page and its list models agree.
    const int mode = client.supportsViewReload ? 2 : 1;
    const auto page = m_host.buildStackPage ? m_host.buildStackPage(item, mode) : nullptr;
    // A failed build leaves the client's former page, its waiting replies and its views untouched,
    // since nothing has been changed yet.
    if (!page) {
        reply(false, {});
        return;
    }
    // The page this one replaces will not complete for anyone: its waiting reply ends now.
    if (const auto previous = m_pages.find(client.token); previous != m_pages.end()) {
        // The chain is moved out and the entry erased before it runs, so a reply that calls back
        // into this object no longer meets the old page. The empty entry has no page, which makes
        // each waiting writer answer false. It is called unchecked, so onComplete must hold a
        // callable even when nobody waits.
        const auto pending = std::move(previous->second.onComplete);
        m_pages.erase(previous);
        m_waiting.erase(client.token);
        RemotePageEntry gone;
        pending(gone);
    }
    RemotePageEntry entry;
    entry.id = m_pageCounter.fetch_add(1);
    entry.page = page;
    const std::int64_t pageId = entry.id;
    // The entry is stored and the completion callback set before build is called, so a page that
    // finishes or reports during that call already finds its entry.
    m_pages[client.token] = std::move(entry);

    const std::weak_ptr<RemoteNavigation> weak = weak_from_this();
    // What the page last said of its loading, kept beside the page even once the client
    // has moved on to another one.
    const auto complete = std::make_shared<bool>(false);
    // Each trigger names its own page: a page the client has left must not complete the
    // one it has open now.
    page->setCompletionCallback([weak, token = client.token, pageId, complete](bool done) {
        *complete = done;
        if (const auto self = weak.lock()) self->m_pageCompleted(token, pageId, done);
    });
    // The page is held weakly because this callback is handed to the page itself; a shared pointer
    // there could keep the page alive through its own callback.
    page->build([weak, client, pageId, built = std::weak_ptr<RemoteStackPage>(page), complete, item, genres,
                 reply = std::move(reply)] {
        if (const auto self = weak.lock()) self->m_writeStack(client, pageId, built, *complete, item, genres, reply);
    });
}

// Runs once the page is built, and by then the client may have been dropped, may still have this
// page, or may have opened another. Each case ends in one reply, and the client's views are closed
// in the first two.
void RemoteNavigation::m_writeStack(const RemoteClient& client, std::int64_t pageId,
                                    const std::weak_ptr<RemoteStackPage>& page, bool complete,
                                    const Data::NavItem& item, bool genres, const JsonReplyCallback& reply)
{
    const auto found = m_pages.find(client.token);
    // No entry means the client was dropped in the meantime. Views it asked for since then have no
    // page to belong to, so they are closed too.
    if (found == m_pages.end() || !found->second.page) {
        m_closeViews(client.token);
        reply(false, {});
        return;
    }
    const auto tabs = m_host.sidebar ? navigationTabs(item, m_host.sidebar(), genres) : std::nullopt;
    if (found->second.id == pageId) {
        // The views of the client's former page end here.
        m_closeViews(client.token);
        const RemotePageEntry entry = found->second;
        reply(true, stackDocumentJson(item, tabs, entry));
        return;
    }
    // The client opened another page before this one was built: this request still gets
    // its own page, and the views of the newer page stay as they are.
    RemotePageEntry own;
    own.id = pageId;
    own.isComplete = complete;
    // The newer page has taken the map's reference, so this page may already be gone; then there
    // is nothing to write and the request fails.
    own.page = page.lock();
    if (!own.page) {
        reply(false, {});
        return;
    }
    reply(true, stackDocumentJson(item, tabs, own));
}

void RemoteNavigation::m_pageCompleted(const std::string& token, std::int64_t pageId, bool complete)
{
    const auto found = m_pages.find(token);
    // Ids come from one counter and are not reused, so with page 7 open a late notice from page 6
    // ends here and does not release the replies waiting for 7.
    if (found == m_pages.end() || found->second.id != pageId) return;
    found->second.isComplete = complete;
    // A notice of false marks the page as loading again but keeps the chain, so replies that
    // arrive from now on join it until the next true.
    if (!complete) return;
    // Answered exactly once: the waiting reply is taken out before it runs.
    auto pending = std::move(found->second.onComplete);
    // A moved-from std::function has no defined content, so a callable that does nothing takes its
    // place; a later replacement or drop can then call onComplete without answering anyone twice.
    found->second.onComplete = [](const RemotePageEntry&) {};
    m_waiting.erase(token);
    // The waiting replies run from the main queue, once the page has finished what it does
    // after its notice, never inside the page's own call.
    Dispatch::runOnMain([pending = std::move(pending), copy = found->second] { pending(copy); });
}

void RemoteNavigation::headerOfPage(const std::string& token, std::int64_t pageId, JsonReplyCallback reply)
{
    m_pageReply(token, pageId, [](const RemotePageEntry& entry) { return stackHeaderJson(entry); }, std::move(reply));
}

void RemoteNavigation::sortOptionsOfPage(const std::string& token, std::int64_t pageId, JsonReplyCallback reply)
{
    m_pageReply(
        token, pageId, [](const RemotePageEntry& entry) { return sortOptionsJson(*entry.page); }, std::move(reply));
}

void RemoteNavigation::filtersOfPage(const std::string& token, std::int64_t pageId, JsonReplyCallback reply)
{
    m_pageReply(
        token, pageId, [](const RemotePageEntry& entry) { return entry.page->filtersEditorJson(); },
        std::move(reply));
}

// The common path of the page requests: write produces the document, and its result decides the
// reply. An empty optional becomes (false, ""), while an empty string becomes (true, ""), which
// the edit methods use for a refused change.
void RemoteNavigation::m_pageReply(const std::string& token, std::int64_t pageId, DeferredWriter write,
                                   JsonReplyCallback reply)
{
    const auto found = m_pages.find(token);
    // An id other than the current one fails at once, even if that page once existed, because a
    // client has a single page here.
    if (found == m_pages.end() || found->second.id != pageId || !found->second.page) {
        reply(false, {});
        return;
    }
    RemotePageEntry& entry = found->second;
    if (entry.isComplete) {
        const auto text = write(entry);
        reply(text.has_value(), text.value_or(""));
        return;
    }
    ++m_waiting[token];
    // A reply already waiting keeps waiting beside this one: each is answered once, with
    // its own document, or with (false) when the page is dropped first.
    entry.onComplete = [earlier = std::move(entry.onComplete), write, reply = std::move(reply)](
                           const RemotePageEntry& completed) {
        earlier(completed);
        const auto text = completed.page ? write(completed) : std::nullopt;
        reply(text.has_value(), text.value_or(""));
    };
}

// The whole change is made inside the writer, so on a loading page it is applied at completion,
// and the model is looked up then, not when the request came in. The lambda holds this object
// weakly because the chain it may join is stored in m_pages.
void RemoteNavigation::changeSortOfPage(const std::string& token, std::int64_t pageId, SortChange change,
                                        JsonReplyCallback reply)
{
    const std::weak_ptr<RemoteNavigation> weak = weak_from_this();
    m_pageReply(
        token, pageId,
        [weak, token, change](const RemotePageEntry& entry) -> std::optional<std::string> {
            const auto self = weak.lock();
            if (!self) return std::nullopt;
            // The list model of the page's first view, when the client has asked for it.
            std::shared_ptr<RemoteListModel> model;
            const auto sections = entry.page->sections();
            if (const auto views = self->m_views.find(token); views != self->m_views.end() && !sections.empty())
                for (const auto& view : views->second)
                    if (sameView(view.section, sections.front())) {
                        model = view.model;
                        break;
                    }
            RemoteStackPage& page = *entry.page;
            switch (change.kind) {
            case SortChange::Kind::change:
                if (!change.optionActive && !change.groupingActive && !change.criteria) return std::string();
                // Every criterion names one the page offers, and the list is no longer than
                // what it offers: otherwise the change is refused whole, before any part of
                // it is applied.
                if (change.criteria) {
                    // With three criteria on offer, indexes 0 to 2 are valid: a list of four or an
                    // index of 3 is refused. An empty list passes and is applied as such.
                    const std::size_t offered = page.sortOptions().availableCriteria.size();
                    if (change.criteria->size() > offered) return std::string();
                    for (const auto& criterion : *change.criteria)
                        if (criterion.criterionIndex >= offered) return std::string();
                }
                if (change.optionActive) {
                    // The page and the open model each keep their own sort state, so both are set;
                    // without the second call the client's open list would stay in the old order.
                    page.setSortOptionActive(*change.optionActive);
                    if (model) model->setSortOptionActive(*change.optionActive);
                }
                if (change.groupingActive) {
                    page.setSortGroupingActive(*change.groupingActive);
                    if (model) model->setSortGroupingActive(*change.groupingActive);
                }
                if (change.criteria) {
                    page.setSortCriteria(*change.criteria, change.forAllViews);
                    if (model) model->setSortCriteria(*change.criteria);
                }
                break;
            case SortChange::Kind::revert:
                page.revertSortCriteria();
                // The page goes back first and the model then takes over the criteria the page
                // ended up with; in the other order the model would get the ones being dropped.
                if (model) model->setSortCriteria(page.sortOptions().criteria);
                break;
            case SortChange::Kind::bake:
                // Baking acts on the list model alone, so it fails with false when the client has
                // not opened the page's first view, whereas change and revert work without one.
                if (!model) return std::nullopt;
                model->bakeSortOrder();
                break;
            }
            return sortOptionsJson(page);
        },
        std::move(reply));
}

void RemoteNavigation::editFiltersOfPage(const std::string& token, std::int64_t pageId, FilterEdit edit,
                                         JsonReplyCallback reply)
{
    const std::weak_ptr<RemoteNavigation> weak = weak_from_this();
    m_pageReply(
        token, pageId,
        [weak, token, edit = std::move(edit)](const RemotePageEntry& entry) -> std::optional<std::string> {
            FilterEditOutcome outcome;
            try {
                outcome = entry.page->editFilters(edit);
            } catch (const std::exception&) {
                // A failing page or store call refuses the edit like any other bad request.
                return std::string();
            }
            const auto self = weak.lock();
            // The edit has already been made by now, so its document is returned even if this
            // object is gone or no view is open; the open models of the page's sections are just
            // marked stale.
            if (outcome.changed && self)
                if (const auto views = self->m_views.find(token); views != self->m_views.end())
                    for (const auto& section : entry.page->sections())
                        for (const auto& view : views->second)
                            if (sameView(view.section, section)) {
                                if (view.model) view.model->markStale();
                                // m_resolveView adds no second view for a section the client
                                // already has, so the search may stop at the first match.
                                break;
                            }
            return outcome.document;
        },
        std::move(reply));
}

// Returns the header with the new type already in it, since the type is set before the header is
// written from the same entry.
void RemoteNavigation::setItemsViewTypeOfPage(const std::string& token, std::int64_t pageId, int type,
                                              JsonReplyCallback reply)
{
    // A page still loading takes the type once it completes, just before its header is written.
    m_pageReply(
        token, pageId,
        [type](const RemotePageEntry& entry) {
            entry.page->setItemsViewType(type);
            return stackHeaderJson(entry);
        },
        std::move(reply));
}

std::vector<std::pair<std::string, std::int64_t>> RemoteNavigation::viewsOfKind(int kind) const
{
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (const auto& [token, views] : m_views)
        for (const auto& view : views)
            if (view.model && view.viewId && view.model->contentKind() == kind) found.emplace_back(token, *view.viewId);
    return found;
}

std::optional<std::string> RemoteNavigation::clientOfView(std::int64_t viewId) const
{
    for (const auto& [token, views] : m_views)
        for (const auto& view : views)
            if (view.model && view.viewId == viewId) return token;
    return std::nullopt;
}

std::shared_ptr<RemoteListModel> RemoteNavigation::firstViewModelOfKind(const std::string& token, int kind) const
{
    const auto views = m_views.find(token);
    if (views == m_views.end()) return nullptr;
    // Views are appended as they are opened, so the first match is the oldest open one of that
    // kind.
    for (const auto& view : views->second)
        if (view.section.viewType == kind) return view.model;
    return nullptr;
}

void RemoteNavigation::invalidatePlayQueueViews()
{
    static constexpr int playQueueKind = 41;
    for (const auto& [token, views] : m_views)
        for (const auto& view : views)
            if (view.section.viewType == playQueueKind && view.model && view.model->contentKind() == playQueueKind)
                view.model->markStale();
}

// Finds or opens the client's view for a section. Reading items and saving a scroll position both
// come through here, so either can be the call that creates the model; later calls with the same
// section get that same model.
std::shared_ptr<RemoteListModel> RemoteNavigation::m_resolveView(const RemoteClient& client,
                                                                 const RemoteViewSection& section)
{
    auto& views = m_views[client.token];
    for (const auto& view : views)
        if (sameView(view.section, section)) return view.model;
    const int mode = client.supportsViewReload ? 2 : 1;
    auto model = m_host.makeListModel ? m_host.makeListModel(mode, section) : nullptr;
    if (!model) {
        // Indexing m_views above adds an empty list for a new client; it is taken out again so
        // that a failed request leaves no trace of the token.
        if (views.empty()) m_views.erase(client.token);
        return nullptr;
    }
    std::optional<std::int64_t> viewId;
    if (client.supportsViewReload) {
        viewId = m_viewCounter.fetch_add(1);
        // The id is set before prepare, so the model knows it from the start of its work.
        model->setRemoteViewId(*viewId);
    }
    model->prepare();
    views.push_back({section, model, viewId});
    return model;
}

bool RemoteNavigation::hasView(const std::string& token, const RemoteViewSection& section) const
{
    const auto found = m_views.find(token);
    if (found == m_views.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const ViewEntry& view) { return sameView(view.section, section); });
}

std::shared_ptr<RemoteListModel> RemoteNavigation::viewModel(const RemoteClient& client,
                                                             const RemoteViewSection& section)
{
    return m_resolveView(client, section);
}

void RemoteNavigation::fetchViewItems(const RemoteClient& client, const RemoteViewSection& section,
                                      std::uint64_t offset, std::uint64_t limit, JsonReplyCallback reply)
{
    const auto model = m_resolveView(client, section);
    if (!model) {
        reply(false, {});
        return;
    }
    // A client names any numbers: the slice stays small and its end never wraps.
    limit = std::min(limit, kMaxSliceItems);
    // For an offset 5 below the largest 64-bit value, a limit of 10 becomes 5, and offset plus
    // limit ends exactly at that largest value.
    limit = std::min(limit, std::numeric_limits<std::uint64_t>::max() - offset);
    model->writePageJson(
        offset, limit,
        [model, reply = std::move(reply)](const std::string& page) { reply(!page.empty(), page); }, false);
}

void RemoteNavigation::setViewScrollPosition(const RemoteClient& client, const RemoteViewSection& section,
                                             std::uint64_t index,
                                             const std::function<void(bool found, bool accepted)>& reply)
{
    const auto model = m_resolveView(client, section);
    if (!model) {
        reply(false, false);
        return;
    }
    // A view that exists but declines the index gives (true, false), which is distinct from the
    // (false, false) of a view that could not be made.
    reply(true, model->saveFirstVisibleItem(index));
}

void RemoteNavigation::m_closeViews(const std::string& token)
{
    const auto found = m_views.find(token);
    if (found == m_views.end()) return;
    // The list leaves the map before the models are closed, so a close that leads back here finds
    // no views and cannot disturb the loop.
    const auto views = std::move(found->second);
    m_views.erase(found);
    for (const auto& view : views)
        if (view.model) view.model->close(false);
}

void RemoteNavigation::dropClients(const std::vector<std::string>& tokens)
{
    // An empty list of tokens means every client. The names are copied first because the loop
    // below erases from the maps they come from; a token in both maps is listed twice, and its
    // second turn finds nothing left.
    std::vector<std::string> gone = tokens;
    if (gone.empty()) {
        for (const auto& [token, entry] : m_pages) gone.push_back(token);
        for (const auto& [token, views] : m_views) gone.push_back(token);
    }
    for (const auto& token : gone) {
        m_closeViews(token);
        const auto page = m_pages.find(token);
        if (page == m_pages.end()) continue;
        const auto pending = std::move(page->second.onComplete);
        m_pages.erase(page);
        m_waiting.erase(token);
        // As in openStack, an entry without a page makes the waiting writers answer false, so
        // dropped clients' requests do not stay open.
        pending(RemotePageEntry{});
    }
}

std::optional<std::int64_t> RemoteNavigation::pageIdOf(const std::string& token) const
{
    const auto found = m_pages.find(token);
    if (found == m_pages.end()) return std::nullopt;
    return found->second.id;
}

// The chain in onComplete cannot be counted, hence the separate tally. It is cleared when the page
// completes, so replies already queued to run no longer count.
std::size_t RemoteNavigation::waitingRepliesOf(const std::string& token) const
{
    const auto found = m_waiting.find(token);
    return found == m_waiting.end() ? 0 : found->second;
}

std::size_t RemoteNavigation::viewCountOf(const std::string& token) const
{
    const auto found = m_views.find(token);
    return found == m_views.end() ? 0 : found->second.size();
}

}  // namespace Corvelane::Remote
