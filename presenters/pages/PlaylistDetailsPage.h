// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page of one playlist under a playlist header: a library playlist (the library's own
// albums and tracks views included), an iTunes/Music playlist or a streaming playlist. It
// shows one section, album tiles or track rows, keeps its header current while the library
// changes, and subscribes to streaming playlists. Main thread; service answers are moved to
// the main queue before they touch the page.

#include "controller/lists/MenuItem.h"
#include "library/playlists/Playlist.h"
#include "presenters/pages/StackPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
struct DbChangeSet;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

// The header's info line: the albums text first when `albums` is given, then the tracks text,
// then the duration in whole seconds (cut off) when it is above zero, joined by " - ". Any
// thread.
std::string playlistInfoLine(std::optional<std::int64_t> albums, std::int64_t tracks, double seconds);

// How many filters a playlist applies: its filter-browser criteria, and for a smart playlist
// the top-level rules of its rule (a comparison 1, an and or or its parts, a not the parts of
// its first part or 1 for a comparison there, a constant nothing). Any thread.
int activeFilterCount(const Data::Playlist& playlist);

// The display a stored view-type text gives: streaming pages keep 1 and 4 and read anything
// else as 2; iTunes pages read any whole number, and 1 for an empty or unreadable text.
std::int32_t streamingPlaylistViewType(const std::string& stored);
std::int32_t itunesPlaylistViewType(const std::string& stored);

class PlaylistDetailsPage : public StackPage {
public:
    // `viewTypeOverride` (1 rows, 2 tiles) wins over the stored display at every load.
    PlaylistDetailsPage(PlaylistRef playlist, std::optional<std::int32_t> viewTypeOverride);
    ~PlaylistDetailsPage() override;

    // Also for the pages of the library's albums and tracks views.
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override
    {
        return showsPlaylistHeader ? PageHeaderType::playlist : PageHeaderType::none;
    }
    // 0 tiles, 1 rows, taken at the next load: stored per service for streaming playlists, in
    // "ItunesPlaylistViewType" for iTunes ones, kept by the page alone for library ones. Other
    // modes change nothing.
    void setVignettesViewType(int mode) override;
    std::optional<PlaylistRef> playlistRef() const override { return playlist; }
    Data::PlaylistType playlistType() const override { return shownType; }
    // Loads the page: header, section and display; library pages also start following the
    // library (one listener whatever the number of loads). Streaming pages complete once the
    // service answered, or at once when it has no client.
    void buildSections(std::function<void()> completion) override;
    // Subscribes to (true) or leaves (false) a streaming playlist. `done` learns the outcome
    // once on the main queue; a failure also shows "ErrorSettingPlaylistFavorite". Pages of
    // other playlists answer false at once.
    void setFavorite(bool favorite, std::function<void(bool)> done) override;

    // The filter browser of library playlists (none for the others): the 20 criteria by their
    // collated names; the stored columns with their values, each restricted by the columns
    // to its left (stored ids outside the 20 are skipped, vanished choices dropped); and
    // `applyFilterValues`, which recomputes the columns from `columnIndex` on, stores the
    // result once when `reload` is set, and shows the counts of what is stored.
    std::vector<Data::FilterCriteriaName> filterCriteriaNames() const override;
    std::vector<Data::FilterBrowserColumn> filterValues() const override;
    void applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t columnIndex,
                           bool reload) override;

    // The sort: the criteria the kind of playlist and display offer, the stored sort of that
    // kind (a stored key the list does not offer is dropped on reading), the editor's mode
    // and switches, and whether the edited sort differs from the stored one.
    PageSortKind sortKind() const override;
    std::string sortTitle() const override;
    std::string sortOptionTitle() const override;
    void setSortOptionActive(bool on) override;
    bool canSortGrouping() const override;
    void setSortGroupingActive(bool on) override;
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return shownType == Data::PlaylistType::localRecentlyAdded; }
    void setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll) override;
    void resetSort() override;
    // The sort keys the page offers, in criteria-index order.
    std::vector<std::int32_t> sortKeys() const;

    // Refills `moreMenu` and tells `moreMenuChanged`. Library views get no menu.
    virtual void rebuildMoreMenu();
    // A change set of the library: the header is read again when this playlist's rows, or
    // any playlist track row, went; the menu alone is rebuilt when only other playlists
    // changed. At most one membership query however many rows changed.
    void onLibraryChanged(const Data::DbChangeSet& changes);

    bool listensToLibrary() const { return m_changeListener.has_value(); }
    // True from a library change that touches the page until its header shows what the
    // database holds since.
    bool followsAChange() const { return m_changeRead != ChangeRead::none || m_entryLookups > 0; }

    const PlaylistRef playlist;
    std::optional<std::int32_t> viewTypeOverride;
    // 1 rows, 2 tiles, 4 (streaming) rows; the display of the last load.
    std::int32_t shownViewType = 1;
    Data::PlaylistType shownType = Data::PlaylistType::normal;
    bool showsPlaylistHeader = true;
    // A library page built for the window's albums or tracks views: no more menu.
    bool isLibraryView = false;
    std::vector<MenuItem> moreMenu;
    std::function<void()> moreMenuChanged;
    // Asked on the main queue after each load of a library playlist and after a header
    // reload: the window refreshes its toolbar for the page.
    std::function<void()> toolbarChanged;

private:
    void m_loadStreaming(std::function<void()> completion);
    void m_loadItunes(std::function<void()> completion);
    void m_loadLocal(std::function<void()> completion);
    // The build of a library playlist's page once its record is read (none: not found).
    void m_showLocal(const std::optional<Data::Playlist>& record, std::function<void()> completion);
    // The one header fill of library playlists, for a load and for a library change alike;
    // a load's figures come later, on the main queue.
    void m_fillLibraryHeader(const Data::Playlist& record, bool figuresLater);
    void m_readFiguresLater(const Data::Playlist& record);
    // A change the page follows: its record and figures are read on the database thread,
    // queued behind what waits there, and shown at once on the main queue, which never waits
    // for them. Changes that come meanwhile are followed by one more read.
    void m_followChange();
    void m_askWhetherEntriesChanged(std::string rowids, bool playlistsChanged);
    void m_takeChangedRecord(const Data::Playlist& record, std::pair<std::int32_t, double> figures,
                             std::optional<std::int64_t> albums);
    void m_changeReadEnded();
    // The service's answer, on the main queue.
    void m_applyStreamingPlaylist(const Data::Playlist& record);
    void m_setSection(Data::StackContentKind tiles, Data::StackContentKind rows,
                      std::shared_ptr<const Data::Playlist> record = nullptr);
    void m_headerChanged();
    void m_postToolbarRefresh();
    // After a subscription: the service's playlists in the playlists panel and the sidebar's
    // playlist shortcuts follow the service's list fetched again.
    void m_refreshPlaylistViews(Streaming::Service service);
    Data::LibraryDatabase* m_database() const;
    const Data::LibraryPreferences* m_preferences() const;
    std::string m_storedText(const std::string& key) const;
    std::vector<Data::TrackSortDescriptor> m_descriptors(const std::vector<PageSortCriterion>& criteria) const;
    std::vector<PageSortCriterion> m_criteria(const std::vector<Data::TrackSortDescriptor>& descriptors) const;

    // Counts the header figures' reads: only the last one asked fills the line.
    std::uint64_t m_figuresAsked = 0;
    // Counts the records read for a build: only the last one asked builds the page.
    std::uint64_t m_recordsAsked = 0;
    // The completions of the builds asked since the last one shown.
    std::vector<std::function<void()>> m_buildsWaiting;
    std::function<void()> m_takeWaitingBuilds();
    enum class ChangeRead { none, reading, readingAndAgain };
    ChangeRead m_changeRead = ChangeRead::none;
    // The entry look-ups of changed playlist entries still out.
    int m_entryLookups = 0;
    std::optional<std::uint64_t> m_changeListener;
    // The database the listener was registered with, kept so that it is removed there.
    std::shared_ptr<Data::LibraryDatabase> m_listenedDatabase;
};

}  // namespace Corvelane::Controller
