// SPDX-License-Identifier: GPL-3.0-or-later
// The empty, radio selection, mix and streaming genre pages: the sections each builds from its
// navigation item, and the mix page's header and single completion whatever its service says.

#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/SmallBrowsePages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace TestFile_presenters_pages_SmallBrowsePagesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

// The two defaults stand for an item that names no service and has its flag off, so a test spells
// out just the fields its page reads.
Data::NavItem navItem(Data::NavViewType kind, std::int64_t integerId, const std::string& stringId,
                      std::optional<Service> service = std::nullopt, bool option = false)
{
    Data::NavItem item;
    item.viewType = kind;
    item.integerId = integerId;
    item.stringId = stringId;
    item.service = service;
    item.option = option;
    return item;
}

// Builds the page's sections and counts the header-changed calls and completions.
struct Built {
    int headerChanges = 0;
    int completions = 0;
};

// Both callbacks count into a local, so the work a load leaves on the main queue has to run before
// the function returns. The counts come back by value and cover this one load.
Built load(StackPage& page)
{
    Built built;
    page.contentChanged = [&built](bool) { ++built.headerChanges; };
    page.buildSections([&built] { ++built.completions; });
    // A completion or header change that was queued instead of called directly is delivered here,
    // while the local counter still exists.
    Dispatch::MainQueue::instance().runPending();
    // The page outlives this call and the earlier callback holds a reference to the local counter.
    // The do-nothing callback takes its place so that a later announcement can't write to a dead
    // variable.
    page.contentChanged = [](bool) {};
    return built;
}

TEST(SmallBrowsePages, TheEmptyAndRadioSelectionPagesCarryTheirItem)
{
    EmptyPage empty(navItem(Data::NavViewType::empty, 3, "Nothing here"));
    const auto builtEmpty = load(empty);
    EXPECT_EQ(builtEmpty.completions, 1);
    EXPECT_EQ(builtEmpty.headerChanges, 1);
    ASSERT_EQ(empty.sections.size(), 1u);
    EXPECT_EQ(empty.sections[0].kind, 0);
    EXPECT_EQ(empty.sections[0].stringId, "Nothing here");
    // The item's number 3 doesn't reach the section, which has -1 instead. The item's string is
    // what the empty page passes on.
    EXPECT_EQ(empty.sections[0].integerId, -1);
    EXPECT_FALSE(empty.sections[0].showsBreadcrumb);

    // The builder's number keeps its low 32 bits, sign and all.
    RadiosSelectionPage radios(
        navItem(Data::NavViewType::radiosSelection, (std::int64_t{5} << 32) | 0xFFFFFFFE, "eu", std::nullopt, true));
    // (5 << 32) | 0xFFFFFFFE loses the 5 in its high half, and the remaining 0xFFFFFFFE reads as
    // -2 in a signed 32-bit number.
    EXPECT_EQ(radios.integerId, -2);
    // The second load checks that the sections are rebuilt from nothing, since the size expected
    // next is still one.
    load(radios);
    load(radios);
    ASSERT_EQ(radios.sections.size(), 1u);
    EXPECT_EQ(radios.sections[0].kind, 7);
    EXPECT_EQ(radios.sections[0].integerId, -2);
    EXPECT_EQ(radios.sections[0].stringId, "eu");
    EXPECT_TRUE(radios.sections[0].option);
    EXPECT_TRUE(radios.sections[0].showsBreadcrumb);
}

TEST(SmallBrowsePages, GenreSectionsFollowTheService)
{
    struct Case {
        const char* name;
        std::optional<Service> service;
        std::int64_t integerId;
        // (title, kind, integerId, option) per section.
        std::vector<std::tuple<std::string, int, std::int64_t, bool>> sections;
    };
    // For HRA the narrowed number chooses the list: 1 gives playlists and 4 gives albums with the
    // number reset to 0. (1 << 32) + 1 is 4294967297, whose low half is 1, so it lands on
    // playlists too. For TIDAL the number 7 has no effect on the three sections. An empty list
    // still counts as a completed load with one header change.
    const std::vector<Case> cases = {
        {"HRA, editors' playlists", Service::HRA, 1, {{"Playlists", 18, 1, false}}},
        {"HRA, low 32 bits are 1", Service::HRA, (std::int64_t{1} << 32) + 1, {{"Playlists", 18, 1, false}}},
        {"HRA, another list", Service::HRA, 4, {{"New Albums", 18, 0, false}}},
        {"TIDAL",
         Service::TIDAL,
         7,
         {{"Playlists", 18, 0, true}, {"New Tracks", 46, 0, false}, {"New Albums", 18, 0, false}}},
        {"no service reads as TIDAL",
         std::nullopt,
         0,
         {{"Playlists", 18, 0, true}, {"New Tracks", 46, 0, false}, {"New Albums", 18, 0, false}}},
        {"Qobuz has none", Service::Qobuz, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingGenrePage page(navItem(Data::NavViewType::streamingGenre, c.integerId, "g9", c.service));
        const auto built = load(page);
        EXPECT_EQ(built.completions, 1);
        EXPECT_EQ(built.headerChanges, 1);
        // This has to stop the test on a mismatch, because the loop below indexes the page's
        // sections by the expected count.
        ASSERT_EQ(page.sections.size(), c.sections.size());
        for (std::size_t i = 0; i < c.sections.size(); ++i) {
            const auto& [title, kind, integerId, option] = c.sections[i];
            EXPECT_EQ(page.sections[i].title, title);
            EXPECT_EQ(page.sections[i].kind, kind);
            EXPECT_EQ(page.sections[i].integerId, integerId);
            EXPECT_EQ(page.sections[i].option, option);
            EXPECT_EQ(page.sections[i].stringId, "g9");
            // An item without a service yields sections that name TIDAL outright, so whatever
            // reads a section later needn't repeat the default.
            EXPECT_EQ(page.sections[i].service, c.service.value_or(Service::TIDAL));
        }
    }
}

// The cases cover the ways a request can end: answered, failed, reply destroyed uncalled, answered
// from another thread, or refused by the handler. In each of them the page must report completion
// exactly once. The header changes on a successful answer alone, while the section appears
// whenever the request was accepted.
TEST(SmallBrowsePages, TheMixPageCompletesOnceWhateverItsServiceAnswers)
{
    // The waiting further down runs queued work on this thread, so the queue has to be bound to it
    // before any page loads.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Data::Artist artist;
    artist.name = "Mixer";
    enum class Answer { ok, failed, dropped, fromAnotherThread, noClient };
    struct Case {
        const char* name;
        Answer answer;
        bool header;
        bool section;
    };
    const std::vector<Case> cases = {
        {"answered", Answer::ok, true, true},
        {"failed", Answer::failed, false, true},
        // A signed-out client that drops the request still ends the load, as a failure.
        {"dropped unanswered", Answer::dropped, false, true},
        {"answered on a client thread", Answer::fromAnotherThread, true, true},
        {"no client", Answer::noClient, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<TidalMyMixPage>(
            Service::TIDAL, "m1", [&](const std::string& mixId, TidalMyMixPage::DetailsReply reply) {
                EXPECT_EQ(mixId, "m1");
                switch (c.answer) {
                case Answer::ok: reply(true, "Daily", {artist}, "https://img/m1.jpg"); break;
                // The name and image sent with a failure must not reach the header. Text other
                // than "before" in headerTitle would show that they did.
                case Answer::failed: reply(false, "ignored", {}, "ignored"); break;
                // The reply is a by-value parameter, so leaving without calling it destroys the
                // handler's copy. The load can end here just because that loss is noticed; nothing
                // else will report back.
                case Answer::dropped: break;
                case Answer::fromAnotherThread:
                    // Joining at once means the answer has been given before the handler returns,
                    // so the case tests the hop from another thread without depending on timing.
                    std::thread([reply] { reply(true, "Daily", {}, "https://img/m1.jpg"); }).join();
                    break;
                // False says the request was not taken and no reply will follow. The page then
                // completes with no section and no header change, unlike a failed answer, which
                // still gets its section.
                case Answer::noClient: return false;
                }
                return true;
            });
        // A known starting title tells an untouched header apart from one that was overwritten
        // with an empty string.
        page->headerTitle = "before";
        int completions = 0;
        int headerChanges = 0;
        page->contentChanged = [&](bool) { ++headerChanges; };
        page->buildSections([&] { ++completions; });
        // The wait ends as soon as one completion has arrived. The minute is an upper limit that
        // turns a load that never completes into a failed test instead of a hang.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return completions > 0; }, std::chrono::minutes(1)));
        // The wait above stops at the first completion, so a second one could still be queued.
        // Draining the queue here lets the exact count that follows catch it.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(completions, 1);
        // A failed or dropped request still announces one change, since the section was added
        // although the title stayed as it was.
        EXPECT_EQ(headerChanges, c.section ? 1 : 0);
        EXPECT_EQ(page->headerTitle, c.header ? "Daily" : "before");
        if (c.header) { EXPECT_EQ(page->headerImageUrl, "https://img/m1.jpg"); }
        ASSERT_EQ(page->sections.size(), c.section ? 1u : 0u);
        if (!c.section) continue;
        EXPECT_EQ(page->sections[0].kind, 48);
        EXPECT_EQ(page->sections[0].stringId, "m1");
        EXPECT_EQ(page->sections[0].service, Service::TIDAL);
        EXPECT_TRUE(page->sections[0].showsBreadcrumb);
        EXPECT_EQ(page->expandedSection, 0);
    }
    // The header type doesn't depend on a load: a page built with an empty request handler already
    // reports it.
    EXPECT_EQ(TidalMyMixPage(Service::TIDAL, "m", {}).headerType(), PageHeaderType::playlist);
}

// The page asks for mix details on behalf of TIDAL. For HRA and Qobuz the handler must not be
// called at all, yet the completion still has to come, or whoever waits for the load would wait
// forever.
TEST(SmallBrowsePages, AMixPageOfAnotherServiceCompletesAtOnceWithoutAsking)
{
    for (const auto service : {Service::HRA, Service::Qobuz}) {
        int asked = 0;
        auto page = std::make_shared<TidalMyMixPage>(service, "m1", [&](const std::string&, TidalMyMixPage::DetailsReply) {
            ++asked;
            return true;
        });
        const auto built = load(*page);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(built.completions, 1);
        EXPECT_EQ(built.headerChanges, 0);
        EXPECT_TRUE(page->sections.empty());
    }
}

TEST(SmallBrowsePages, AMixAnswerAfterThePageWentDoesNothing)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    // Declared outside the inner scope so that the reply outlives the page it was made for.
    TidalMyMixPage::DetailsReply kept;
    int completions = 0;
    {
        auto page = std::make_shared<TidalMyMixPage>(Service::TIDAL, "m1",
                                                     [&](const std::string&, TidalMyMixPage::DetailsReply reply) {
                                                         kept = std::move(reply);
                                                         return true;
                                                     });
        // The request is accepted but left unanswered, because the handler has moved the reply
        // into kept. The page's one owner in this test then goes at the closing brace.
        page->buildSections([&] { ++completions; });
    }
    // The late answer may neither touch the destroyed page nor run its completion, even though it
    // reports success.
    kept(true, "late", {}, "");
    // A completion that had been queued by mistake would run now and be counted, so the zero below
    // also covers deferred work.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(completions, 0);
}

}  // namespace TestFile_presenters_pages_SmallBrowsePagesTest
