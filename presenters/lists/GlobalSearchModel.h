// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single section of the global search page: one text searched over the sidebar's sources
// at once, results merged by relevance as each source delivers, the best hit of every source,
// and the history of chosen results while the text is empty. The same object answers the
// remote clients' search routes with its results page.
//
// Threads: the model lives on the main thread. Sources deliver on network and pool threads;
// they only ever fill the pending structures of `SearchState` (under its mutex, after checking
// the run's generation), and `publishResults` moves them into the groups on the main thread,
// so the view and the page writer read the groups without a lock.

#include "controller/app/NavigationHistory.h"
#include "controller/lists/ItemlessListModel.h"
#include "controller/lists/MenuItem.h"
#include "foundation/dispatch/DelayedCall.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/SearchResultItem.h"
#include "presenters/search/SearchViewRules.h"
#include "remote/routes/SearchRoutes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
class FavoritesIndex;
class Track;
class Album;
class Artist;
class Playlist;
}  // namespace Corvelane::Data

namespace Corvelane::Data {
class PictureSource;
}

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

struct VignetteItem;
class GlobalSearchModel;
class ListViewFactory;

// The search page's view: a strip of previous results, a strip of top results and one block
// per active category. The window layer implements it. Main thread.
class GlobalSearchView {
public:
    virtual ~GlobalSearchView() = default;
    // The model the view calls back; none once the model lets it go.
    virtual void setController(GlobalSearchModel* model) = 0;
    virtual bool viewAppeared() const = 0;
    virtual void setViewAppeared(bool appeared) = 0;
    virtual bool isViewLoaded() const = 0;
    virtual void setNeedToReloadView(bool needed) = 0;
    // A hidden strip of previous results takes no room.
    virtual void setPreviousResultsShown(bool shown) = 0;
    virtual void reloadPreviousResults() = 0;
    virtual void reloadTopResults() = 0;
    virtual void setActiveCategories(const std::vector<SearchResultCategory>& categories) = 0;
    virtual void reloadCategories() = 0;
    // The cells a strip or block shows now.
    virtual std::size_t shownItemCount(SearchResultCategory category) const = 0;
    // Puts the picture into one cell alone; bytes that are no picture clear it.
    virtual void setResultImage(SearchResultCategory category, std::size_t index,
                                const std::vector<std::uint8_t>& bytes) = 0;
};

class GlobalSearchModel final : public ItemlessListModel, public Remote::RemoteSearchModel, public GlobalSearchList {
public:
    static constexpr int kContentKind = 8;
    // A longer text is cut on a character boundary: it feeds the full-text index, the scoring
    // and the stored history.
    static constexpr std::size_t kMaxQueryBytes = 256;
    // A source that has not answered by then counts as one that found nothing.
    static constexpr std::uint64_t kSourceDeadlineMs = 15000;
    // The typing schedule: a burst of typing is searched at most once a tick; a first single
    // character on a fresh page waits before it is searched.
    static constexpr std::uint64_t kTypingTickMs = 1000;
    static constexpr std::uint64_t kFirstCharacterDelayMs = 2000;
    // What each source is asked for, per kind of result.
    static constexpr std::int64_t kHitsPerKind = 5;

    using Result = Data::SearchResultItem;
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;
    // The radio (or, with `podcasts`, podcast) directory's first page for the words; the
    // answer may come on any thread, or never.
    using DirectorySearch = std::function<void(const std::string& words, bool podcasts,
                                               std::function<void(std::vector<VignetteItem>)> answer)>;

    struct Sources {
        std::shared_ptr<Data::LibraryDatabase> database;
        std::shared_ptr<Data::LibraryPreferences> preferences;
        ClientLookup clients;
        DirectorySearch directory;
        // The keys of the sidebar's sections now: the only keys a remote client may choose.
        std::function<std::vector<std::uint32_t>()> sectionKeys;
        std::function<bool()> offline;
        // The favourites index of the streaming services and the services signed in now.
        std::function<std::shared_ptr<Data::FavoritesIndex>()> favoritesIndex;
        std::function<std::set<Streaming::Service>()> signedInServices;
        // Whether the play queue mirrors the iTunes player (it then takes no tracks), and the
        // step that replaces the queue by one track and plays it. Main thread.
        std::function<bool()> queueMirrorsItunes;
        std::function<void(Data::Track track)> playTrack;
        // Puts the track after the playing one (`next`) or at the queue's end. Main thread.
        std::function<void(Data::Track track, bool next)> queueTrack;
        // Opens a page, recording it in the navigation history. Main thread.
        std::function<void(const Data::NavItem& item)> navigate;
        // Where result pictures at a web address are fetched; none fetches nothing.
        std::function<std::shared_ptr<Data::PictureSource>()> pictures;
    };

    // What the sources deliver, waiting for the next publication. Guarded by `resultsMutex`.
    struct SearchState {
        std::mutex resultsMutex;
        std::vector<Result> pendingTracks, pendingAlbums, pendingArtists, pendingComposers, pendingPlaylists;
        // Directory results and best hits, moved over (not re-sorted) at each publication.
        std::vector<Result> pendingRadios, pendingPodcasts;
        std::map<std::int32_t, Result> pendingTops;
        // Sources of the current run that have delivered or were given up: each is counted once.
        std::set<std::int32_t> closedSources;
        std::atomic<std::int64_t> generation{0};

        std::mutex queryMutex;
        bool queryWorkerRunning = false;
        std::string pendingQuery;
    };

    GlobalSearchModel(AppController* appController, ListModelMode mode, std::string query,
                      std::vector<std::uint32_t> activeSources, Sources sources);
    ~GlobalSearchModel() override;

    // --- list model ---
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isEmpty() const override { return false; }
    bool isComplete() const override { return true; }
    void reload(bool) override { reload(); }
    void buildMoreMenu() override;
    // The results page, or the history page while the text is empty; a model that has not
    // searched yet answers once its search has delivered.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool clearFirst) override;

    // --- remote search routes ---
    void setSearchText(const std::string& text) override;
    // Only keys of the sidebar's sections, each once, in the order given.
    void setActiveSources(const std::vector<std::uint32_t>& sources) override;
    // An earlier completion still waiting is answered first with the page as it stands.
    void setPendingCompletion(std::function<void(bool flag)> completion) override;
    // One search run over the active sources, or the history while the text is empty. A
    // library that answers within the brief look at the end of the start is published (and a
    // waiting completion answered) before this returns.
    void reload() override;

    // --- typing in the search field ---
    std::string appliedQuery() const override;
    std::uint64_t searchGeneration() const override;
    void startFirstCharacterSearch(const std::string& query) override;
    bool storePendingQuery(const std::string& query) override;
    void startQueryWatcher() override;
    void setAppliedQuery(const std::string& query) override;

    const std::string& query() const { return m_query; }
    const std::vector<std::uint32_t>& activeSources() const { return m_activeSources; }
    bool needsInitialSearch() const { return m_needsInitialSearch; }
    SearchState& searchState() { return *m_state; }

    // Plays a chosen track or opens the page of a chosen album, artist or playlist, and
    // records the query and the result in the histories. Main thread.
    void activateResult(const Result& result);
    // The row menu of a track result: play next, add to the play queue and, when the library
    // has plain playlists, add to one; each entry fetches the track as a pick does. Empty for
    // any other result or while the queue mirrors the iTunes player. Main thread.
    std::vector<MenuItem> resultMenu(const Result& result);
    // Opens the page of every result of one kind (1 tracks, 2 albums, 4 artists or, with
    // `composers`, composers, 8 playlists) or of the radios or podcasts. Main thread.
    void showAllResults(std::uint32_t type, bool composers);
    void showAllRadioResults(bool podcasts);

    // Puts a chosen result first in "SearchResultsHistory": the same entry (type, library id,
    // service and service id) moves to the front, else the oldest goes once 11 are stored.
    // Main thread, as every history update, so no two of them interleave.
    static void addResultToHistory(Data::LibraryPreferences& preferences, const Result& result);

    // The result builders, shared by every source. Pure; any thread.
    static Result makeTrackResult(Data::Track& track, Data::ObjectSource source, const std::string& query);
    static Result makeAlbumResult(Data::Album& album, Data::ObjectSource source, const std::string& query);
    static Result makeArtistResult(const Data::Artist& artist, Data::ObjectSource source, const std::string& query,
                                   bool artistIsComposer);
    static Result makePlaylistResult(const Data::Playlist& playlist, Data::ObjectSource source,
                                     const std::string& query);
    static Result makeDirectoryResult(const VignetteItem& item, Data::ObjectSource source, const std::string& query);

    // --- the view ---
    // Where the view comes from in the window; none in headless runs and remote requests.
    std::shared_ptr<ListViewFactory> viewFactory;
    // Binds the view that shows this model (the window layer creates it).
    void attachView(std::shared_ptr<GlobalSearchView> view);
    // The factory's view, bound when the page opens the list; none without a factory.
    void createView() override;
    // Lets the view go. Any thread: off the main thread the release is posted to the main
    // queue rather than waited for, so a main thread waiting on the caller cannot lock up.
    void destroyView();
    const std::shared_ptr<GlobalSearchView>& view() const { return m_view; }
    // Redraws the strips and the active categories; a view not on screen yet is redrawn once
    // more after kViewRetryMs, when it is loaded by then.
    void reloadView(std::size_t firstItem, bool restoreScroll) override;
    static constexpr std::uint64_t kViewRetryMs = 200;
    // A result cell's picture, fetched in the background at 320 pixels: the stored picture
    // when `hasImageId` (even when its row turns out to be missing), else the one at
    // `imageUrl`. It reaches the view only while the search that found the result is the
    // current one. Main thread.
    void requestResultImage(int collectionId, std::int64_t imageId, bool hasImageId, const std::string& imageUrl);
    // Puts a fetched picture into the first result of the collection with that picture
    // reference, when the view shows that cell. Main thread.
    void showResultImage(int collectionId, std::int64_t imageId, bool hasImageId, const std::string& imageUrl,
                         const std::vector<std::uint8_t>& bytes);
    static constexpr std::uint32_t kResultImageSize = 320;

    // Results the view reads after it was told to reload. Main thread.
    std::vector<Result> historicResults;
    std::map<std::int32_t, Result> topResults;
    std::vector<Result> resultTracks, resultAlbums, resultArtists, resultComposers, resultPlaylists, resultRadios,
        resultPodcasts;
    // Told in the application after each publication, with whether the run goes on.
    std::function<void(bool runGoesOn)> onResultsShown = [](bool) {};

private:
    struct Run;
    void m_startSource(const std::shared_ptr<Run>& run, std::int32_t key);
    void m_searchLibrary(const std::shared_ptr<Run>& run);
    // At the end of a run's start: finishes the library source here when its answer comes
    // within a brief look. Main thread.
    void m_takeLibraryAnswer(const std::shared_ptr<Run>& run);
    void m_searchMyMusic(const std::shared_ptr<Run>& run);
    void m_searchCatalog(const std::shared_ptr<Run>& run, std::int32_t key);
    void m_searchDirectory(const std::shared_ptr<Run>& run, std::int32_t key);
    // Off the main thread: merges what a source found, once per source and run, and hands
    // its count to the main thread. False when the run moved on or the source was closed.
    bool m_deliver(const std::shared_ptr<Run>& run, std::int32_t key, const std::function<void(SearchState&)>& merge);
    void m_finishOnMain(const std::shared_ptr<Run>& run);
    // The same from a task off the main thread that holds the model: the reference goes along
    // and is let go on the main queue after the finish.
    static void m_finishHeldOnMain(std::shared_ptr<GlobalSearchModel> model, const std::shared_ptr<Run>& run);
    void m_finishSource(const std::shared_ptr<Run>& run);
    void m_publishResults(bool isLast);
    void m_loadHistory();
    void m_answerCompletion();
    void m_answerEarlierAtOnce();
    void m_queryTick();
    std::string m_pageJson() const;
    void m_showAll(const char* headerKey, Data::NavViewType page, bool option);
    // Hands the track of a track result to `use` on the main thread: a library track at once,
    // a service's track once its service answered. False when a library track does not load.
    bool m_withTrack(const Result& result, std::function<void(Data::Track track)> use);

    std::string m_query;
    bool m_needsInitialSearch = true;
    std::unique_ptr<SearchState> m_state;
    std::vector<std::uint32_t> m_activeSources;
    Sources m_sources;
    std::function<void(bool)> m_completion;
    std::shared_ptr<Run> m_run;
    // The deadlines of the running sources, and the typing timers. Main thread.
    std::map<std::int32_t, Util::DelayedCall> m_deadlines;
    Util::DelayedCall m_queryWatcher;
    Util::DelayedCall m_firstCharacter;
    bool m_idleOnce = false;
    std::shared_ptr<GlobalSearchView> m_view;
    Util::DelayedCall m_viewRetry;
    // A page answered at once even while its search has not started: an earlier request
    // handed its place to a newer one.
    bool m_answerAtOnce = false;
};

}  // namespace Corvelane::Controller
