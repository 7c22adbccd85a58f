// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/app/NavigationFakes.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_SearchAndDisplayModeTest {

using namespace Corvelane;
using Data::NavViewType;

namespace {

// Stands in for the search page's list and writes down what the controller asks of it, in order.
// The query it applied and the state of its watcher carry over from one call to the next, so a run
// of queries behaves like typing.
class RecordingSearchList final : public Controller::GlobalSearchList {
public:
    std::vector<std::string> calls;
    std::string applied;
    // Nothing here changes it, so each query meets the same generation.
    std::uint64_t generation = 1;
    bool watcherRunning = false;

    std::string appliedQuery() const override { return applied; }
    std::uint64_t searchGeneration() const override { return generation; }
    void startFirstCharacterSearch(const std::string& query) override { calls.push_back("first " + query); }
    // True only for the first query stored, which tells the caller to start the watcher. The flag
    // is not reset, so later queries are stored and left to the watcher already running: "bc"
    // starts it, "bcd" does not.
    bool storePendingQuery(const std::string& query) override
    {
        calls.push_back("pending " + query);
        if (watcherRunning) return false;
        watcherRunning = true;
        return true;
    }
    void startQueryWatcher() override { calls.push_back("watcher"); }
    void setAppliedQuery(const std::string& query) override
    {
        // Kept as well as recorded, so appliedQuery() reports it when the next query comes.
        applied = query;
        calls.push_back("applied " + query);
    }
    void reload() override { calls.push_back("reload"); }
};

class SearchAndDisplayModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Work posted to the main queue belongs to the test's own thread, so the binding comes
        // before anything is created that might post.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller->navigation = Controller::NavigationHistory::create(host);
    }
    // Drops steps still waiting, which would otherwise run in a later test after this fixture is
    // gone.
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }
    void show(NavViewType kind)
    {
        Data::NavItem item;
        item.viewType = kind;
        controller->navigation->navigateTo(item, true);
        // Forgets the calls made by opening the page, so a case sees only what the mode change
        // caused.
        host->log->calls.clear();
    }

    std::shared_ptr<Controller::AppController> controller =
        Controller::AppController::create(nullptr, std::make_shared<Remote::RecordingRemoteControl>());
    std::shared_ptr<Testing::FakeHost> host = std::make_shared<Testing::FakeHost>();
};

}  // namespace

TEST_F(SearchAndDisplayModeTest, QueriesOpenTheSearchPageThenGoToItsList)
{
    host->sources.reset();  // no sidebar yet: nothing to search
    controller->showSearchResults("a");
    EXPECT_FALSE(controller->navigation->presenter());

    // The order of the sources is kept in the item's JSON: 6000 comes before 5002 below.
    host->sources = std::vector<Data::SourceListItemKey>{6000, 5002};
    controller->showSearchResults("a");
    const auto& item = controller->navigation->currentItem();
    EXPECT_EQ(item.viewType, NavViewType::globalSearch);
    EXPECT_EQ(item.name, Util::localizedString("SearchResultsRootName"));
    EXPECT_EQ(item.stringId, "{\"query\":\"a\",\"activeSources\":[6000,5002]}");

    RecordingSearchList list;
    // The presenter gets a plain pointer, so the list has to exist for as long as queries are
    // sent.
    host->last->searchList = &list;
    struct Step {
        std::string query;
        std::vector<std::string> calls;
    };
    // The steps depend on their order: each starts from the query and the watcher state that the
    // one before it left.
    const std::vector<Step> steps = {
        {"a", {}},                                             // the query shown: nothing
        {"b", {"first b"}},                                    // a first character waits
        {"bc", {"pending bc", "watcher", "applied bc", "reload"}},
        {"bcd", {"pending bcd"}},                              // the running watcher takes it over
    };
    for (const auto& step : steps) {
        list.calls.clear();
        controller->showSearchResults(step.query);
        EXPECT_EQ(list.calls, step.calls) << step.query;
        // The current item follows the query at each step, even when the list has only stored it
        // and not yet applied it.
        EXPECT_EQ(controller->navigation->currentItem().stringId,
                  "{\"query\":\"" + step.query + "\",\"activeSources\":[6000,5002]}");
    }
    EXPECT_EQ(controller->navigation->history().size(), 0u) << "queries on the page are not history steps";
}

TEST_F(SearchAndDisplayModeTest, DisplayModeByShownPage)
{
    // The mode is 0 for vignettes and 1 for a list. pageMode is the form the shown page reports,
    // or nullopt when the presenter has no page; mode is the form asked for.
    struct Case {
        const char* name;
        NavViewType shown;
        std::optional<int> pageMode;
        int mode;
        NavViewType nowShown;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"albums as a list open the local tracks", NavViewType::albumsList, 0, 1, NavViewType::tracksList,
         {"load tracksList", "header tracksList"}},
        {"albums as vignettes: nothing", NavViewType::albumsList, 0, 0, NavViewType::albumsList, {}},
        {"tracks as vignettes open the albums", NavViewType::tracksList, 1, 0, NavViewType::albumsList,
         {"load albumsList", "header albumsList"}},
        {"tracks as a list: nothing", NavViewType::tracksList, 1, 1, NavViewType::tracksList, {}},
        {"another page reloads in the new form", NavViewType::artistsFavorites, 0, 1, NavViewType::artistsFavorites,
         {"list mode 1", "load artistsFavorites"}},
        {"the form already shown: nothing", NavViewType::artistsFavorites, 1, 1, NavViewType::artistsFavorites, {}},
        {"a presenter without a page: nothing", NavViewType::artistsFavorites, std::nullopt, 1,
         NavViewType::artistsFavorites, {}},
        {"the folders browser switches its sections", NavViewType::localFoldersBrowse, 1, 0,
         NavViewType::localFoldersBrowse, {"list mode 0", "folder sections 0"}},
    };
    for (const auto& c : cases) {
        // A new history for each case, so entries do not add up from one to the next.
        controller->navigation = Controller::NavigationHistory::create(host);
        show(c.shown);
        // Set after show(), because the presenter it belongs to comes from that navigation.
        host->last->mode = c.pageMode;
        // Counted once the page is shown, so the difference below is the work of setDisplayMode
        // alone.
        const auto entries = controller->navigation->history().size();
        controller->setDisplayMode(c.mode);
        EXPECT_EQ(controller->navigation->presenter()->pageKind(), c.nowShown) << c.name;
        EXPECT_EQ(host->log->calls, c.calls) << c.name;
        EXPECT_EQ(controller->navigation->history().size(), entries + (c.nowShown != c.shown ? 1 : 0))
            << c.name << ": a switch of source is a new history entry";
        // The names are checked only where the source changed; elsewhere the item is still the
        // bare one made by show().
        if (c.nowShown != c.shown) {
            const auto& item = controller->navigation->currentItem();
            EXPECT_EQ(item.rootName, Util::localizedString("SourceListLocalLibrary")) << c.name;
            EXPECT_EQ(item.name, c.nowShown == NavViewType::albumsList
                                     ? Util::localizedString("SourceListAlbums")
                                     : Util::localizedString("Tooltip_Sourcelist_Local_Tracks", true))
                << c.name;
        }
    }
}

}  // namespace TestFile_controller_app_SearchAndDisplayModeTest
