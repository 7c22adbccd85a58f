// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor hearing library change sets, on a library file: which changes refresh
// its view at once, which re-read the shown playlist first (on the main queue), and which
// leave it alone.

#include "presenters/filters/FiltersEditorPresenter.h"

#include "controller/app/UndoStack.h"
#include "library/db/DbChangeSet.h"
#include "library/predicates/Predicate.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/StackPage.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace TestFile_presenters_filters_FiltersEditorChangesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::DbChange;
using Data::DbChangeSet;

namespace {

// Gives the presenter the two things it reads from a page, the playlist reference and the filter
// columns. Tests assign them directly, and the presenter sees the new values the next time it
// asks.
class ShownPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<PlaylistRef> playlistRef() const override { return reference; }
    std::vector<Data::FilterBrowserColumn> filterValues() const override { return columns; }

    std::optional<PlaylistRef> reference;
    std::vector<Data::FilterBrowserColumn> columns;
};

// Builds a single rule, genre equal to the given text, which is the rule most playlists here are
// saved with.
Data::Predicate genreIs(const char* genre)
{
    return Data::Predicate(Data::PredicateExpression::forKey(Data::PredicateKey::genre),
                           Data::PredicateExpression(std::string(genre)), Data::ComparisonType::equalTo);
}

// A presenter on a library of its own, with a page to show and a record of each view refresh.
// Tests save playlists and tracks, call show, then hand over a change set themselves; what lands
// in views is the result.
struct Watcher {
    Watcher()
    {
        // Work for the main queue has to run on the test's own thread, where runPending drains it.
        // That lets a test look at the state before and after the queued re-read.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The library member owns the database. The shared pointer has an empty deleter, so
        // dropping it does not delete the database a second time.
        database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        page = std::make_shared<ShownPage>();
        FiltersEditorPresenter::Host host;
        host.database = database;
        host.preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        host.undoStack = &undo;
        // The page is looked up each time it is needed, so replacing its reference is enough to
        // move the editor to another playlist.
        host.currentPage = [this] { return page; };
        presenter = std::make_shared<FiltersEditorPresenter>(host);
        presenter->onReloadView = [this](bool filtersOnly, bool unchanged, bool keep) {
            // Packs the three flags into one short text, in the order filtersOnly, unchanged,
            // keep. A refresh with only unchanged set reads "-U-", and one with none set reads
            // "---".
            views.push_back(std::string(filtersOnly ? "F" : "-") + (unchanged ? "U" : "-") + (keep ? "K" : "-"));
        };
    }
    // Saves a playlist and returns the id the library gave it. The check is EXPECT and not ASSERT
    // because a function that returns a value cannot use the fatal form, which returns nothing.
    std::int64_t playlist(Data::PlaylistType type, std::optional<Data::Predicate> rules,
                          std::optional<std::int64_t> parent = std::nullopt)
    {
        Data::Playlist record(library.db.get());
        record.title = "Watched";
        record.type = type;
        if (rules) record.predicateText = Data::Predicate::toJsonText(*rules);
        record.parentId = parent;
        EXPECT_TRUE(record.save());
        return *record.playlistId;
    }
    // The reference has to be set before docking, since showing the panel is what makes the
    // presenter read the page. That first read reports a refresh too, so views is cleared last and
    // afterwards holds only what a change set caused.
    void show(std::int64_t id)
    {
        page->reference = PlaylistRef{id, "", Streaming::Service::Qobuz, false, false};
        presenter->setDockedState(FiltersEditorDocking::floating);
        views.clear();
    }
    // Inserts a track and then sets its genre in SQL. The presenter hears of it only when the test
    // passes a change set with the returned id.
    std::int64_t track(const char* genre)
    {
        const auto id = Testing::insertTrack(*library.db, "Track");
        Testing::execSql(*library.db, "UPDATE tracks SET genre = '" + std::string(genre) +
                                          "' WHERE track_id = " + std::to_string(id));
        return id;
    }

    // Members are destroyed in reverse order, so the presenter goes first, then the undo stack and
    // page it points to, and the library last. Moving the presenter up would leave it holding a
    // dead undo stack for a moment.
    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<ShownPage> page;
    UndoStack undo;
    std::vector<std::string> views;
    std::shared_ptr<FiltersEditorPresenter> presenter;
};

}  // namespace

TEST(FiltersEditorChanges, AChangeSetRefreshesTheViewOnlyWhenItTouchesWhatTheEditorShows)
{
    struct Case {
        const char* behaviour;
        // Builds the change set on the watcher showing a smart "Jazz" playlist.
        std::function<DbChangeSet(Watcher&, std::int64_t shown)> changes;
        bool refreshed;
    };
    // Change set with one inserted row. The callers spell the table "TRACKS" while other cases
    // write "tracks" or "Artists", so the presenter has to match table names without regard to
    // case.
    const auto inserted = [](std::string table, std::int64_t id) {
        DbChangeSet set;
        set.inserted.push_back({std::move(table), id});
        return set;
    };
    const std::vector<Case> cases = {
        {"a new track the rules match", [&](Watcher& w, auto) { return inserted("TRACKS", w.track("Jazz")); }, true},
        {"a new track the rules do not match", [&](Watcher& w, auto) { return inserted("TRACKS", w.track("Rock")); },
         false},
        {"many new tracks, the one that matches last",
         [](Watcher& w, auto) {
             DbChangeSet set;
             // These 1200 ids belong to no stored track; the one that matches is entry 1201. A
             // check that looked only at the first part of a long list would miss it.
             for (int n = 0; n < 1200; ++n) set.inserted.push_back({"tracks", 100000 + n});
             set.inserted.push_back({"tracks", w.track("Jazz")});
             return set;
         },
         true},
        {"a table the editor does not watch", [&](Watcher&, auto) { return inserted("devices", 1); }, false},
        {"a track removed",
         [](Watcher&, auto) {
             DbChangeSet set;
             // A removed row can no longer be tested against the rules, so any removed track
             // refreshes the view. Id 7 was not even stored in this library.
             set.deleted.push_back({"tracks", 7});
             return set;
         },
         true},
        {"a renamed artist without artist column",
         [](Watcher&, auto) {
             DbChangeSet set;
             // The artist rename is the same as in the next case; the editor shows no artist or
             // composer column here, so nothing on view can have changed.
             set.updated.push_back({"artists", 7});
             return set;
         },
         false},
        {"a renamed artist while a composer column is shown",
         [](Watcher& w, auto) {
             Data::FilterBrowserColumn composers;
             composers.criteria = 4;
             // Set on the presenter after show has read the page, so the column is in place when
             // the change set arrives. Criterion 4 is the composer column of this case.
             w.presenter->filterColumns = {composers};
             DbChangeSet set;
             set.updated.push_back({"Artists", 7});
             return set;
         },
         true},
        {"an unrelated playlist removed",
         [](Watcher& w, auto) {
             DbChangeSet set;
             // This playlist is created after the shown one was read and lies outside it, so its
             // id is not among those watched.
             set.deleted.push_back({"playlists", w.playlist(Data::PlaylistType::normal, std::nullopt)});
             return set;
         },
         false},
        {"the shown playlist removed",
         [](Watcher&, std::int64_t shown) {
             DbChangeSet set;
             set.deleted.push_back({"playlists", shown});
             return set;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Watcher w;
        const auto shown = w.playlist(Data::PlaylistType::smart, genreIs("Jazz"));
        w.show(shown);
        // The builder runs before onLibraryChanged is entered, so the tracks and playlists it
        // names are already stored when the rules are asked about them.
        w.presenter->onLibraryChanged(c.changes(w, shown));
        // The queue is not run in this test. A refresh found here was made inside the call itself,
        // exactly once and with no flag set.
        EXPECT_EQ(w.views, c.refreshed ? std::vector<std::string>{"---"} : std::vector<std::string>{});
    }
}

TEST(FiltersEditorChanges, TheShownPlaylistsOwnRowIsReadAgainBeforeTheViewRefreshes)
{
    Watcher w;
    const auto shown = w.playlist(Data::PlaylistType::smart, genreIs("Jazz"));
    w.show(shown);
    ASSERT_EQ(w.presenter->ruleRows.size(), 1u);

    // The rules changed elsewhere (another editor, an undo): two rules now.
    Data::Playlist stored(w.library.db.get());
    // A second record writes the row without the presenter's knowledge, so its single rule row is
    // out of date until it reads the playlist again.
    ASSERT_TRUE(stored.reload(shown));
    stored.predicateText = Data::Predicate::toJsonText(
        Data::Predicate(Data::CompoundType::orPredicate, {genreIs("Jazz"), genreIs("Blues")}));
    ASSERT_TRUE(stored.save());
    DbChangeSet set;
    set.updated.push_back({"playlists", shown});
    w.presenter->onLibraryChanged(set);
    // Nothing yet: the re-read waits for the main queue and refreshes the view itself, once.
    EXPECT_TRUE(w.views.empty());
    Dispatch::MainQueue::instance().runPending();
    // The unchanged flag is set although the rules went from one row to two, and it is clear
    // further down once the page's columns differ. It therefore speaks of the filter columns and
    // not of the rules.
    EXPECT_EQ(w.views, std::vector<std::string>{"-U-"});
    EXPECT_EQ(w.presenter->ruleRows.size(), 2u);
    EXPECT_EQ(w.presenter->rulesCompound, RulesCompound::any);

    // Changed filter columns of the page are taken over and shown.
    Data::FilterBrowserColumn genres;
    genres.criteria = 5;
    // The playlist row stays the same this time; only the page's columns change. The same change
    // set is enough to have them read, as the page is read along with the playlist.
    w.page->columns = {genres};
    w.presenter->onLibraryChanged(set);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(w.views.back(), "---");
    EXPECT_EQ(w.presenter->filterColumns.size(), 1u);

    // A presenter gone before the queue runs does nothing.
    w.presenter->onLibraryChanged(set);
    // The re-read is already waiting when the presenter goes away, so the queued work must not
    // keep it alive or touch it. The count stays at the two refreshes from before.
    w.presenter.reset();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(w.views.size(), 2u);
}

// The editor's own write read back leaves its view as it is, whatever it changed in place (a
// comparison, a typed value, the compound): made again, the rules' controls went from under a
// reader holding the one just changed. A change of the stored rules from elsewhere, of the
// playlist's kind, or of the page's filter columns still refreshes it.
TEST(FiltersEditorChanges, TheEditorsOwnWriteReadBackLeavesTheViewAsItIs)
{
    struct Case {
        const char* behaviour;
        std::function<void(Watcher&, std::int64_t shown)> change;
        bool refreshed;
    };
    // Changes the stored playlist past the presenter. The record is reloaded before the edit, so
    // saving it keeps every member the edit does not touch.
    const auto elsewhere = [](Watcher& w, std::int64_t shown, const std::function<void(Data::Playlist&)>& edit) {
        Data::Playlist stored(w.library.db.get());
        ASSERT_TRUE(stored.reload(shown));
        edit(stored);
        ASSERT_TRUE(stored.save());
    };
    const std::vector<Case> cases = {
        {"a comparison chosen",
         [](Watcher& w, auto) {
             auto& row = w.presenter->ruleRows.front();
             // Steps to the next comparison and wraps from the last to the first, which keeps the
             // index valid whatever comparison the row starts with.
             row.selectedComparison = (row.selectedComparison + 1) % row.comparisons.size();
             w.presenter->applyRulesChange(w.presenter->rulesCompound);
         },
         false},
        {"a value typed",
         [](Watcher& w, auto) {
             w.presenter->ruleRows.front().stringValue = "Blues";
             w.presenter->applyRulesChange(w.presenter->rulesCompound);
         },
         false},
        {"the compound chosen", [](Watcher& w, auto) { w.presenter->applyRulesChange(RulesCompound::none); }, false},
        {"the same rules written again",
         [](Watcher& w, auto) { w.presenter->applyRulesChange(w.presenter->rulesCompound); }, false},
        {"the rules changed elsewhere",
         [&](Watcher& w, std::int64_t shown) {
             // Still one rule on the same key, so the number of rows does not change. The
             // difference has to be found in the value, "Soul" against "Jazz".
             elsewhere(w, shown, [](Data::Playlist& p) { p.predicateText = Data::Predicate::toJsonText(genreIs("Soul")); });
         },
         true},
        {"the playlist made a plain one elsewhere",
         [&](Watcher& w, std::int64_t shown) {
             // Only the type changes and the stored rules stay, so comparing rules alone would
             // miss this case.
             elsewhere(w, shown, [](Data::Playlist& p) { p.type = Data::PlaylistType::normal; });
         },
         true},
        {"the page's filter columns changed",
         [](Watcher& w, auto) {
             Data::FilterBrowserColumn genres;
             genres.criteria = 5;
             w.page->columns = {genres};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Watcher w;
        const auto shown = w.playlist(Data::PlaylistType::smart, genreIs("Jazz"));
        w.show(shown);
        ASSERT_EQ(w.presenter->ruleRows.size(), 1u);
        c.change(w, shown);
        DbChangeSet set;
        // Every case sends the same set, which says only that the row was updated. It cannot tell
        // the editor's own write from another one, so the presenter has to find that out from what
        // it reads back.
        set.updated.push_back({"playlists", shown});
        w.presenter->onLibraryChanged(set);
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(w.views.size(), c.refreshed ? 1u : 0u);
    }
}

TEST(FiltersEditorChanges, PlaylistsAppearingInAShownFolderAreWatched)
{
    Watcher w;
    const auto folder = w.playlist(Data::PlaylistType::folder, std::nullopt);
    // The folder is shown while it is still empty, so at first it is the only watched playlist.
    // The two smart ones are made afterwards and can become known only through the change set.
    w.show(folder);
    const auto inside = w.playlist(Data::PlaylistType::smart, genreIs("Jazz"), folder);
    const auto outside = w.playlist(Data::PlaylistType::smart, genreIs("Jazz"));
    DbChangeSet created;
    // Both new playlists have the same rules and arrive together; only the parent decides that one
    // is watched and the other is not.
    created.inserted = {{"playlists", inside}, {"playlists", outside}};
    w.presenter->onLibraryChanged(created);
    EXPECT_TRUE(w.views.empty());
    // The queue has not run, so the watched ids were extended within the call. That matters for
    // the next step, where a track arrives straight away.
    EXPECT_EQ(w.presenter->watchedPlaylistIds(), (std::set<std::int64_t>{folder, inside}));

    // A new track matching the new playlist inside now refreshes the editor.
    DbChangeSet track;
    track.inserted.push_back({"tracks", w.track("Jazz")});
    w.presenter->onLibraryChanged(track);
    EXPECT_EQ(w.views, std::vector<std::string>{"---"});
}

// The smart playlists of a shown folder are asked together about new tracks. A rule that
// joins the artists must not hide a track without artists from a rule that joins nothing,
// and the new ids may come as runs, alone or repeated.
TEST(FiltersEditorChanges, NewTracksAreMatchedAgainstEveryWatchedPlaylistOfAFolder)
{
    using E = Data::PredicateExpression;
    // Matches when an artist name contains "X", which needs the artists joined in. A track without
    // artists must fail this rule and still be offered to the others.
    const Data::Predicate artistHasX(E::forKey(Data::PredicateKey::artistsNames), E(std::string("X")),
                                     Data::ComparisonType::contains, 1);
    struct Case {
        const char* behaviour;
        const char* genre;  // of the one new track that is not in the run
        bool refreshed;
    };
    const std::vector<Case> cases = {
        {"the track without artists matching the rule that joins nothing", "Jazz", true},
        {"no rule matching", "Rock", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Watcher w;
        const auto folder = w.playlist(Data::PlaylistType::folder, std::nullopt);
        w.playlist(Data::PlaylistType::smart, artistHasX, folder);
        w.playlist(Data::PlaylistType::smart, genreIs("Jazz"), folder);
        w.playlist(Data::PlaylistType::smart, genreIs("Jazz"), folder);  // the same rules twice
        w.show(folder);
        // The folder and its three playlists make four. The two with the same rules both count,
        // since ids are watched and not rules.
        ASSERT_EQ(w.presenter->watchedPlaylistIds().size(), 4u);
        DbChangeSet set;
        std::vector<std::int64_t> run;
        for (int n = 0; n < 5; ++n) run.push_back(w.track("Rock"));
        const std::int64_t odd = w.track(c.genre);
        // The run, a gap, the odd one, and one id given twice.
        for (const auto id : run) set.inserted.push_back({"tracks", id});
        // No track has this id. It breaks the run of ids, and a row that does not exist must
        // simply match nothing.
        set.inserted.push_back({"tracks", 900000});
        set.inserted.push_back({"tracks", odd});
        // Repeats an id from the middle of the run after a higher one, so the list is neither
        // sorted nor free of repeats when the presenter gets it.
        set.inserted.push_back({"tracks", run[2]});
        w.presenter->onLibraryChanged(set);
        EXPECT_EQ(w.views, c.refreshed ? std::vector<std::string>{"---"} : std::vector<std::string>{});
    }

    // An artist rule matches through its join, its track in the middle of a run.
    Watcher w;
    const auto folder = w.playlist(Data::PlaylistType::folder, std::nullopt);
    // The genre rule is saved first here and the artist rule second, the reverse of the order used
    // in the cases above.
    w.playlist(Data::PlaylistType::smart, genreIs("Jazz"), folder);
    w.playlist(Data::PlaylistType::smart, artistHasX, folder);
    w.show(folder);
    std::vector<std::int64_t> run;
    for (int n = 0; n < 5; ++n) run.push_back(w.track("Rock"));
    // The fourth of five tracks gets the artist "Mr X". All five are "Rock", so the genre rule
    // matches none of them, and a refresh can come only from the artist rule.
    Testing::linkTrackArtist(*w.library.db, run[3], Testing::insertArtist(*w.library.db, "Mr X"));
    DbChangeSet set;
    for (const auto id : run) set.inserted.push_back({"tracks", id});
    w.presenter->onLibraryChanged(set);
    EXPECT_EQ(w.views, std::vector<std::string>{"---"});
}

TEST(FiltersEditorChanges, TheWholeLibraryListRefreshesForEveryNewTrackAndNothingShownHearsNothing)
{
    Watcher w;
    const auto library = w.playlist(Data::PlaylistType::localLibrary, std::nullopt);
    w.show(library);
    DbChangeSet set;
    // The whole library has no rules to match, so a track of any genre belongs to it; "Rock"
    // refreshes here where a "Jazz" playlist would ignore it.
    set.inserted.push_back({"tracks", w.track("Rock")});
    w.presenter->onLibraryChanged(set);
    EXPECT_EQ(w.views, std::vector<std::string>{"---"});

    // No playlist shown: a streaming page.
    Watcher other;
    // A local id of 0 with a streaming id means there is no library playlist to watch. The removed
    // track sent below, which refreshes a shown smart playlist, must therefore pass without
    // notice.
    other.page->reference = PlaylistRef{0, "abc", Streaming::Service::Qobuz, true, false};
    other.presenter->setDockedState(FiltersEditorDocking::floating);
    other.views.clear();
    DbChangeSet removed;
    removed.deleted.push_back({"tracks", 1});
    other.presenter->onLibraryChanged(removed);
    EXPECT_TRUE(other.views.empty());
}

TEST(FiltersEditorChanges, ThePanelStartsWhereItWasLeftWhenItWasShown)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    struct Case {
        const char* visible;
        const char* placement;
        FiltersEditorDocking start;
    };
    // Any whole nonzero number in the first text means shown, so "2" works while "0", an empty
    // text and "1x" give hidden. Placement then decides: "2" is left, "3" is right, and an empty
    // text or the unknown "7" falls back to floating.
    const Case cases[] = {
        {"1", "3", FiltersEditorDocking::dockedRight}, {"1", "", FiltersEditorDocking::floating},
        {"2", "2", FiltersEditorDocking::dockedLeft},  {"0", "3", FiltersEditorDocking::hidden},
        {"", "3", FiltersEditorDocking::hidden},       {"1x", "3", FiltersEditorDocking::hidden},
        {"1", "7", FiltersEditorDocking::floating},
    };
    for (const auto& c : cases) {
        // Both values are written in every round, so nothing is left over from the case before. No
        // presenter is needed, as the start placement is worked out from the preferences alone.
        preferences.setValue("FiltersEditorPanelVisible", c.visible);
        preferences.setValue("FiltersEditorPanelDockedState", c.placement);
        EXPECT_EQ(FiltersEditorPresenter::dockingAtStart(preferences), c.start) << c.visible << " " << c.placement;
    }
}

}  // namespace TestFile_presenters_filters_FiltersEditorChangesTest
