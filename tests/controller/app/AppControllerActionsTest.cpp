// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/app/NavigationFakes.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_AppControllerActionsTest {

using namespace Corvelane;
using Data::FavoriteItemKind;
using Data::NavViewType;
using Streaming::Service;

namespace {

// The members are initialised in declaration order, so `remote` has to stand before `controller`,
// whose initialiser passes it on. The first argument of `create` is null in these tests.
class AppControllerActionsTest : public ::testing::Test {
protected:
    // The main queue is one shared instance, so it is bound to the thread that runs the test, and
    // `TearDown` empties it so that work left over from one test cannot run in the next.
    void SetUp() override { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> controller = Controller::AppController::create(nullptr, remote);
};

}  // namespace

TEST_F(AppControllerActionsTest, UndoNamesTheActionAsAValueNeverAsTheFormat)
{
    controller->performUndo();  // nothing to undo: no notice
    EXPECT_TRUE(remote->frames().empty());

    int undone = 0;
    // The name is full of format directives on purpose. If it were pasted into the format before
    // that is expanded, `%s` or `%1$@` would be taken for a placeholder and the notice would
    // differ from the name.
    const std::string name = "Rename \"%s %@ %n %1$@\"";
    controller->undoStack->push(name, [&] { ++undone; });
    controller->performUndo();
    EXPECT_EQ(undone, 1);
    const std::string expected = Util::fillPlaceholders(Util::localizedString("UndoActionDone"), {name});
    // `expected` comes from the same kind of helper the notice relies on, so equality alone could
    // hold with the name damaged on both sides. Finding the name unchanged in it rules that out.
    EXPECT_NE(expected.find(name), std::string::npos);
    EXPECT_EQ(controller->infoLine(), expected);
    EXPECT_EQ(remote->events().back().kind, "overlay");
}

TEST_F(AppControllerActionsTest, FavouritesNoticeReloadsRemoteViewsAndTheMatchingPage)
{
    struct Case {
        const char* name;
        FavoriteItemKind kind;
        std::optional<Service> service;
        NavViewType shownPage;
        std::optional<Service> pageService;
        std::string favoritesFrame;
        // The view kinds of the second and third remote events, in the order they are sent.
        std::vector<int> reloadedKinds;
        bool pageReloads;
    };
    const std::string albums = "F{\"type\":\"album\",\"stackViewType\":\"albumsFavorites\"}";
    const std::string tracks = "F{\"type\":\"track\",\"stackViewType\":\"tracksFavorites\"}";
    const std::string artists = "F{\"type\":\"artist\",\"stackViewType\":\"artistsFavorites\"}";
    const std::vector<Case> cases = {
        {"streaming album, favourite albums shown", FavoriteItemKind::album, Service::Qobuz,
         NavViewType::albumsFavorites, std::nullopt, albums, {9, 16}, true},
        {"streaming album, same service's favourites shown", FavoriteItemKind::album, Service::Qobuz,
         NavViewType::streamingFavorites, Service::Qobuz, albums, {9, 16}, true},
        {"streaming album, another service's favourites shown", FavoriteItemKind::album, Service::Qobuz,
         NavViewType::streamingFavorites, Service::TIDAL, albums, {9, 16}, false},
        {"library album: remote views only", FavoriteItemKind::album, std::nullopt, NavViewType::albumsFavorites,
         std::nullopt, albums, {9, 16}, false},
        {"track", FavoriteItemKind::track, Service::TIDAL, NavViewType::tracksFavorites, std::nullopt, tracks,
         {37, 44}, true},
        {"artist, another page shown", FavoriteItemKind::artist, Service::HRA, NavViewType::albumsFavorites,
         std::nullopt, artists, {31, 33}, false},
    };
    for (const auto& c : cases) {
        auto r = std::make_shared<Remote::RecordingRemoteControl>();
        auto app = Controller::AppController::create(nullptr, r);
        auto host = std::make_shared<Testing::FakeHost>();
        app->navigation = Controller::NavigationHistory::create(host);
        Data::NavItem page;
        page.viewType = c.shownPage;
        app->navigation->navigateTo(page, true);
        // The page's service is set on the presenter that the navigation has just created, so this
        // has to come after `navigateTo`. The log is then cleared so that the navigation's own
        // calls do not count.
        host->last->firstService = c.pageService;
        host->log->calls.clear();

        app->notifyFavoritesChanged(c.kind, c.service);
        const auto events = r->events();
        // An assertion and not an expectation, because the lines below index events 0 to 2 and
        // must not run on a shorter list.
        ASSERT_EQ(events.size(), 3u) << c.name;
        EXPECT_EQ(events[0].frame, c.favoritesFrame) << c.name;
        EXPECT_EQ((std::vector<int>{events[1].viewKind, events[2].viewKind}), c.reloadedKinds) << c.name;
        // The whole log is compared, so a reloading case needs exactly one "reload lists" entry
        // and nothing beside it.
        EXPECT_EQ(host->log->calls == std::vector<std::string>{"reload lists"}, c.pageReloads) << c.name;
    }
}

}  // namespace TestFile_controller_app_AppControllerActionsTest
