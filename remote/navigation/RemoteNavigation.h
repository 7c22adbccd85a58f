// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each remote client has open: its page (with the reply that waits for the page to
// complete) and the list models behind the views it asked for, keyed by the client's token.
// Pages and list models belong to the main thread, so every member runs there and the
// replies leave from there.

#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"
#include "remote/navigation/RemoteStackPage.h"
#include "remote/navigation/StackDocuments.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

// The requesting client as the token check gave it.
struct RemoteClient {
    std::string token;
    bool supportsViewReload = false;
};

// The application's pages, list models and sidebar. Main thread, but for pageRequested.
struct RemoteNavigationHost {
    // A page request for the item has arrived on a server thread and has been handed to the
    // main queue: what the page reads first may get ready meanwhile. Nothing is read or built
    // here. Any thread.
    std::function<void(const Data::NavItem&)> pageRequested;
    // The page of an item for a headless client (mode 2 with view reload, else 1); null
    // when the item cannot be shown.
    std::function<std::shared_ptr<RemoteStackPage>(const Data::NavItem&, int mode)> buildStackPage;
    // The list model of a view (same modes); null when no model lists that content kind.
    std::function<std::shared_ptr<RemoteListModel>(int mode, const RemoteViewSection&)> makeListModel;
    // The sidebar's top-level entries.
    std::function<std::vector<Data::SourceListItem>()> sidebar;
};

class RemoteNavigation : public std::enable_shared_from_this<RemoteNavigation> {
public:
    // At most this many items are asked of a model in one slice.
    static constexpr std::uint64_t kMaxSliceItems = 1000;

    explicit RemoteNavigation(RemoteNavigationHost host);
    ~RemoteNavigation();

    // Opens a page for the client and answers with its stack document once the page has
    // built its views; (false) when the page cannot be shown. The client's earlier page and
    // views end. `genres`: the client shows genre tabs.
    void openStack(const RemoteClient& client, const Data::NavItem& item, bool genres, JsonReplyCallback reply);
    // The header (or sort options) of the client's page of that id: at once when the page is
    // complete, else when it completes; (false) when the client's page has another id.
    void headerOfPage(const std::string& token, std::int64_t pageId, JsonReplyCallback reply);
    void sortOptionsOfPage(const std::string& token, std::int64_t pageId, JsonReplyCallback reply);
    // The filters editor document of the client's page of that id, the same way.
    void filtersOfPage(const std::string& token, std::int64_t pageId, JsonReplyCallback reply);
    // A change of the page's sort, applied to the page and to the list model of its first
    // view; answered with the sort options, ("") when the change names nothing, (false)
    // when there is no such page or, for baking, no list model.
    struct SortChange {
        enum class Kind { change, revert, bake } kind = Kind::change;
        std::optional<bool> optionActive;
        std::optional<bool> groupingActive;
        std::optional<std::vector<RemoteSortCriterion>> criteria;
        bool forAllViews = false;
    };
    void changeSortOfPage(const std::string& token, std::int64_t pageId, SortChange change, JsonReplyCallback reply);
    // An edit of the page's filters editor, answered with the edit's document ("" when the
    // page refuses it, (false) when there is no such page). A change marks the client's views
    // of the page to refetch their items; other clients' views and no event are touched.
    void editFiltersOfPage(const std::string& token, std::int64_t pageId, FilterEdit edit, JsonReplyCallback reply);

    // Switches the page's items to vignettes (0) or rows (1), then answers with its header,
    // at once or when the page completes.
    void setItemsViewTypeOfPage(const std::string& token, std::int64_t pageId, int type, JsonReplyCallback reply);
    // One slice of a view's items; the view's model is made on first use.
    void fetchViewItems(const RemoteClient& client, const RemoteViewSection& section, std::uint64_t offset,
                        std::uint64_t limit, JsonReplyCallback reply);
    // Stores where the client scrolled to: reply(found, accepted).
    void setViewScrollPosition(const RemoteClient& client, const RemoteViewSection& section, std::uint64_t index,
                               const std::function<void(bool found, bool accepted)>& reply);

    // Whether the client has opened that view; its model, made and prepared on first use
    // (null when no model lists the view's kind).
    bool hasView(const std::string& token, const RemoteViewSection& section) const;
    std::shared_ptr<RemoteListModel> viewModel(const RemoteClient& client, const RemoteViewSection& section);

    // (token, view id) of every view whose model lists that content kind and has a view id.
    std::vector<std::pair<std::string, std::int64_t>> viewsOfKind(int kind) const;
    // The first client, in token order, holding a model with this view id.
    std::optional<std::string> clientOfView(std::int64_t viewId) const;
    // The model of the client's first view whose section lists that content kind; null when
    // the client has none.
    std::shared_ptr<RemoteListModel> firstViewModelOfKind(const std::string& token, int kind) const;
    // Marks the play-queue views stale, so their next page is built afresh.
    void invalidatePlayQueueViews();

    // Forgets the clients' pages and views (every client when `tokens` is empty): their
    // models are closed and a reply still waiting for a page is answered (false).
    void dropClients(const std::vector<std::string>& tokens);

    // Tests.
    std::optional<std::int64_t> pageIdOf(const std::string& token) const;
    std::size_t viewCountOf(const std::string& token) const;
    std::size_t waitingRepliesOf(const std::string& token) const;

private:
    struct ViewEntry {
        RemoteViewSection section;
        std::shared_ptr<RemoteListModel> model;
        std::optional<std::int64_t> viewId;  // clients with view reload only
    };
    // The document for a complete page; nothing for a failure.
    using DeferredWriter = std::function<std::optional<std::string>(const RemotePageEntry&)>;

    void m_pageReply(const std::string& token, std::int64_t pageId, DeferredWriter write, JsonReplyCallback reply);
    // The stack document of the page `pageId` once it has built its views. `complete` is
    // what the page last reported of its loading.
    void m_writeStack(const RemoteClient& client, std::int64_t pageId, const std::weak_ptr<RemoteStackPage>& page,
                      bool complete, const Data::NavItem& item, bool genres, const JsonReplyCallback& reply);
    void m_pageCompleted(const std::string& token, std::int64_t pageId, bool complete);
    std::shared_ptr<RemoteListModel> m_resolveView(const RemoteClient& client, const RemoteViewSection& section);
    void m_closeViews(const std::string& token);

    RemoteNavigationHost m_host;
    std::map<std::string, RemotePageEntry> m_pages;
    std::map<std::string, std::vector<ViewEntry>> m_views;
    // Replies waiting for each client's page to complete (tests).
    std::map<std::string, std::size_t> m_waiting;
    std::atomic<std::int64_t> m_pageCounter{0};
    std::atomic<std::int64_t> m_viewCounter{0};
};

}  // namespace Corvelane::Remote
