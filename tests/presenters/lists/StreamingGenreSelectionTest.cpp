// SPDX-License-Identifier: GPL-3.0-or-later
// The genre grid of a streaming service against scripted clients: what it asks of HRA and
// TIDAL, what a failure or another service leaves, the tiles' navigation items in the remote
// page, what an opened tile navigates to, and pictures that arrive after a reload.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/SelectionStreamingBrowseListModel.h"
#include "presenters/lists/SelectionStreamingGenreListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <optional>

namespace TestFile_presenters_lists_StreamingGenreSelectionTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;
using Model = SelectionStreamingGenreListModel;

// Plays the streaming services for a grid model: sources() hands out three callbacks that log each
// request here and answer it from ok and tiles, while pictures wait for the test to answer them.
// The callbacks capture this object by pointer, so it must neither move nor go away while a model
// can still call them. The tests declare it before the model, so their own handle on the model is
// released first.
struct ScriptedServices {
    // One entry per genre or category request, in order, such as "hra 1 editors" or "tidal 0".
    // Comparing the whole list also catches a request too many, and an empty list shows that no
    // service was asked.
    std::vector<std::string> asked;
    // The answer the next request gets; none: the request is kept unanswered.
    std::optional<bool> ok = true;
    std::vector<SelectionItem> tiles;
    std::vector<Model::TilesAnswer> kept;
    // Picture requests are stored as address and callback and are not answered here. The test
    // calls the stored callback itself, which lets it place the answer before or after a reload.
    std::vector<std::pair<std::string, std::function<void(bool, std::vector<std::uint8_t>)>>> images;

    Model::Sources sources()
    {
        Model::Sources made;
        made.hra = [this](std::uint32_t kind, bool editors, Model::TilesAnswer answer) {
            asked.push_back("hra " + std::to_string(kind) + (editors ? " editors" : ""));
            respond(std::move(answer));
            return true;
        };
        made.tidal = [this](std::int32_t list, Model::TilesAnswer answer) {
            asked.push_back("tidal " + std::to_string(list));
            respond(std::move(answer));
            return true;
        };
        made.images = [this](const std::string& address, std::function<void(bool, std::vector<std::uint8_t>)> answer) {
            images.emplace_back(address, std::move(answer));
        };
        return made;
    }
    // With a value in ok the answer is given before the request returns, so the model must cope
    // with a completion that arrives inside its own call.
    void respond(Model::TilesAnswer answer)
    {
        // The tiles go along even when ok is false. A model that took the tiles without looking at
        // the flag would therefore show them, and the failure tests would notice.
        if (ok) answer(*ok, tiles);
        else kept.push_back(std::move(answer));
    }
};

// Builds a tile whose name follows from its id: "jazz" becomes "Genre jazz", which is what the
// navigation test expects to find again in the opened item.
SelectionItem tile(const std::string& id, Service service, const std::string& image = "")
{
    SelectionItem made;
    made.id = id;
    made.service = service;
    made.name = "Genre " + id;
    made.imageUri = image;
    return made;
}

// Reloads and runs the main queue on this thread until the model is no longer loading. The result
// says whether the grid holds tiles, not whether the request succeeded: a service that completes
// with nothing gives false just as a failure does.
bool reloadAndWait(Model& model)
{
    std::optional<bool> done;
    model.onInitialLoadDone = [&](bool ok) { done = ok; };
    model.reload(false);
    // A non-fatal check, because the fatal ASSERT macros can't be used in a function that returns
    // a value. After a timeout the test is marked failed but the helper still returns.
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model.loading; }, std::chrono::minutes(1)));
    return !model.items.empty();
}

// Runs one reload per service and number and compares the request log. HRA receives the model's
// number as its kind, and of the numbers tried here only 1 adds the editors flag.
TEST(StreamingGenreSelection, WhatEachServiceIsAskedFor)
{
    // The queue is bound before any model exists, so that runUntil and runPending further down can
    // run the posted work on the test's own thread.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    struct Case {
        Service service;
        std::int64_t integerId;
        std::vector<std::string> asked;
    };
    // The TIDAL row uses 7 on purpose: the request still names list 0, so the model's number
    // doesn't leak into what TIDAL is asked. The Qobuz row expects an empty log, as there is no
    // source for it.
    const std::vector<Case> cases = {
        {Service::HRA, 1, {"hra 1 editors"}},
        {Service::HRA, 0, {"hra 0"}},
        {Service::HRA, 3, {"hra 3"}},
        {Service::TIDAL, 7, {"tidal 0"}},
        {Service::Qobuz, 1, {}},
    };
    for (const auto& c : cases) {
        // A fresh script per case keeps the log of one service out of the comparison for the next.
        ScriptedServices services;
        services.tiles = {tile("a", c.service), tile("b", c.service)};
        auto model = std::make_shared<Model>(nullptr, ListModelMode::RemoteRequest, c.service, c.integerId,
                                             services.sources());
        reloadAndWait(*model);
        EXPECT_EQ(services.asked, c.asked);
        // Another service completes (with nothing) rather than leaving the grid loading.
        EXPECT_EQ(model->items.size(), c.asked.empty() ? 0u : 2u);
        EXPECT_EQ(model->totalItems, c.asked.empty() ? 0 : 2);
        EXPECT_FALSE(model->loading);
    }
}

// The first load must really show a tile, or an empty grid after the second would prove nothing.
// The second answer carries false together with the same tile, so both the list and the total have
// to be cleared on the flag alone.
TEST(StreamingGenreSelection, AFailureAfterASuccessEmptiesTheGrid)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    ScriptedServices services;
    services.tiles = {tile("a", Service::TIDAL)};
    auto model = std::make_shared<Model>(nullptr, ListModelMode::RemoteRequest, Service::TIDAL, 0, services.sources());
    reloadAndWait(*model);
    ASSERT_EQ(model->items.size(), 1u);
    services.ok = false;
    reloadAndWait(*model);
    EXPECT_TRUE(model->items.empty());
    EXPECT_EQ(model->totalItems, 0);
}

// Checks the two ways a tile leads to its page: the navigation item written into the remote page
// and the one passed to navigate. Both must carry the model's number 7, while the id and name come
// from the tile.
TEST(StreamingGenreSelection, TilesOpenTheGenrePageOfTheModelsNumber)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    ScriptedServices services;
    services.tiles = {tile("rock", Service::TIDAL), tile("jazz", Service::TIDAL)};
    // Set on the second tile only, so that the image address searched for below can come from no
    // other tile.
    services.tiles[1].streamingImageId = "jazz.png";
    auto model = std::make_shared<Model>(nullptr, ListModelMode::RemoteRequest, Service::TIDAL, 7, services.sources());
    std::vector<Data::NavItem> opened;
    model->navigate = [&](const Data::NavItem& item) { opened.push_back(item); };

    std::optional<std::string> page;
    // No reload comes first: the model has nothing loaded when the page is asked for, so writing
    // it has to fetch the tiles, and the test waits for the text instead of reading it straight
    // away.
    model->writePageJson(0, 10, [&](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return page.has_value(); }, std::chrono::minutes(1)));
    rapidjson::Document document;
    document.Parse(page->c_str());
    ASSERT_TRUE(document.IsObject()) << *page;
    // Fatal, so that a page with fewer tiles stops the test here.
    ASSERT_EQ(document["items"].Size(), 2u);
    for (const auto& item : document["items"].GetArray()) {
        EXPECT_STREQ(item["navigationItem"]["viewType"].GetString(), "streamingGenre");
        EXPECT_EQ(item["navigationItem"]["integerId"].GetInt64(), 7);
    }
    // Searched in the raw text rather than in the parsed document, which also pins that the
    // slashes are written without escapes.
    EXPECT_NE(page->find("\"streamingImageUri\":\"strmImage://tidal/childFilter/jazz.png\""), std::string::npos)
        << *page;

    model->openItem(1);
    // Two tiles have the indexes 0 and 1, so 2 is just past the end. It must navigate nowhere,
    // which the single entry in opened confirms.
    model->openItem(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::streamingGenre);
    EXPECT_EQ(opened[0].service, Service::TIDAL);
    EXPECT_EQ(opened[0].integerId, 7);
    EXPECT_EQ(opened[0].stringId, "jazz");
    EXPECT_EQ(opened[0].name, "Genre jazz");
    EXPECT_FALSE(opened[0].option);
}

// A grid that records the pictures it is given.
struct PictureGrid final : GridViewPort {
    void detach() override {}
    void reloadAll() override {}
    void reloadItem(std::size_t) override {}
    void insertItems(std::size_t) override {}
    // No tile is reported as visible. The picture requests in these tests are therefore the ones
    // made by calling loadItemImage directly.
    std::vector<std::size_t> visibleItemIndexes() const override { return {}; }
    void scrollTo(std::size_t, bool) override {}
    bool viewAppeared() const override { return true; }
    void setViewAppeared(bool) override {}
    bool isLoaded() const override { return true; }
    void setNeedToReload(bool) override {}
    void updateCellSize(int) override {}
    void setLiveResizing(bool) override {}
    double backingScaleFactor() const override { return 1.0; }
    // Records index and byte count, so three bytes for the first tile read "0:3". A picture
    // without bytes reads "0:0", which is how the tests recognise a placeholder; the kind of
    // placeholder isn't recorded.
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes, TilePlaceholder) override
    {
        pictures.push_back(std::to_string(index) + ":" + std::to_string(bytes.size()));
    }
    void setItemAsset(std::size_t, const std::string&) override {}
    std::vector<std::string> pictures;
};

// Returns the same grid on every call and shares it with the test, which reads through views->grid
// what the model has drawn.
struct PictureGridFactory final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return grid; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return nullptr; }
    std::shared_ptr<PictureGrid> grid = std::make_shared<PictureGrid>();
};

// Follows a picture from request to grid. Indexes without an address or without a tile must ask
// for nothing, and an answer counts only for the load it was requested in.
TEST(StreamingGenreSelection, PicturesAreFetchedForTilesWithAnAddressAndDroppedAfterAReload)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    ScriptedServices services;
    services.tiles = {tile("a", Service::TIDAL, "https://img/a.jpg"), tile("b", Service::TIDAL)};
    auto model = std::make_shared<Model>(nullptr, ListModelMode::App, Service::TIDAL, 0, services.sources());
    auto views = std::make_shared<PictureGridFactory>();
    // Set before open, so that the recording grid is available when the model needs its view.
    model->viewFactory = views;
    model->open(190);
    reloadAndWait(*model);
    model->loadItemImage(1);  // no address
    model->loadItemImage(5);  // no tile
    EXPECT_TRUE(services.images.empty());

    // Answered in time: the tile gets its picture; an empty download gets the placeholder.
    model->loadItemImage(0);
    // The same tile again while the first request is still unanswered: both go out, since the
    // model doesn't merge them. The test uses the pair for a full and an empty download.
    model->loadItemImage(0);
    ASSERT_EQ(services.images.size(), 2u);
    EXPECT_EQ(services.images[0].first, "https://img/a.jpg");
    services.images[0].second(true, {1, 2, 3});
    services.images[1].second(true, {});
    // The recorded pictures are compared after the queue has run, so it doesn't matter whether the
    // model hands them over at once or by way of the main queue.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(views->grid->pictures, (std::vector<std::string>{"0:3", "0:0"}));

    // The grid reloads before the picture comes: the answer belongs to no tile of it, even
    // though a tile of the same id sits at that place again.
    model->loadItemImage(0);
    reloadAndWait(*model);
    // One byte for tile 0 would be recorded as "0:1" if the model took it. The count staying at 2
    // shows that it was dropped, although the reloaded tile has the same index and id.
    services.images[2].second(true, {9});
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(views->grid->pictures.size(), 2u);
    model->close(false);
}

// TIDAL's featured categories (kind 5): only TIDAL is asked, for its featured list; another
// service answers false before the fetch returns and keeps the tiles; a failure empties the
// grid; a tile opens its browse page with its own number and id.
TEST(StreamingBrowseSelection, OnlyTidalIsAskedAndATileOpensItsBrowsePage)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (const Service service : {Service::Qobuz, Service::HRA}) {
        ScriptedServices services;
        auto model = std::make_shared<SelectionStreamingBrowseListModel>(nullptr, ListModelMode::RemoteRequest, service,
                                                                         services.sources());
        // Placed directly in the model, without a load, so that the test can see whether the
        // refused fetch touches the tiles already there.
        model->items = {tile("kept", service)};
        std::optional<bool> answered;
        model->fetchItems([&](bool ok) { answered = ok; });
        // No queue runs between the fetch and this check, so the value can be set only by a
        // completion called inside fetchItems.
        EXPECT_EQ(answered, std::optional<bool>(false)) << "answered before returning";
        EXPECT_TRUE(services.asked.empty());
        EXPECT_EQ(model->items.size(), 1u);
    }
    ScriptedServices services;
    SelectionItem rising = tile("rising", Service::TIDAL);
    // This number belongs to the tile and must come back as the integerId of the opened item. The
    // genre grid differs here: its tiles all open with the number of the model.
    rising.contentKinds = 2;
    services.tiles = {tile("new", Service::TIDAL), rising};
    auto model = std::make_shared<SelectionStreamingBrowseListModel>(nullptr, ListModelMode::RemoteRequest,
                                                                     Service::TIDAL, services.sources());
    std::vector<Data::NavItem> opened;
    model->navigate = [&](const Data::NavItem& item) { opened.push_back(item); };
    EXPECT_TRUE(reloadAndWait(*model));
    // The categories come from list 2, whereas the genre grid asks the same source for list 0.
    EXPECT_EQ(services.asked, std::vector<std::string>{"tidal 2"});
    EXPECT_EQ(model->contentKind(), 5);
    model->openItem(1);
    model->openItem(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::streamingBrowse);
    EXPECT_EQ(opened[0].stringId, "rising");
    EXPECT_EQ(opened[0].integerId, 2);
    EXPECT_EQ(opened[0].service, Service::TIDAL);
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);
    services.ok = false;
    EXPECT_FALSE(reloadAndWait(*model));
    EXPECT_EQ(model->totalItems, 0);

    // A tile of the program's own picture is never downloaded: a name the program has no
    // picture of shows the missing cover.
    ScriptedServices pictured;
    pictured.tiles = {tile("mixes", Service::TIDAL, "localasset://NoSuchPictureAtAll")};
    auto shown = std::make_shared<SelectionStreamingBrowseListModel>(nullptr, ListModelMode::App, Service::TIDAL,
                                                                     pictured.sources());
    auto views = std::make_shared<PictureGridFactory>();
    shown->viewFactory = views;
    shown->open(190);
    reloadAndWait(*shown);
    shown->loadItemImage(0);
    Dispatch::MainQueue::instance().runPending();
    // Together with the "0:0" below this shows that the tile was handled without the picture
    // source: no request went out, yet the grid was given a picture without bytes.
    EXPECT_TRUE(pictured.images.empty());
    EXPECT_EQ(views->grid->pictures, std::vector<std::string>{"0:0"});
    shown->close(false);

    // The factory builds it for a section with a service, and none without.
    Data::StackSection section;
    section.kind = 5;
    // The kind alone isn't enough. The same section gives a model as soon as its service is set,
    // so the service is what was missing.
    EXPECT_EQ(makeListModel(nullptr, ListModelMode::RemoteRequest, section), nullptr);
    section.service = Service::TIDAL;
    const auto made = makeListModel(nullptr, ListModelMode::RemoteRequest, section);
    ASSERT_TRUE(std::dynamic_pointer_cast<SelectionStreamingBrowseListModel>(made));
    EXPECT_EQ(made->service, Service::TIDAL);
}

// The same rule for kind 6, the genre grid: no model without a service, and with one the section's
// number and service must both reach the model.
TEST(StreamingGenreSelection, TheFactoryNeedsAService)
{
    Data::StackSection section;
    section.kind = 6;
    EXPECT_EQ(makeListModel(nullptr, ListModelMode::RemoteRequest, section), nullptr);
    section.service = Service::HRA;
    section.integerId = 1;
    auto model = std::dynamic_pointer_cast<Model>(makeListModel(nullptr, ListModelMode::RemoteRequest, section));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->integerId, 1);
    EXPECT_EQ(model->service, Service::HRA);
    // Nothing has been fetched yet, so a model fresh from the factory must not pass for fully
    // loaded.
    EXPECT_FALSE(model->isComplete());
}

}  // namespace TestFile_presenters_lists_StreamingGenreSelectionTest
