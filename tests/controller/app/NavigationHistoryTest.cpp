// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/NavigationHistory.h"
#include "tests/controller/app/NavigationFakes.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_NavigationHistoryTest {

using namespace Corvelane;
using Controller::NavigationHistory;
using Controller::NavigationHost;
using Corvelane::Testing::FakeHost;
using Data::NavItem;
using Data::NavViewType;
using Streaming::Service;

namespace {

// Drives NavigationHistory against a recording host and checks which pages are shown, which are
// kept, and what back and forward can reach. Most checks go through describe(), which folds the
// history, the position, the current page and the two button states into one string, so a table
// row needs a single expected value. Failures, sign-in states and the start page are set as fields
// of the fake host before the navigation that should meet them. The last test sends the history
// through its saved form and into a second instance, as a restart does.
NavItem album(std::int64_t id, std::string name = {})
{
    NavItem item;
    item.viewType = NavViewType::albumDetails;
    item.integerId = id;
    item.name = std::move(name);
    return item;
}

// The id is part of the page's name in describe(): TIDAL with id 5 reads "tidal5", so two pages of
// one service can be told apart.
NavItem servicePage(Service service, std::int64_t id)
{
    NavItem item;
    item.viewType = NavViewType::streamingBrowse;
    item.service = service;
    item.integerId = id;
    return item;
}

// "history | position | current | back forward", pages named by id or kind.
std::string describe(const NavigationHistory& nav, const FakeHost& host)
{
    // The album test comes first, so albums are named by the bare id. A page with neither the
    // album kind nor a service is named by its kind alone; its id does not show in the expected
    // strings.
    const auto name = [](const NavItem& item) {
        if (item.viewType == NavViewType::albumDetails) return std::to_string(item.integerId);
        if (item.service) return std::string(Streaming::serviceWord(*item.service)) + std::to_string(item.integerId);
        return std::string(Data::navViewTypeName(item.viewType));
    };
    std::string text;
    for (const auto& item : nav.history()) text += (text.empty() ? "" : " ") + name(item);
    // Albums 1 and 2 behind album 4, with back enabled, read "[1 2] p2 4 B-". A position equal to
    // the number of entries means the current page has no entry of its own yet. B and F are what
    // the host was last told, not worked out from the position, so a missed button update shows up
    // here.
    return "[" + text + "] p" + std::to_string(nav.position()) + " " + name(nav.currentItem()) + " " +
           (host.back ? "B" : "-") + (host.forward ? "F" : "-");
}

// GoogleTest builds a new fixture for each test, so host and history start empty. The main queue
// is shared by the whole process: TearDown clears it so that an installation posted by one test
// cannot run in the next. host must stay declared before nav, whose initialiser uses it.
class NavigationHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<NavigationHistory> nav = NavigationHistory::create(host);
};

}  // namespace

TEST_F(NavigationHistoryTest, PositionAndBackForwardPerStep)
{
    struct Step {
        const char* name;
        std::function<void(NavigationHistory&)> op;
        std::string expected;
    };
    // The steps share one history, so each expected string builds on the row before it and rows
    // cannot be moved or dropped alone. The page at the head is not in the list until it is left:
    // with [1 2] and page 3 shown the position is 2, and going back one first appends 3, then
    // moves to 1. Recording from position 1 of [1 2 3] keeps the entry of the page being left and
    // cuts 3, which gives [1 2] and position 2.
    const std::vector<Step> steps = {
        {"first page records nothing", [](auto& n) { n.navigateTo(album(1), true); }, "[] p0 1 --"},
        {"second page records the first", [](auto& n) { n.navigateTo(album(2), true); }, "[1] p1 2 B-"},
        {"third", [](auto& n) { n.navigateTo(album(3), true); }, "[1 2] p2 3 B-"},
        {"back from the head gives the current page its entry", [](auto& n) { n.navigateBack(1); },
         "[1 2 3] p1 2 BF"},
        {"back to the oldest", [](auto& n) { n.navigateBack(1); }, "[1 2 3] p0 1 -F"},
        {"more steps than the position do nothing", [](auto& n) { n.navigateBack(2); }, "[1 2 3] p0 1 -F"},
        {"forward", [](auto& n) { n.navigateForward(); }, "[1 2 3] p1 2 BF"},
        {"recording inside the history cuts what follows", [](auto& n) { n.navigateTo(album(4), true); },
         "[1 2] p2 4 B-"},
        {"the same page under another name is not shown again",
         [](auto& n) { n.navigateTo(album(4, "renamed"), true); }, "[1 2] p2 4 B-"},
        {"forward at the head does nothing", [](auto& n) { n.navigateForward(); }, "[1 2] p2 4 B-"},
        {"two steps back", [](auto& n) { n.navigateBack(2); }, "[1 2 4] p0 1 -F"},
        {"forward twice", [](auto& n) { n.navigateForward(); n.navigateForward(); }, "[1 2 4] p2 4 B-"},
        {"leaving a removed page shows the one before it and drops the removed one's entry",
         [](auto& n) { n.leaveRemovedPage(); }, "[1 2] p1 2 B-"},
        {"and again from inside the history", [](auto& n) { n.leaveRemovedPage(); }, "[1] p0 1 --"},
        {"a removed first page gives the start location", [](auto& n) { n.leaveRemovedPage(); },
         "[] p0 albumsList --"},
        {"leaving the start location itself does nothing", [](auto& n) { n.leaveRemovedPage(); },
         "[] p0 albumsList --"},
        {"from the head: the page before it, and back leads past the removed one",
         [](auto& n) {
             // Starts at the albums list with no history. After the three pages the list is
             // [albumsList 5 6] at position 3 with 7 shown; leaving 7 moves to position 2, and 7
             // gets no entry that forward could reach.
             n.navigateTo(album(5), true);
             n.navigateTo(album(6), true);
             n.navigateTo(album(7), true);
             n.leaveRemovedPage();
         },
         "[albumsList 5 6] p2 6 B-"},
        {"back then shows 5", [](auto& n) { n.navigateBack(1); }, "[albumsList 5 6] p1 5 BF"},
    };
    for (const auto& step : steps) {
        step.op(*nav);
        EXPECT_EQ(describe(*nav, *host), step.expected) << step.name;
    }
    // Nothing has run the queue during the steps, so installations posted for pages long since
    // replaced are carried out here, all at once.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(host->installed, nav->presenter()) << "the posted installation shows the page current then";
}

// Started on the last page shown, that page removed leaves for the library's albums: the
// start location would be the removed page again.
TEST_F(NavigationHistoryTest, ARemovedPageThatIsTheStartLocationLeavesForTheLibrarysAlbums)
{
    // View 5 makes the current page the start location, as the start location table below shows.
    // With no history to fall back on, album 1 would otherwise be opened again.
    host->startupView = 5;
    nav->navigateTo(album(1), true);
    nav->leaveRemovedPage();
    EXPECT_EQ(describe(*nav, *host), "[] p0 albumsList --");
}

TEST_F(NavigationHistoryTest, ARenamedPageIsRenamedEverywhereInTheHistory)
{
    nav->navigateTo(album(1, "Old"), true);
    nav->navigateTo(album(2, "Other"), true);
    // Album 1 is now both the oldest entry and the current page, which has no entry yet; the
    // rename has to reach both places.
    nav->navigateTo(album(1, "Old"), true);
    // The item passed in has no name, yet it matches the pages called "Old": pages are told apart
    // without regard to the name.
    nav->renamePage(album(1), "New");
    std::string names;
    for (const auto& item : nav->history()) names += item.name + " ";
    EXPECT_EQ(names + nav->currentItem().name, "New Other New");
    // An empty name is no rename.
    nav->renamePage(album(1), "");
    EXPECT_EQ(nav->currentItem().name, "New");
}

TEST_F(NavigationHistoryTest, ScrollStateIsSavedWhenLeavingAndRestoredWhenReturning)
{
    nav->navigateTo(album(1), true);
    // The state is set on the page while it is shown, because the next navigateTo reads it from
    // the page being left and then replaces host->last.
    host->last->expanded = 2;
    host->last->firstRow = 17;
    nav->navigateTo(album(2), true);
    host->last->expanded = 1;
    host->last->automatic = true;  // expanded by the page itself: not worth keeping
    nav->navigateTo(album(3), true);
    // Page 3 is current and has no entry. This has to stop the test on failure, since the next
    // checks index into the list.
    ASSERT_EQ(nav->history().size(), 2u);
    EXPECT_EQ(nav->history()[0].scrollState, (Data::NavScrollState{17, 2}));
    EXPECT_FALSE(nav->history()[1].scrollState);
    // Drops the loads logged so far, so that the first entry afterwards belongs to the return to
    // page 1.
    host->log->calls.clear();
    nav->navigateBack(2);
    // Being first also proves the order: the scroll state is handed to the new page before its
    // "load" entry, so the page knows it when it loads.
    EXPECT_EQ(host->log->calls.front(), "restore 2/17");
}

TEST_F(NavigationHistoryTest, PageFailureFallbacks)
{
    struct Case {
        const char* name;
        std::vector<NavItem> history;
        std::string expected;
    };
    // Page 9 fails to load; it is shown with the history restored as given.
    const std::vector<Case> cases = {
        {"p = 0: the start location", {}, "[] p0 albumsList --"},
        {"p = 1: the one entry", {album(1)}, "[] p0 1 --"},
        {"p >= 2, failed page not two back: the entry before", {album(1), album(2)}, "[1] p1 2 B-"},
        {"p = 2, failed page first: the start location", {album(9), album(2)}, "[] p0 albumsList --"},
        {"p >= 3, failed page two back: three back", {album(1), album(9), album(3)}, "[1 3] p2 1 B-"},
        {"an entry that fails too falls back further", {album(1), album(8)}, "[] p0 1 --"},
    };
    // Each case gets its own host and history, as a fallback changes both. restore() puts the
    // position behind the last entry, which is the p in the case names.
    for (const auto& c : cases) {
        auto h = std::make_shared<FakeHost>();
        h->failingIds = {8, 9};
        auto n = NavigationHistory::create(h);
        n->restore(c.history);
        // In the last case 9 fails at p = 2 and falls back to 8, leaving [1]; 8 fails at p = 1 and
        // falls back to the one entry, 1, leaving nothing behind it.
        n->navigateTo(album(9), false);
        EXPECT_EQ(describe(*n, *h), c.expected) << c.name;
    }
}

TEST_F(NavigationHistoryTest, AStartPageThatFailsShowsAnEmptyPageInsteadOfRecursing)
{
    // Takes away each fallback in turn: album 2 fails, then the one entry, album 1, then the
    // albums list that is the start location.
    host->failingKinds = {NavViewType::albumsList, NavViewType::albumDetails};
    nav->restore({album(1)});
    nav->navigateTo(album(2), false);
    EXPECT_EQ(describe(*nav, *host), "[] p0 empty --");
    ASSERT_TRUE(nav->presenter());
    EXPECT_EQ(nav->presenter()->pageKind(), NavViewType::empty);
    // Far below the 100 pages at which the host throws, so a loop that happened to end late would
    // be noticed as well.
    EXPECT_LT(host->built, 10);
    // The empty page does not block a later navigation to a page that works.
    host->failingKinds.clear();
    nav->navigateToRoot(false);
    EXPECT_EQ(describe(*nav, *host), "[] p0 albumsList --");
}

TEST_F(NavigationHistoryTest, SignedOutServicePagesAreWalkedBack)
{
    host->services[Service::TIDAL] = {true, true, false};  // signed in
    // Walking back from position 5 drops hra7 and stops at album 2, the first page that can be
    // shown. qobuz6 stays although its service is signed out, because the walk did not get that
    // far.
    nav->restore({album(1), servicePage(Service::TIDAL, 5), servicePage(Service::Qobuz, 6), album(2),
                  servicePage(Service::HRA, 7)});
    // Qobuz and HRA have no credentials: their entries are dropped on the way back.
    nav->navigateTo(servicePage(Service::Qobuz, 8), false);
    EXPECT_EQ(describe(*nav, *host), "[1 tidal5 qobuz6] p3 2 B-");

    // A second restore() replaces the history left by the part before, so the three parts do not
    // depend on each other.
    nav->restore({servicePage(Service::HRA, 7)});
    nav->navigateTo(servicePage(Service::Qobuz, 8), false);
    EXPECT_EQ(describe(*nav, *host), "[] p0 albumsList --") << "the history ran out: the start location";

    nav->restore({album(1), servicePage(Service::HRA, 7)});
    nav->navigateTo(servicePage(Service::Qobuz, 8), false);
    // The line before has walked back to album 1 with an empty history, so recording here gives
    // the single entry 1.
    nav->navigateTo(servicePage(Service::TIDAL, 3), true);
    EXPECT_EQ(describe(*nav, *host), "[1] p1 tidal3 B-") << "a signed-in service page is shown";
}

TEST_F(NavigationHistoryTest, ASigningInServiceShowsThePlaceholderUntilItIsIn)
{
    host->services[Service::Qobuz] = {true, false, true};
    nav->navigateTo(album(1), true);
    // Removes the load and header entries of album 1, so the log holds just what the placeholder
    // causes.
    host->log->calls.clear();
    nav->navigateTo(servicePage(Service::Qobuz, 4), true);
    EXPECT_EQ(describe(*nav, *host), "[1] p1 qobuz4 --") << "the back button is left as it was";
    ASSERT_EQ(nav->presenter()->pageKind(), NavViewType::empty);
    // A normal page would add a "header" entry as well; an exact comparison of the whole log is
    // what shows that none came.
    EXPECT_EQ(host->log->calls, std::vector<std::string>{"load empty"}) << "the header is left alone";
    EXPECT_EQ(Controller::signingInText(Service::Qobuz),
              Util::fillPlaceholders(Util::localizedString("LoggingIntoText"), {"Qobuz"}));
    EXPECT_NE(Controller::signingInText(Service::HRA).find("HRA-Streaming"), std::string::npos);

    // Signed in: the same item again builds the page and records nothing from the placeholder.
    host->services[Service::Qobuz] = {true, true, false};
    // Opening the current page again is normally ignored, as the "renamed" step above shows. The
    // placeholder must not count as that page, or the user would be stuck on it after signing in;
    // nor may it be recorded, so the history stays [1].
    nav->navigateTo(servicePage(Service::Qobuz, 4), true);
    EXPECT_EQ(describe(*nav, *host), "[1] p1 qobuz4 B-");
    EXPECT_EQ(nav->presenter()->pageKind(), NavViewType::streamingBrowse);
}

TEST_F(NavigationHistoryTest, StartLocationPerStartupView)
{
    struct Case {
        const char* name;
        int view;
        bool firstRun;
        bool fromSaved;
        NavViewType type;
        const char* rootKey;
        const char* nameKey;
        std::string otherStringId;
        std::int64_t id;
    };
    const std::vector<Case> cases = {
        {"albums", 1, false, false, NavViewType::albumsList, "SourceListLocalLibrary", "SourceListAlbums", "", -1},
        {"artists", 2, false, false, NavViewType::artistsList, "SourceListLocalLibrary", "SourceListArtists", "", -1},
        {"tracks", 3, false, false, NavViewType::tracksList, "SourceListLocalLibrary", "SourceListTracks", "", -1},
        {"my playlists", 4, false, false, NavViewType::playlistsBrowse, "SourceListRootMyMusic",
         "SourceListMyPlaylists", "root", -1},
        {"last page: the current one", 5, false, false, NavViewType::albumDetails, "", "", "", 3},
        {"last page from the saved history", 5, false, true, NavViewType::albumDetails, "", "", "", 2},
        {"0: favourite albums", 0, false, false, NavViewType::albumsFavorites, "SourceListRootMyMusic",
         "SourceListAlbums", "", -1},
        {"unknown: favourite albums", 9, false, false, NavViewType::albumsFavorites, "SourceListRootMyMusic",
         "SourceListAlbums", "", -1},
        {"first run wins over any view", 4, true, false, NavViewType::albumsList, "SourceListLocalLibrary",
         "SourceListAlbums", "", -1},
    };
    for (const auto& c : cases) {
        auto h = std::make_shared<FakeHost>();
        h->startupView = c.view;
        h->onboarding = c.firstRun;
        h->favoriteTracks = c.firstRun ? 0 : 5;
        auto n = NavigationHistory::create(h);
        // Three different albums tell the sources apart: for view 5 the current page gives id 3,
        // while the saved history gives its last entry, id 2.
        n->restore({album(1), album(2)});
        n->navigateTo(album(3), false);
        const NavItem root = n->makeRootLocation(c.fromSaved);
        EXPECT_EQ(root.viewType, c.type) << c.name;
        // An empty key in the table means the name itself must be empty; it is not looked up.
        EXPECT_EQ(root.rootName, *c.rootKey ? Util::localizedString(c.rootKey) : "") << c.name;
        EXPECT_EQ(root.name, *c.nameKey ? Util::localizedString(c.nameKey) : "") << c.name;
        EXPECT_EQ(root.otherStringId, c.otherStringId) << c.name;
        EXPECT_EQ(root.integerId, c.id) << c.name;
    }

    // A first run needs onboarding on, no favourite track and no signed-in service.
    host->onboarding = true;
    host->favoriteTracks = 0;
    host->startupView = 3;
    // Onboarding and zero favourite tracks would give the albums list. One signed-in service is
    // enough to end the first run, so view 3 counts and gives the tracks list.
    host->services[Service::HRA] = {true, true, false};
    EXPECT_EQ(nav->makeRootLocation(false).viewType, NavViewType::tracksList);
}

TEST_F(NavigationHistoryTest, StartUpShowsTheLastSavedPageWithoutKeepingItBehindBack)
{
    host->startupView = 5;
    nav->restore({album(1), album(2)});
    // Album 2 is taken out of the history as it becomes the current page. If its entry stayed, the
    // first press of back would show the same page again.
    nav->navigateToRoot(true);
    EXPECT_EQ(describe(*nav, *host), "[1] p1 2 B-");
}

TEST_F(NavigationHistoryTest, SavedFormKeepsTheLastTwentyWithTheCurrentPageLast)
{
    const auto ids = [](const std::vector<NavItem>& items) {
        std::vector<std::int64_t> result;
        for (const auto& item : items) result.push_back(item.integerId);
        return result;
    };
    // With no page shown yet the saved form still holds one item, of the kind empty, so a reader
    // finds a last page.
    const auto fresh = NavigationHistory::readSavedForm(nav->savedForm());
    ASSERT_EQ(fresh.size(), 1u) << "never an empty array";
    EXPECT_EQ(fresh[0].viewType, NavViewType::empty);

    for (int id = 1; id <= 25; ++id) nav->navigateTo(album(id), true);
    // The loop leaves 1 to 24 in the list with 25 shown at position 24. Going back three appends
    // 25 and moves to position 21, page 22; the twenty pages ending there are 3 to 22.
    nav->navigateBack(3);  // 23 to 25 lie ahead of the position: not kept
    const auto saved = NavigationHistory::readSavedForm(nav->savedForm());
    std::vector<std::int64_t> expected;
    for (int id = 3; id <= 22; ++id) expected.push_back(id);
    EXPECT_EQ(ids(saved), expected);

    // At the next start the last page is shown again and not kept behind the back button.
    auto h = std::make_shared<FakeHost>();
    h->startupView = 5;
    auto restored = NavigationHistory::create(h);
    restored->restore(saved);
    restored->navigateToRoot(true);
    EXPECT_EQ(restored->currentItem().integerId, 22);
    // Twenty pages were saved; 22 is now the current page, which leaves 3 to 21 behind it.
    EXPECT_EQ(restored->history().size(), 19u);

    auto single = NavigationHistory::create(std::make_shared<FakeHost>());
    single->navigateTo(album(7), true);
    const std::string array = single->savedForm();
    // Cuts the first and last character, the brackets. This gives one whole object because exactly
    // one page was saved.
    const std::string one = array.substr(1, array.size() - 2);  // the one item object
    const std::vector<std::pair<std::string, std::size_t>> readCases = {
        {"[1,\"x\",null," + one + ",[]]", 1},  // only objects are read
        {"{\"viewType\":\"albumDetails\"}", 0},  // not an array
        {"[" + one, 0},                          // not JSON
    };
    // Text that cannot be read gives an empty list and no exception, and unusable elements are
    // passed over without losing the good one beside them.
    for (const auto& [text, count] : readCases)
        EXPECT_EQ(NavigationHistory::readSavedForm(text).size(), count) << text;
}

}  // namespace TestFile_controller_app_NavigationHistoryTest
