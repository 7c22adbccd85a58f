// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming browse page over a scripted catalogue: the sections of one category and of a
// category list per service and kind, the Qobuz genre column (its all-genres entry, the saved
// selection pruned to what the service offers, a selection checked against the page's own
// values), answers inline, on another thread or after the page is gone, and a second load.

#include "presenters/pages/StreamingBrowsePage.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace TestFile_presenters_pages_StreamingBrowsePageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// The ways a scripted answer can reach the page: during the call itself, from a new thread, or not
// until the test runs it by hand.
enum class Delivery { inlineAnswer, otherThread, held };

// Stands in for the service's catalogue. Each request is noted in asked and then answered from the
// lists as they were at that moment, so a test sets list, genres and delivery before it loads a
// page.
class ScriptedCatalog final : public StreamingBrowseCatalog {
public:
    // Destroying a thread that is still joinable ends the program, so each one is either joined or
    // detached here.
    ~ScriptedCatalog() override
    {
        // The last owner may be a reply still unwinding on one of these threads: that one
        // cannot wait for itself.
        for (auto& thread : threads) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
    void categories(Service service, std::int32_t kind, Answer answer) override
    {
        asked.push_back(std::to_string(static_cast<int>(service)) + "/" + std::to_string(kind));
        // Kinds 0 to 4 succeed. Others, such as -1, are answered with false and an empty list, so
        // the failure path still gives an answer.
        const bool known = kind >= 0 && kind <= 4;
        // The reply holds copies of the callback and the list and does not refer to the catalogue,
        // so it can run later or on another thread.
        deliver([answer, known, list = list] { answer(known, known ? list : std::vector<BrowseCategoryEntry>{}); });
    }
    // An empty genre list counts as a failed request, so a test that sets no genres exercises that
    // path.
    void qobuzGenres(Answer answer) override
    {
        asked.push_back("genres");
        deliver([answer, genres = genres] { answer(!genres.empty(), genres); });
    }
    void deliver(std::function<void()> reply)
    {
        if (delivery == Delivery::held) held.push_back(std::move(reply));
        else if (delivery == Delivery::otherThread) threads.emplace_back(std::move(reply));
        else reply();
    }

    std::vector<BrowseCategoryEntry> list;
    std::vector<BrowseCategoryEntry> genres;
    Delivery delivery = Delivery::inlineAnswer;
    // Filled in the order of the requests, as "service/kind" or "genres", before the answer is
    // delivered.
    std::vector<std::string> asked;
    std::vector<std::function<void()>> held;
    std::vector<std::thread> threads;
};

// Setup shared by these tests, made as a local in each. Pages get a plain pointer to its
// controller and so must not be used after it is gone.
struct Browse {
    // Binds the main queue to the test's thread first, because load() later drains it from here.
    Browse()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    }
    // Passes the shared catalogue to the page directly, without the page factory, so what the page
    // asks for can be read from the script.
    std::shared_ptr<StreamingBrowsePage> page(Service service, std::int64_t integerId, const std::string& stringId = "")
    {
        Data::NavItem item;
        item.viewType = Data::NavViewType::streamingBrowse;
        item.service = service;
        item.integerId = integerId;
        item.stringId = stringId;
        auto built = std::make_shared<StreamingBrowsePage>(item, catalog);
        built->appController = controller.get();
        return built;
    }
    // "kind id option title" per section, after one load.
    std::vector<std::string> load(StackPage& shown)
    {
        bool done = false;
        shown.buildSections([&done] { done = true; });
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::seconds(30)));
        std::vector<std::string> described;
        for (const auto& s : shown.sections)
            described.push_back(std::to_string(s.kind) + " " + std::to_string(s.integerId) + " " + s.stringId + " " +
                                (s.option ? "playlists" : "albums") + " " + s.title);
        return described;
    }

    // Declared first and so destroyed last, after the controller whose preferences use its
    // database.
    Testing::LibraryFile library;
    std::shared_ptr<AppController> controller;
    std::shared_ptr<ScriptedCatalog> catalog = std::make_shared<ScriptedCatalog>();
};

const std::string kPlaylists = "Playlists";
const std::string kNewTracks = "New Tracks";
const std::string kNewAlbums = "New Albums";

}  // namespace

// With a category id in the item, its integerId is read as flags saying which sections exist. Flag
// 8 gives the playlists, and 3, which is 1 + 2, gives new tracks and new albums.
TEST(StreamingBrowsePage, OneCategoryGivesTheSectionsItsBitsName)
{
    Browse b;
    struct Case {
        std::int64_t flags;
        std::string id;
        std::vector<std::string> sections;
    };
    // The value -1 has every bit set, so all three sections appear, in a fixed order. A leading
    // "rising/" is taken off the id and turns the section's number from 2 into 3. Flags of 0 give
    // an empty page that still completes.
    const std::vector<Case> cases = {
        {3, "rising/new", {"46 3 new albums " + kNewTracks, "18 3 new albums " + kNewAlbums}},
        {-1, "pop", {"18 2 pop playlists " + kPlaylists, "46 2 pop albums " + kNewTracks, "18 2 pop albums " + kNewAlbums}},
        {8, "pop", {"18 2 pop playlists " + kPlaylists}},
        {0, "pop", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + std::to_string(c.flags));
        auto shown = b.page(Service::TIDAL, c.flags, c.id);
        EXPECT_EQ(b.load(*shown), c.sections);
        // A second load replaces the sections.
        EXPECT_EQ(b.load(*shown), c.sections);
    }
    // A single category is described fully by its item, so nothing was requested.
    EXPECT_TRUE(b.catalog->asked.empty());
}

// Without a category id the page asks the catalogue, and the services read the same answer
// differently. The loads also run with answers from another thread and must give equal sections.
TEST(StreamingBrowsePage, ACategoryListGivesOneSectionPerCategoryAsEachServiceReadsIt)
{
    struct Case {
        Service service;
        std::int64_t kind;
        std::vector<std::string> sections;
    };
    // TIDAL goes by the kind alone: 1 gives playlists and 0 albums for both entries. HRA's kind 4
    // goes by the flags and may give two sections for one entry. Qobuz gives one per entry, and
    // playlists win when the flag 8 is set. Kind -1 is refused by the catalogue, yet the load
    // completes with no sections.
    const std::vector<Case> cases = {
        {Service::TIDAL, 1, {"18 1 a playlists A", "18 1 b playlists B"}},
        {Service::TIDAL, 0, {"18 0 a albums A", "18 0 b albums B"}},
        {Service::TIDAL, -1, {}},
        {Service::HRA, 2, {"18 2 a playlists A", "18 2 b playlists B"}},
        // The dashboard: albums, then playlists, of each category that has them.
        {Service::HRA, 4, {"18 4 a albums A", "18 4 a playlists A", "18 4 b albums B"}},
        {Service::Qobuz, 0, {"18 0 a playlists A", "18 0 b albums B"}},
    };
    for (const auto delivery : {Delivery::inlineAnswer, Delivery::otherThread}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.service)) + " kind " + std::to_string(c.kind));
            Browse b;
            b.catalog->delivery = delivery;
            // The flags 10 are 8 + 2, playlists and albums, while 2 means albums only.
            b.catalog->list = {{"a", "A", 10}, {"b", "B", 2}};
            auto shown = b.page(c.service, c.kind);
            EXPECT_EQ(b.load(*shown), c.sections);
            EXPECT_EQ(b.load(*shown), c.sections);
        }
    }
}

// Holds the answer back until the page has been released, then lets it arrive. The completion
// belongs to the page's load and must not run any more.
TEST(StreamingBrowsePage, AnAnswerForAPageGoneCompletesNothing)
{
    Browse b;
    b.catalog->delivery = Delivery::held;
    b.catalog->list = {{"a", "A", 2}};
    auto shown = b.page(Service::TIDAL, 0);
    bool done = false;
    shown->buildSections([&done] { done = true; });
    shown.reset();
    // The held list is emptied before the replies run, so a reply that made a new request would
    // not grow the list being walked.
    for (auto& reply : std::exchange(b.catalog->held, {})) reply();
    // Runs whatever the replies may have posted, so a completion that was merely delayed would be
    // caught too.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(done);
}

TEST(StreamingBrowsePage, TheQobuzGenreColumnOffersTheServicesGenresOnly)
{
    Browse b;
    b.catalog->list = {{"new-releases", "New", 2}};
    b.catalog->genres = {{"10", "Jazz", 0}, {"64", "Rock", 0}, {"80", "Pop", 0}};
    // "99" is not among the genres offered above and "64" is, so loading has to drop the first and
    // keep the second.
    b.controller->preferences->setStreamingQobuzSelectedGenres({"99", "64"});
    auto shown = b.page(Service::Qobuz, 0);
    int filtersChanged = 0;
    shown->onFiltersChanged = [&filtersChanged] { ++filtersChanged; };
    EXPECT_EQ(b.load(*shown).size(), 1u);
    // One load gives one notice, although it both fills the column and trims the saved selection.
    EXPECT_EQ(filtersChanged, 1);
    EXPECT_EQ(b.catalog->asked, (std::vector<std::string>{"0/0", "genres"}));
    // The saved genre the service no longer lists is gone, from the preference too.
    EXPECT_EQ(b.controller->preferences->getStreamingQobuzSelectedGenres(), std::vector<std::string>{"64"});
    ASSERT_EQ(shown->filterRows.size(), 1u);
    const auto& row = shown->filterRows[0];
    // The three genres plus the entry for all of them, which comes first.
    ASSERT_EQ(row.values.size(), 4u);
    EXPECT_TRUE(row.values[0].isAll);
    EXPECT_EQ(row.values[0].name, "All (3 Genres)");
    EXPECT_EQ(row.valuesTitle, "Rock");
    EXPECT_EQ(shown->activeFilterCount, 1);
    EXPECT_EQ(shown->filterCriteriaNames().size(), 1u);

    // A caller's copy that offers values of its own chooses only among the page's.
    Data::FilterBrowserColumn forged;
    forged.criteria = 0;
    forged.values = {{false, std::string("1&genre_ids=2"), "x", "x"}};
    // Of the four entries only "10" and "80" are genres the page offers. The first is known to the
    // caller's column alone, and the empty one names no genre. The earlier choice of "64" is
    // replaced, not added to.
    forged.selection = {std::string("1&genre_ids=2"), std::string("10"), std::nullopt, std::string("80")};
    shown->applyFilterValues({forged}, 0, true);
    EXPECT_EQ(b.controller->preferences->getStreamingQobuzSelectedGenres(), (std::vector<std::string>{"10", "80"}));
    EXPECT_EQ(shown->filterRows[0].valuesTitle, "Jazz, Pop");
    // Still the page's own four values: only the selection is taken from the column passed in, not
    // its list of values.
    EXPECT_EQ(shown->filterRows[0].values.size(), 4u);

    // Nothing chosen: the all entry names the row and no filter is active.
    Data::FilterBrowserColumn none;
    // A column with an empty selection clears the choice, and the saved preference is emptied with
    // it.
    shown->applyFilterValues({none}, 0, true);
    EXPECT_EQ(shown->filterRows[0].valuesTitle, "All (3 Genres)");
    EXPECT_EQ(shown->activeFilterCount, 0);
    EXPECT_TRUE(b.controller->preferences->getStreamingQobuzSelectedGenres().empty());

    // Other services have no genre column.
    auto tidal = b.page(Service::TIDAL, 0);
    // The same column that changed the Qobuz page has no effect here, and no filter row appears.
    tidal->applyFilterValues({forged}, 0, true);
    EXPECT_TRUE(tidal->filterRows.empty());
    EXPECT_FALSE(tidal->filterable);
}

}  // namespace TestFile_presenters_pages_StreamingBrowsePageTest
