// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor without its panel, on a library file: the rules of a smart playlist
// read into rows and written back, undone and redone (read back with the sqlite3 shell), a
// rule tree the rows cannot show left alone, the filter columns and the panel's placement.

#include "presenters/filters/FiltersEditorPresenter.h"

#include "controller/app/UndoStack.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/pages/StackPage.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_filters_FiltersEditorPresenterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Page whose playlist reference and columns are set by the test. Columns written back by the
// editor replace the old ones and are counted, so an ignored pick can be told from one that was
// applied.
class PlaylistPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<PlaylistRef> playlistRef() const override { return reference; }
    std::vector<Data::FilterBrowserColumn> filterValues() const override { return columns; }
    void applyFilterValues(std::vector<Data::FilterBrowserColumn> applied, std::size_t, bool) override
    {
        columns = std::move(applied);
        ++applies;
    }

    std::optional<PlaylistRef> reference;
    std::vector<Data::FilterBrowserColumn> columns;
    int applies = 0;
};

// An editor on its own library, with the undo stack and page it works on. It records each panel
// move the host is asked for and the filtersOnly flag of each view refresh. The presenter is
// declared last, so it is destroyed before everything it points to.
struct Editor {
    Editor()
    {
        // The deleter does nothing because the library member already owns the database.
        database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        page = std::make_shared<PlaylistPage>();
        FiltersEditorPresenter::Host host;
        host.database = database;
        host.preferences = preferences;
        host.undoStack = &undo;
        host.currentPage = [this] { return page; };
        host.movePanel = [this](FiltersEditorDocking to) { moves.push_back(to); };
        presenter = std::make_shared<FiltersEditorPresenter>(host);
        presenter->onReloadView = [this](bool filtersOnly, bool, bool) { views.push_back(filtersOnly); };
    }
    // Saves the rules as a smart playlist and also makes it the page's playlist. The presenter
    // notices only when it next reads the page, so a test calls setDockedState or reload
    // afterwards.
    std::int64_t smartPlaylist(const Data::Predicate& rules)
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = "Smart";
        playlist.type = Data::PlaylistType::smart;
        playlist.predicateText = Data::Predicate::toJsonText(rules);
        EXPECT_TRUE(playlist.save());
        page->reference = PlaylistRef{*playlist.playlistId, "", Streaming::Service::Qobuz, false, false};
        return *playlist.playlistId;
    }
    // The rule tree the library holds for the playlist, read by a record of its own.
    std::string storedPredicate(std::int64_t id)
    {
        Data::Playlist stored(library.db.get());
        // The two fallback words keep a missing playlist apart from one stored without rules, and
        // neither can equal the JSON of a rule tree.
        if (!stored.reload(id)) return "no playlist";
        return stored.predicateText.value_or("none");
    }

    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<PlaylistPage> page;
    UndoStack undo;
    std::vector<FiltersEditorDocking> moves;
    std::vector<bool> views;
    std::shared_ptr<FiltersEditorPresenter> presenter;
};

// The rule an untouched row for that criterion would give, so a tree built from it is one the rows
// can show. Different indexes give different rules.
Data::Predicate rule(std::size_t criteriaIndex)
{
    return Data::predicateOfRuleRow(Data::defaultRuleRow(criteriaIndex, {}));
}

}  // namespace

TEST(FiltersEditorPresenter, RulesAreEditedUndoneAndRedoneInTheStoredPlaylist)
{
    Editor e;
    const auto id = e.smartPlaylist(Data::predicateOfRules("all", {rule(0), rule(1)}));
    const std::string before = e.storedPredicate(id);
    e.presenter->setDockedState(FiltersEditorDocking::floating);
    ASSERT_EQ(e.presenter->ruleRows.size(), 2u);
    EXPECT_EQ(e.presenter->rulesCompound, RulesCompound::all);
    EXPECT_FALSE(e.presenter->rulesReadOnly);
    EXPECT_EQ(e.presenter->watchedPlaylistIds(), std::set<std::int64_t>{id});

    // Remove the second rule, join by "any".
    e.presenter->ruleRows.pop_back();
    // The rows are edited first and the compound is passed in, so both changes go into one write
    // and one undo step.
    e.presenter->applyRulesChange(RulesCompound::any);
    const std::string after = e.storedPredicate(id);
    // With a single rule left, "any" and "all" would match the same tracks, yet the stored tree
    // has to keep the compound that was chosen.
    EXPECT_EQ(after, Data::Predicate::toJsonText(Data::predicateOfRules("any", {rule(0)})));
    EXPECT_EQ(e.undo.undoName(), "Change Filter");

    ASSERT_TRUE(e.undo.undo());
    EXPECT_EQ(e.storedPredicate(id), before);
    ASSERT_TRUE(e.undo.redo());
    EXPECT_EQ(e.storedPredicate(id), after);
    // Undoing once more after the redo shows that the step can be used again, and leaves the first
    // rules in the file for the shell to read below.
    ASSERT_TRUE(e.undo.undo());
    EXPECT_EQ(e.storedPredicate(id), before);

    // The file itself, read by the sqlite3 shell once the library is closed.
    e.library.db->close();
    EXPECT_EQ(Testing::sqliteShell(e.library.path, "SELECT predicate FROM playlists WHERE playlist_id = " +
                                                       std::to_string(id)),
              before + "\n");
}

TEST(FiltersEditorPresenter, RuleTreesLoadByTheirCompound)
{
    using Data::CompoundType;
    struct Case {
        Data::Predicate tree;
        RulesCompound compound;
        std::size_t rows;
    };
    // A bare rule loads as "all" with one row. None of two rules is stored as a not around an or,
    // and loads as two rows, not as one nested rule. A not around plain true is "none" without
    // rows, so the compound survives when no rule is left.
    const std::vector<Case> cases = {
        {rule(0), RulesCompound::all, 1},
        {Data::Predicate(CompoundType::orPredicate, {rule(0), rule(1)}), RulesCompound::any, 2},
        {Data::Predicate(CompoundType::notPredicate, {rule(2)}), RulesCompound::none, 1},
        {Data::Predicate(CompoundType::notPredicate,
                         {Data::Predicate(CompoundType::orPredicate, {rule(0), rule(1)})}),
         RulesCompound::none, 2},
        {Data::Predicate(CompoundType::notPredicate, {Data::Predicate(true)}), RulesCompound::none, 0},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        Editor e;
        e.smartPlaylist(cases[n].tree);
        // Starts from a compound that four of the five cases do not expect, so those pass only if
        // loading really sets it.
        e.presenter->rulesCompound = RulesCompound::any;
        e.presenter->setDockedState(FiltersEditorDocking::dockedRight);
        EXPECT_EQ(e.presenter->rulesCompound, cases[n].compound);
        EXPECT_EQ(e.presenter->ruleRows.size(), cases[n].rows);
    }
}

TEST(FiltersEditorPresenter, ARuleTreeTheRowsCannotShowIsNeverRewritten)
{
    Editor e;
    // A nested compound among the rules has no row form.
    const auto id = e.smartPlaylist(Data::predicateOfRules(
        "all", {rule(0), Data::Predicate(Data::CompoundType::orPredicate, {rule(1), rule(2)})}));
    const std::string before = e.storedPredicate(id);
    e.presenter->setDockedState(FiltersEditorDocking::floating);
    EXPECT_TRUE(e.presenter->rulesReadOnly);
    // Only the plain rule gets a row. The nested one is left out, so the rows no longer describe
    // the whole tree, and that is why the editor turns read-only.
    EXPECT_EQ(e.presenter->ruleRows.size(), 1u);
    // Written from its one row, the playlist would lose the nested compound. The call has to leave
    // both the stored text and the undo stack alone.
    e.presenter->applyRulesChange(RulesCompound::all);
    EXPECT_EQ(e.storedPredicate(id), before);
    EXPECT_FALSE(e.undo.canUndo());
}

TEST(FiltersEditorPresenter, PanelPlacementIsStoredOnlyWhenShown)
{
    Editor e;
    e.presenter->setDockedState(FiltersEditorDocking::dockedLeft);
    EXPECT_EQ(e.preferences->getValue("FiltersEditorPanelDockedState"), "2");
    // Asking for the placement it already has does nothing: four calls in this test give only
    // three moves.
    e.presenter->setDockedState(FiltersEditorDocking::dockedLeft);
    e.presenter->setDockedState(FiltersEditorDocking::hidden);
    // Hiding is a move but not a placement. The stored "2" stays, so the panel can later return to
    // the left side.
    EXPECT_EQ(e.preferences->getValue("FiltersEditorPanelDockedState"), "2");
    e.presenter->setDockedState(FiltersEditorDocking::floating);
    EXPECT_EQ(e.preferences->getValue("FiltersEditorPanelDockedState"), "1");
    EXPECT_EQ(e.moves, (std::vector<FiltersEditorDocking>{FiltersEditorDocking::dockedLeft,
                                                         FiltersEditorDocking::hidden,
                                                         FiltersEditorDocking::floating}));
    // Each showing from hidden re-read the page.
    EXPECT_EQ(e.views, (std::vector<bool>{false, false}));
    // Without a playlist there are no rules and nothing to write.
    EXPECT_TRUE(e.presenter->ruleRows.empty());
    e.presenter->applyRulesChange(RulesCompound::any);
    EXPECT_FALSE(e.undo.canUndo());

    // Text that is not a number gives the default of 100. So does "nan", which some number parsers
    // accept although it is no usable height.
    for (const auto& [text, height] : std::vector<std::pair<std::string, double>>{
             {"", 100.0}, {"abc", 100.0}, {"250.50", 250.5}, {"nan", 100.0}}) {
        e.preferences->setValue("FiltersEditorRulesRowHeight", text);
        EXPECT_EQ(FiltersEditorPresenter::rulesRowHeight(*e.preferences), height) << text;
    }
}

// The editor goes with the smart playlist it edits: shown on its rules and left for a page
// with filter columns but no rules (the albums), it is put away, its stored placement kept;
// back on that playlist it shows there again. One opened by the user on a page without rules
// stays there.
TEST(FiltersEditorPresenter, AnEditorLeftWithItsSmartPlaylistIsPutAwayAndComesBackWithIt)
{
    Editor e;
    const std::int64_t id = e.smartPlaylist(rule(0));
    e.presenter->setDockedState(FiltersEditorDocking::floating);
    ASSERT_EQ(e.presenter->ruleRows.size(), 1u);
    // Kept as a copy, because the page's reference is cleared next and has to be put back later to
    // return to the same playlist.
    const auto smartPage = e.page->reference;
    Data::FilterBrowserColumn column;
    column.criteria = 1;
    e.page->reference.reset();
    e.page->columns = {column};
    // Reload stands for the user moving to another page: the presenter reads the page again and
    // finds columns but no playlist.
    e.presenter->reload();
    EXPECT_EQ(e.presenter->dockedState, FiltersEditorDocking::hidden);
    EXPECT_FALSE(e.presenter->panelVisible());
    // Putting the editor away by itself goes through the same host call as a change by the user,
    // so the panel really moves.
    EXPECT_EQ(e.moves.back(), FiltersEditorDocking::hidden);
    EXPECT_EQ(e.preferences->getValue("FiltersEditorPanelDockedState"), "1") << "the placement stays stored";
    // Another page without it leaves it away.
    e.presenter->reload();
    EXPECT_EQ(e.presenter->dockedState, FiltersEditorDocking::hidden);
    e.page->reference = smartPage;
    e.presenter->reload();
    EXPECT_EQ(e.presenter->dockedState, FiltersEditorDocking::floating);
    EXPECT_EQ(e.moves.back(), FiltersEditorDocking::floating);
    ASSERT_EQ(e.presenter->ruleRows.size(), 1u);
    EXPECT_EQ(e.presenter->shownPlaylist()->playlistId, id);

    // Opened by the user over the albums, it stays there.
    e.page->reference.reset();
    e.presenter->reload();
    ASSERT_EQ(e.presenter->dockedState, FiltersEditorDocking::hidden);
    // Opening it here is the user's own choice, made on a page without rules. The reload that
    // follows must respect it, where the same page put the editor away a few lines earlier.
    e.presenter->setDockedState(FiltersEditorDocking::floating);
    e.presenter->reload();
    EXPECT_EQ(e.presenter->dockedState, FiltersEditorDocking::floating);
    EXPECT_EQ(e.presenter->filterColumns.size(), 1u);
}

// Put away over a page it had nothing for, the editor comes back where it was on the next
// page that has rules for it, whichever smart playlist it is; over any other page it stays
// away. Closed by the user, it comes back only when the user opens it.
TEST(FiltersEditorPresenter, AnEditorPutAwayComesBackOnEverySmartPlaylistAndNowhereElse)
{
    enum class Next { sameSmart, otherSmart, manual, folder, streaming, noPlaylist };
    struct Case {
        const char* page;
        Next next;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"the smart playlist it left", Next::sameSmart, true},
        {"another smart playlist", Next::otherSmart, true},
        {"a manual playlist", Next::manual, false},
        {"a playlist folder", Next::folder, false},
        {"a streaming playlist", Next::streaming, false},
        {"a page without a playlist", Next::noPlaylist, false},
    };
    // Saves a playlist and returns a reference to it without changing the page, unlike
    // smartPlaylist, so several can be prepared before the test moves between them.
    const auto stored = [](Editor& e, const char* title, Data::PlaylistType type, std::optional<Data::Predicate> rules) {
        Data::Playlist playlist(e.library.db.get());
        playlist.title = title;
        playlist.type = type;
        if (rules) playlist.predicateText = Data::Predicate::toJsonText(*rules);
        EXPECT_TRUE(playlist.save());
        return PlaylistRef{*playlist.playlistId, "", Streaming::Service::Qobuz, false, false};
    };
    for (const bool closedByTheUser : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.page) + (closedByTheUser ? ", after the user closed it" : ""));
            Editor e;
            e.smartPlaylist(rule(0));
            const auto left = *e.page->reference;
            const auto other = stored(e, "Other", Data::PlaylistType::smart, Data::predicateOfRules("all", {rule(1), rule(2)}));
            const auto manual = stored(e, "Mix", Data::PlaylistType::normal, std::nullopt);
            const auto folder = stored(e, "Box", Data::PlaylistType::folder, std::nullopt);
            // Docked right instead of floating, so that coming back in the right place cannot be
            // confused with falling back to a default.
            e.presenter->setDockedState(FiltersEditorDocking::dockedRight);
            // Closed by the user and put away by the editor both end as hidden. The difference
            // shows only on the next page, so every case runs once each way.
            if (closedByTheUser) e.presenter->setDockedState(FiltersEditorDocking::hidden);
            // Each case passes through the manual playlist first, which has no rules. That puts
            // the editor away unless the user has already closed it, and both ways must be hidden
            // before the next page comes.
            e.page->reference = manual;
            e.presenter->reload();
            ASSERT_EQ(e.presenter->dockedState, FiltersEditorDocking::hidden);
            // Forgets the moves made so far, so the comparison below sees only what the next
            // reload asked for.
            e.moves.clear();

            switch (c.next) {
            case Next::sameSmart: e.page->reference = left; break;
            case Next::otherSmart: e.page->reference = other; break;
            case Next::manual: e.page->reference = manual; break;
            case Next::folder: e.page->reference = folder; break;
            case Next::streaming:
                // A streaming playlist has an id of its own and no local one, so there are no
                // library rules to edit.
                e.page->reference = PlaylistRef{0, "12345", Streaming::Service::Qobuz, true, false};
                break;
            case Next::noPlaylist: e.page->reference.reset(); break;
            }
            e.presenter->reload();
            // The table tells what happens when the editor put itself away; after a close by the
            // user nothing may bring it back, whatever the page.
            const bool shown = c.shown && !closedByTheUser;
            EXPECT_EQ(e.presenter->dockedState, shown ? FiltersEditorDocking::dockedRight : FiltersEditorDocking::hidden);
            // One move to the old place, or none at all. Asking the host to hide a panel that is
            // already hidden would also fail here.
            EXPECT_EQ(e.moves, shown ? std::vector<FiltersEditorDocking>{FiltersEditorDocking::dockedRight}
                                     : std::vector<FiltersEditorDocking>{});
            if (shown) {
                ASSERT_TRUE(e.presenter->shownPlaylist());
                EXPECT_EQ(e.presenter->shownPlaylist()->playlistId, e.page->reference->localId);
                // The other smart playlist was saved with two rules and the one it left with a
                // single rule, so the count shows that the rows belong to the new page.
                EXPECT_EQ(e.presenter->ruleRows.size(), c.next == Next::otherSmart ? 2u : 1u);
            }
        }
    }
}

TEST(FiltersEditorPresenter, PickedValuesBecomeTheColumnSelection)
{
    Editor e;
    Data::FilterBrowserColumn column;
    // An earlier choice is in place so that the picks below must replace it and not add to it.
    column.selection = {std::string("old")};
    e.page->columns = {column};
    e.presenter->setDockedState(FiltersEditorDocking::floating);
    ASSERT_EQ(e.presenter->filterColumns.size(), 1u);

    // The all entry and "No genre" both lack an id, and only the first member tells them apart.
    // Picking Jazz with "No genre" gives "Jazz" and an absent id; picking Jazz with the all entry
    // empties the selection.
    const Data::FilterValue all{true, std::nullopt, "All", ""};
    const Data::FilterValue jazz{false, std::string("Jazz"), "Jazz", ""};
    const Data::FilterValue none{false, std::nullopt, "No genre", ""};
    e.presenter->selectFilterValue(0, {jazz, none});
    EXPECT_EQ(e.page->columns[0].selection, (std::vector<std::optional<std::string>>{"Jazz", std::nullopt}));
    e.presenter->selectFilterValue(0, {jazz, all});
    EXPECT_TRUE(e.page->columns[0].selection.empty());
    // There is only column 0, so this pick is ignored: applies stays at 2 and no fourth refresh is
    // reported.
    e.presenter->selectFilterValue(1, {jazz});
    EXPECT_EQ(e.page->applies, 2);
    // The first entry comes from showing the panel, which refreshes everything. Each of the two
    // picks that were applied then refreshes the filters only.
    EXPECT_EQ(e.views, (std::vector<bool>{false, true, true}));
}

TEST(FiltersEditorPresenter, DetachingStoresTheRulesPaneHeightWithTwoDecimalsAndLetsThePanelGo)
{
    // The height is rounded to two decimals and always written with both: 123.456 becomes
    // "123.46", 100 becomes "100.00" and 99.994 goes down to "99.99".
    for (const auto& [height, stored] : std::vector<std::pair<double, std::string>>{
             {123.456, "123.46"}, {100, "100.00"}, {99.994, "99.99"}}) {
        Editor e;
        int reloads = 0;
        e.presenter->onReloadView = [&](bool, bool, bool) { ++reloads; };
        // The height is copied into the lambda under its own name, because a structured binding
        // cannot be captured directly before C++20.
        e.presenter->rulesPaneHeight = [height = height] { return std::optional<double>(height); };
        // Detaching has to ask for the height before it drops the callback that supplies it.
        e.presenter->detachView();
        EXPECT_EQ(e.preferences->getValue("FiltersEditorRulesRowHeight"), stored) << height;
        EXPECT_FALSE(e.presenter->rulesPaneHeight);
        // Must still be callable after detaching. An empty std::function would throw here, so the
        // callback is replaced by one that does nothing, and the counter of the old panel stays at
        // 0.
        e.presenter->onReloadView(false, false, false);
        EXPECT_EQ(reloads, 0) << "the panel let go is not told";
    }
    // Without a panel nothing is stored.
    Editor e;
    e.preferences->setValue("FiltersEditorRulesRowHeight", "42");
    // No height callback is set, so there is nothing to measure, and the "42" stored earlier must
    // not be overwritten by a default.
    e.presenter->detachView();
    EXPECT_EQ(e.preferences->getValue("FiltersEditorRulesRowHeight"), "42");
}

TEST(FiltersEditorPresenter, ThePresetsBoxIsOpenUnlessTheStoreHoldsAZeroInteger)
{
    // The whole text has to read as the integer zero to close the box, as "0" and "00" do. A
    // leading space, a trailing letter, a decimal number or no text at all leaves it open.
    for (const auto& [text, expanded] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"x", true}, {"120.50", true}, {"0", false}, {"1", true}, {"-3", true}, {" 0", true},
             {"0x", true}, {"00", false}})
        EXPECT_EQ(FiltersEditorPresenter::presetsExpanded(text), expanded) << "\"" << text << "\"";
    Editor e;
    // Nothing has been stored yet, and the box is open, as for the empty text above. Writing "0"
    // then closes it on the next call, so the preference is read each time and not remembered.
    EXPECT_TRUE(e.presenter->presetsExpanded());
    e.preferences->setValue("FiltersEditorPresetsExpanded", "0");
    EXPECT_FALSE(e.presenter->presetsExpanded());
}

}  // namespace TestFile_presenters_filters_FiltersEditorPresenterTest
