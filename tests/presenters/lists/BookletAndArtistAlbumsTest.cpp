// SPDX-License-Identifier: GPL-3.0-or-later
// Two small sections: the booklet (no items, no selection, an empty remote page) and the
// library albums of an artist (made only for an artist the library holds; its listener
// registered by the first load and removed once by close).

#include "controller/app/AppController.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsLocalArtistListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/PdfViewListModel.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_BookletAndArtistAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

// A section of kind 1 becomes a PdfViewListModel even with a null controller, so this test needs
// neither a library nor a main queue. The model still has to answer all the calls a list gets:
// pages, selection and reload.
TEST(BookletSection, HasNoItemsToPageThroughAndNoSelection)
{
    Data::StackSection section;
    section.kind = 1;
    section.stringId = "file:///music/booklet.pdf";
    auto model = makeListModel(nullptr, ListModelMode::RemoteRequest, section);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->contentKind(), 1);
    EXPECT_EQ(static_cast<PdfViewListModel&>(*model).bookletLocation, "file:///music/booklet.pdf");
    // Having no items does not make the section empty, and it never counts as complete here, since
    // both flags are read before any load.
    EXPECT_FALSE(model->isEmpty());
    EXPECT_FALSE(model->isComplete());
    // Each request must call back exactly once with an empty text, whatever its offset. SIZE_MAX
    // is among them because adding the count of 50 to it would wrap around to a small number.
    std::vector<std::string> replies;
    for (std::size_t offset : {std::size_t(0), std::size_t(7), SIZE_MAX})
        model->writePageJson(offset, 50, [&](const std::string& text) { replies.push_back(text); }, false);
    EXPECT_EQ(replies, (std::vector<std::string>{"", "", ""}));
    model->setSelectedIndexes({0, 1});
    EXPECT_TRUE(model->selectedIndexes().empty());
    EXPECT_FALSE(model->hasSelection());
    std::vector<bool> loads;
    // Two reloads give a single report, and its value is true although there is nothing to page
    // through.
    model->onInitialLoadDone = [&](bool hasItems) { loads.push_back(hasItems); };
    model->reload(false);
    model->reload(true);
    EXPECT_EQ(loads, std::vector<bool>{true});
}

TEST(ArtistAlbumsSection, ListensFromTheFirstLoadAndStopsOnceAtClose)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    LibraryFile library;
    const std::int64_t artist = insertArtist(*library.db, "Artist");
    auto controller = AppController::create(nullptr, nullptr);
    // The deleter does nothing because the fixture owns the database. The controller merely
    // borrows it, so it has to let go before `library` is destroyed.
    controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});

    Data::StackSection section;
    section.kind = 12;
    // The library holds one artist, so an id 100 higher matches no row and the factory gives back
    // null instead of a model.
    section.integerId = artist + 100;  // no such artist
    EXPECT_FALSE(makeListModel(controller.get(), ListModelMode::RemoteClient, section));
    section.integerId = artist;
    section.option = true;

    for (auto mode : {ListModelMode::RemoteRequest, ListModelMode::RemoteClient}) {
        auto model = std::static_pointer_cast<AlbumsLocalArtistListModel>(
            makeListModel(controller.get(), mode, section));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->contentKind(), 12);
        EXPECT_TRUE(model->isComplete());
        EXPECT_EQ(model->artist.name, "Artist");
        EXPECT_TRUE(model->option);
        model->close(true);  // never loaded: nothing to remove
        EXPECT_FALSE(model->listenerRegistered());
        model->reload(true);
        // A one-off request keeps no listener; a client with events does.
        EXPECT_EQ(model->listenerRegistered(), mode == ListModelMode::RemoteClient);
        model->close(true);
        model->close(true);
        EXPECT_FALSE(model->listenerRegistered());
        // Runs what the load left on the main queue while this model and the library still exist,
        // so nothing carries over into the next mode.
        Dispatch::MainQueue::instance().runPending();
    }
    // The borrowed database goes first, then the controller, and the queue is cleared last so that
    // closures posted while they went are dropped too.
    controller->libraryDatabase.reset();
    controller.reset();
    Dispatch::MainQueue::instance().clear();
}

}  // namespace TestFile_presenters_lists_BookletAndArtistAlbumsTest
