// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor of the shown page without its panel: the rules of the page's smart
// playlist as rule rows, written back with undo, and the page's filter columns with the
// values picked in them; where the panel sits. Main thread; the database work waits for the
// database thread.

#include "controller/app/PresenterPorts.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/FilterBrowserColumn.h"
#include "presenters/filters/SmartRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class StackPage;
class UndoStack;

// Stored as its number in "FiltersEditorPanelDockedState".
enum class FiltersEditorDocking : std::int32_t { hidden = 0, floating = 1, dockedLeft = 2, dockedRight = 3 };

// 0 all, 1 any, 2 none.
enum class RulesCompound : std::int32_t { all = 0, any = 1, none = 2 };

class FiltersEditorPresenter : public FiltersEditorPort, public std::enable_shared_from_this<FiltersEditorPresenter> {
public:
    struct Host {
        std::shared_ptr<Data::LibraryDatabase> database;
        std::shared_ptr<Data::LibraryPreferences> preferences;
        UndoStack* undoStack = nullptr;
        // The page the content area shows; null without one.
        std::function<std::shared_ptr<StackPage>()> currentPage;
        // Moves the panel to the new place; it still sees the old `dockedState`.
        std::function<void(FiltersEditorDocking)> movePanel;
        // The file type names the file-type criterion offers.
        std::vector<std::string> fileTypes;
    };

    explicit FiltersEditorPresenter(Host host);
    // Lets the panel go as detachView does.
    ~FiltersEditorPresenter() override;

    // Where the panel starts: the stored placement when "FiltersEditorPanelVisible" holds a
    // non-zero decimal number (floating when that placement is unreadable), else hidden.
    static FiltersEditorDocking dockingAtStart(const Data::LibraryPreferences& preferences);

    bool panelVisible() const override { return dockedState != FiltersEditorDocking::hidden; }
    void setDockedState(FiltersEditorDocking state);
    // Reads the shown page's playlist, its rules and its filter columns again. Left for a page
    // that is no smart playlist, an editor that showed a smart playlist's rules is put away;
    // on the next smart playlist's page (that one or another) it shows again where it was.
    void reload() override;
    // A change set of the library: refreshes the view at once when it touches what the
    // editor shows, or re-reads the shown playlist first (on a later main-queue turn) when its
    // own row changed. The watched smart playlists are read once per change set, and the
    // inserted tracks are matched against each in one query.
    void onLibraryChanged(const Data::DbChangeSet& changes) override;
    // The posted step of onLibraryChanged.
    void refreshShownPlaylist();
    // Writes `ruleRows` joined by `compound` into the shown smart playlist, undoable under
    // "PlaylistsUndoChangeFilter". Refused while the rules are read-only.
    void applyRulesChange(RulesCompound compound);
    // The values picked in column `columnIndex`; an all-entry among them selects everything.
    void selectFilterValue(std::size_t columnIndex, const std::vector<Data::FilterValue>& picked);
    void loadRuleRows(const Data::Playlist& playlist);
    // Puts the kept record back and files the reverse step.
    void restorePlaylist(const Data::Playlist& kept);
    // "FiltersEditorRulesRowHeight" as a number; 100 when empty or not a number.
    static double rulesRowHeight(const Data::LibraryPreferences& preferences);
    // The same from this editor's store (100 without one).
    double storedRulesRowHeight() const;
    // Whether "FiltersEditorPresetsExpanded" says the presets box is open: yes unless it is
    // a whole integer that is 0 (empty text, another text or a failed read mean open).
    static bool presetsExpanded(const std::string& stored);
    bool presetsExpanded() const;
    // Keeps the panel's proportions (the height of its rules pane, as "FiltersEditorRulesRowHeight"
    // with two decimals whatever the locale) and lets the panel go: neither hook below is
    // called afterwards. Nothing is stored without a panel. When the application saves its
    // state, and at destruction.
    void detachView() override;

    FiltersEditorDocking dockedState = FiltersEditorDocking::hidden;
    RulesCompound rulesCompound = RulesCompound::all;
    std::vector<Data::SmartRuleRow> ruleRows;
    // The rule tree holds a rule the rows cannot show: editing it would drop that rule, so
    // the rules are shown and never written.
    bool rulesReadOnly = false;
    std::vector<Data::FilterBrowserColumn> filterColumns;
    // The view refreshes: (filters only, filters unchanged, keep the value window).
    std::function<void(bool, bool, bool)> onReloadView = [](bool, bool, bool) {};
    // Set by the panel: how high its rules pane is now; nothing once the panel is gone.
    std::function<std::optional<double>()> rulesPaneHeight;

    std::optional<Data::Playlist> shownPlaylist() const;
    std::set<std::int64_t> watchedPlaylistIds() const;

private:
    bool m_isLocalSmart(const Data::Playlist& playlist) const;
    // Database-thread questions of the change listener.
    bool m_isWatchedPlaylistTrack(std::int64_t rowId) const;
    // Whether the rules of one of the playlists take one of the tracks.
    bool m_anyTrackMatches(const std::vector<Data::Playlist>& playlists, const std::vector<std::int64_t>& trackIds) const;

    Host m_host;
    // The smart playlist the editor went away with, and where it was: on the next smart
    // playlist's page it shows there again.
    std::optional<std::pair<std::int64_t, FiltersEditorDocking>> m_leftWithPlaylist;
    // The smart playlist whose rules the shown editor's last reload read.
    std::optional<std::int64_t> m_rulesShownOf;
    mutable std::mutex m_stateMutex;
    std::optional<Data::Playlist> m_shownPlaylist;
    std::set<std::int64_t> m_watchedPlaylistIds;
};

}  // namespace Corvelane::Controller
