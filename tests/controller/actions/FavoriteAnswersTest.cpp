// SPDX-License-Identifier: GPL-3.0-or-later
// The answers of favourite requests: what each outcome shows, tells and reloads.

#include "controller/actions/FavoriteAnswers.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace TestFile_controller_actions_FavoriteAnswersTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Checks what a finished favourite request does, by giving makeFavoriteAnswer services that write
// to a log instead of touching the interface. The answer is called with the outcome, from another
// thread in the first test, and its effects appear only once the main queue is run. Page stands at
// the far end and remembers the flag it was given. The second test drops the page before the
// answer arrives and expects silence.
struct Page : FavoritePage {
    // Unset means setFavoriteFlag was never called, which a failed request must show; a successful
    // removal sets it to false instead.
    std::optional<bool> flag;
    void setFavoriteFlag(bool favorite) override { flag = favorite; }
};

}  // namespace

TEST(FavoriteAnswers, EachOutcomeShowsTellsAndReloadsItsOwnLists)
{
    struct Case {
        FavoriteItemKind kind;
        bool add;
        bool ok;
        std::vector<std::string> log;
        std::optional<bool> flag;
    };
    // The order of the log lines matters. Success reports done first, then sends the event, then
    // reloads; failure shows its message before "done 0" and sends no event.
    const std::vector<Case> cases{
        {FavoriteItemKind::streamingAlbum, true, true, {"done 1", "event 0", "reload 9", "reload 16"}, true},
        {FavoriteItemKind::streamingAlbum, false, true, {"done 1", "event 0", "reload 9", "reload 16"}, false},
        {FavoriteItemKind::radio, true, true, {"done 1", "event 3", "reload 28", "radio page"}, true},
        {FavoriteItemKind::podcast, false, true, {"done 1", "event 4", "reload 28", "radio page"}, false},
        {FavoriteItemKind::streamingAlbum, true, false, {"info ErrorSettingAlbumFavorite", "done 0"}, std::nullopt},
        {FavoriteItemKind::radio, false, false, {"info ErrorSettingRadioFavorite", "done 0"}, std::nullopt},
        {FavoriteItemKind::podcast, true, false, {"info ErrorSettingPodcastFavorite", "done 0"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto page = std::make_shared<Page>();
        std::vector<std::string> log;
        FavoriteAnswerServices services;
        services.showInfoLine = [&](const std::string& text, int seconds) {
            EXPECT_EQ(seconds, 4);
            log.push_back("info " + text);
        };
        services.sendFavoritesEvent = [&](int index) { log.push_back("event " + std::to_string(index)); };
        services.reloadViewsOfKind = [&](int kind) { log.push_back("reload " + std::to_string(kind)); };
        services.reloadRadioFavoritesPage = [&] { log.push_back("radio page"); };
        auto answer = makeFavoriteAnswer(c.kind, c.add, page,
                                         [&](bool ok) { log.push_back(std::string("done ") + (ok ? "1" : "0")); },
                                         services);
        std::thread client([&] { answer(c.ok); });  // clients answer on their own threads
        // Joining first means the answer has already been handed over and no other thread touches
        // the log when it is read below.
        client.join();
        EXPECT_TRUE(log.empty());  // nothing before the main thread runs the answer
        Dispatch::MainQueue::instance().runPending();
        std::vector<std::string> expected = c.log;
        // The table holds message keys, while the log holds the text shown. The key starts after
        // the five characters of "info ".
        for (auto& line : expected)
            if (line.rfind("info ", 0) == 0) line = "info " + Util::localizedString(line.substr(5));
        EXPECT_EQ(log, expected);
        EXPECT_EQ(page->flag, c.flag);
    }
}

TEST(FavoriteAnswers, AnAnswerForAClosedPageDoesNothing)
{
    auto page = std::make_shared<Page>();
    int calls = 0;
    FavoriteAnswerServices services;
    services.showInfoLine = [&](const std::string&, int) { ++calls; };
    auto answer = makeFavoriteAnswer(FavoriteItemKind::podcast, true, page, [&](bool) { ++calls; }, services);
    // This was the only owner in the test, so the page is gone unless the answer itself keeps it
    // alive.
    page.reset();
    // With the page still open, a failure would show a message and report done, making two calls.
    answer(false);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(calls, 0);
}

}  // namespace TestFile_controller_actions_FavoriteAnswersTest
