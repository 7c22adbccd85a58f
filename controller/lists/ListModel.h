// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model of one list section of a page: a grid of albums, a table of tracks, a settings
// list. The same object serves the application window and, without a view, the remote
// clients, which read pages of items as JSON. Every concrete model derives from a family
// base; the root gives the common state and the defaults of the optional operations.
// Every member runs on the main thread.

#include "controller/lists/MenuItem.h"
#include "foundation/records/StreamingService.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Controller {

class AppController;
// The clients whose favourites count: services with credentials whose client is signed in,
// in the services' order. Any thread.
using SignedInClients = std::function<std::vector<std::shared_ptr<Streaming::StreamingServiceClient>>()>;

enum class ListModelMode : std::int32_t {
    // Shown in the application window: a view exists between open and close.
    App = 0,
    // Headless, for a remote client without events: a sort change only marks a reload.
    RemoteRequest = 1,
    // Headless, for a remote client with events: listens to the library and asks for a
    // view reload event after each reload.
    RemoteClient = 2,
};

struct IndexLetter {
    std::string letter;
    std::int64_t index = 0;
};

struct SortCriterion {
    std::int64_t criterion = 0;
    bool ascending = true;
};

class ListModel : public std::enable_shared_from_this<ListModel> {
public:
    using PageReply = std::function<void(const std::string& page)>;
    // What a view toolkit keeps for the section; absent without a window.
    struct ViewHandle;

    // `paused` starts as the player stands: paused exactly when its output is paused.
    ListModel(AppController* appController, ListModelMode mode);
    virtual ~ListModel();
    ListModel(const ListModel&) = delete;
    ListModel& operator=(const ListModel&) = delete;

    // Called once by the page after creation: prepare, the tile size, the view in App mode.
    virtual void open(double requestedItemSize);
    // The page drops the section; with saveState the view state is stored first.
    virtual void close(bool saveState);
    virtual bool saveFirstVisibleItem(int) { return false; }
    virtual int contentKind() const = 0;
    virtual double viewHeight() const { return 200.0; }
    virtual bool isLocalContent() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void computeIndexLetters() {}
    virtual bool showsIndexLetters() const { return false; }
    virtual void setSortCriteria(const std::vector<SortCriterion>&) {}
    virtual void setSortOption(bool) {}
    virtual void setGroupByFirstKey(bool) {}
    virtual void bakeSortOrder() {}
    virtual void setItemSize(bool liveResizing, double size);
    // Refetches the items; ignored while a reload runs.
    virtual void reload(bool restoreScroll) = 0;
    // Marks the item holding the playing track; `favorite` is set when its favourite state
    // just changed.
    virtual void updatePlayingItem(std::optional<bool> favorite) = 0;
    virtual void buildMoreMenu() = 0;
    virtual void setPlaybackState(int state) { paused = state == 2; }
    // Whether the model has read all its rows; one still loading takes changes in anyway.
    virtual bool isComplete() const { return true; }
    // The section header follows whether audio plays (its play button, its lock).
    virtual void refreshHeader(bool /*playing*/) {}
    virtual void setAudioSettingsLocked(bool) {}
    virtual void revealPlayingItem() {}
    virtual bool checkContentAvailable() { return true; }
    // Without a window toolkit there is nothing to redraw, scroll or create.
    virtual void reloadView(std::size_t, bool) {}
    virtual void restoreScrollPosition() {}
    virtual std::size_t firstVisibleItem() const { return 0; }
    // One page of items as JSON through `reply`; with `reset` the items are dropped first.
    virtual void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) = 0;
    // The selection over the first selectableCount() items; a model without items of its
    // own keeps none.
    virtual bool hasSelection() const { return !m_selection.empty(); }
    virtual bool canSelectPrevious() const { return !m_selection.empty() && m_selection.front() > 0; }
    virtual bool canSelectNext() const { return !m_selection.empty() && m_selection.front() + 1 < selectableCount(); }
    virtual void selectNext();
    virtual void selectPrevious();
    virtual void selectionDidChange() {}
    // The selection, ascending; an empty vector clears it.
    virtual std::vector<std::size_t> selectedIndexes() const { return m_selection; }
    virtual void setSelectedIndexes(const std::vector<std::size_t>& indexes);
    virtual bool canCopy() const { return false; }
    // The tracks document of the selection; empty when nothing was copied.
    virtual std::string copy() { return {}; }
    virtual bool canCut() const { return false; }
    // Copy, then delete; the text is handed out only when the copy holds something.
    virtual std::string cut();
    virtual bool canDelete() const { return false; }
    virtual void deleteSelection(bool) {}
    virtual bool canPaste(const std::string&) const { return false; }
    virtual void paste(const std::string&) {}
    virtual bool playFrom(std::size_t, bool) { return false; }
    // A play button of an item: pauses or resumes when the item is the playing one and the
    // player holds a track, and otherwise plays from the item.
    bool playOrPause(std::size_t index);
    virtual bool playNext(const std::vector<std::size_t>&) { return false; }
    virtual bool addToPlayQueue(const std::vector<std::size_t>&) { return false; }
    virtual bool addToPlaylist(std::int64_t, const std::vector<std::size_t>&) { return false; }
    virtual bool addToStreamingPlaylist(Streaming::Service, const std::string&, const std::vector<std::size_t>&)
    {
        return false;
    }
    virtual void prepare() {}
    virtual void loadMoreIfNeeded(bool) {}
    virtual void createView() {}
    virtual void destroyView() {}

    // `count` letters spread evenly over indexLetters, the first always kept; all of them
    // for a negative count or one not below their number, none for 0.
    std::vector<IndexLetter> indexLettersForHeight(std::int64_t count) const;
    // How many letters of `letterHeight` fit a bar of `barHeight` after its 40-point margin.
    // Never negative: a bar too short for one letter shows none rather than all.
    static std::int64_t indexLetterCountForHeight(double barHeight, double letterHeight);
    // Asks the remote server to send the view reload event of `viewId` to the first client
    // holding that view. Nothing without a remote control or for a negative id. Main thread.
    static void sendRemoteViewUpdate(std::int64_t viewId, Remote::RemoteControl* remoteControl);
    // Counts the reloads started; a family's reply carrying an older number is late and is
    // dropped.
    std::uint64_t fetchGeneration() const { return m_fetchGeneration; }

    ViewHandle* view = nullptr;
    std::string title;
    // What the list's grid says while it holds nothing and fills its page: what the list would
    // show. Empty: the grid says nothing.
    std::string emptyNote;
    bool expanded = true;
    // False while the list is one section of a page of several; it fills its page otherwise.
    bool isStandalone = true;
    std::function<void(std::vector<std::string>)> onBreadcrumbChanged = [](std::vector<std::string>) {};
    std::function<void(const std::string&)> onSummaryChanged = [](const std::string&) {};
    float playlistImageAspectRatio = 1.0f;
    double itemSize = 190.0;
    double imageAspectRatio = 1.0;
    double backingScaleFactor = 1.0;
    std::optional<std::size_t> fetchLimit;
    std::function<void(bool)> onInitialLoadDone = [](bool) {};
    bool paused = false;
    std::int64_t initialFirstVisibleItem = 0;
    std::int64_t remoteViewId = -1;
    AppController* const appController;
    const ListModelMode mode;
    bool reloadNeeded = false;
    // The page requests waiting for the running (or next) reload (pendingPageRequest), in
    // arrival order; each is answered exactly once.
    std::vector<std::function<void(bool)>> pendingPageRequests;
    std::atomic<bool> loading{false};
    // A reload was asked while one ran (a change set, a sort change): it runs once the running
    // fetch has published.
    bool reloadAgain = false;
    std::optional<Streaming::Service> service;
    std::optional<std::size_t> playingItemIndex;
    std::vector<MenuItem> moreMenu;
    std::vector<IndexLetter> indexLetters;

protected:
    // The number of items a selection may cover.
    virtual std::size_t selectableCount() const { return 0; }
    // A page asked for before the items are loaded (or while a reload is due) waits for the
    // reload: true when the request was kept for then.
    bool m_deferPageUntilLoaded(bool loaded, std::size_t offset, std::size_t limit, const PageReply& reply);
    // A family's reload: while one runs, only remembered (reloadAgain). `fetch` fills the
    // items and gets a completion that counts once: further calls are ignored, a call off the
    // main thread is carried there, and a completion dropped without a call (a fetch that
    // threw or gave up) counts as a failure. Only this completion clears `loading`; it then
    // answers the waiting page requests, runs the reload asked meanwhile, or tells a remote
    // client with events that its view changed.
    // `shown` runs in App mode once a fetch has published, after `loading` was cleared.
    void m_reloadWith(const std::function<void(std::function<void(bool)>)>& fetch,
                      std::function<void(bool ok)> shown = {});
    // A completion for work whose answer may come on any thread, twice, or never: the first
    // call runs `publish` on the main thread; dropped unanswered, it counts as a failure.
    static std::function<void(bool)> m_answerOnceOnMain(std::function<void(bool)> publish);
    // A next page of a paged list: `loading` is held until `fetch` answers (once, on the main
    // thread; a throw or a dropped completion is a failure), then `then` runs and a reload
    // asked meanwhile starts.
    void m_fetchNextPageWith(const std::function<void(std::function<void(bool)>)>& fetch,
                             std::function<void(bool)> then);
    // Whether a page of [offset, offset + limit) needs a next page first: it reaches beyond
    // the `held` items and the `requested` ones while the source has `total`. Never
    // overflows, whatever the client sent.
    static bool m_pageNeedsNextPage(std::size_t offset, std::size_t limit, std::size_t held,
                                    std::int64_t requested, std::int64_t total);
    // A paged family's page: written at once, or (when it reaches beyond the `held` items and
    // the `requested` ones of a source of `total`) after the next page, with an empty page
    // (offset and limit 0) when that brought nothing or failed. One answer either way.
    // `heldNow` counts the items, `write` writes a page of the model it is given.
    void m_writePageOrFetchNext(std::size_t offset, std::size_t limit, std::int64_t requested, std::int64_t total,
                                const PageReply& reply, const std::function<std::size_t(const ListModel&)>& heldNow,
                                const std::function<void(std::function<void(bool)>)>& fetchNext,
                                std::function<void(ListModel&, std::size_t, std::size_t, const PageReply&)> write);

    bool m_loaded = false;
    std::uint64_t m_fetchGeneration = 0;

    std::vector<std::size_t> m_selection;
};

}  // namespace Corvelane::Controller
