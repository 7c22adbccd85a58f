// SPDX-License-Identifier: GPL-3.0-or-later
// The selection-grid family over tiles the test supplies: the remote page with its navigation
// items, paging against the source's total, failed loads, the placeholder rule and the retry of
// a grid that has not appeared yet, on a fake clock.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ItemsSelectionListModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/presenters/lists/JsonPeer.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_ItemsSelectionFamilyTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Tile n carries its number in the id, the name and contentKinds: choice(5) is "g5", "Genre 5" and
// 5. The type keeps its default, which the page test sees written as childFilter.
SelectionItem choice(int n)
{
    SelectionItem item;
    item.id = "g" + std::to_string(n);
    item.service = Streaming::Service::TIDAL;
    item.name = "Genre " + std::to_string(n);
    item.contentKinds = n;
    return item;
}

// A grid whose tiles come from counters instead of a service. Both fetches call done before they
// return, so a page request can be answered within the call and the tests needn't pump the queue
// for it.
class Genres final : public ItemsSelectionListModel {
public:
    Genres(ListModelMode mode, std::int64_t total, std::int64_t page) : ItemsSelectionListModel(nullptr, mode), source(total), page(page) {}
    int contentKind() const override { return kind; }
    bool isLocalContent() const override { return false; }
    void loadItemImage(std::size_t) override {}
    // A final tile leads to the genre itself, any other tile to a further selection.
    Data::NavViewType itemViewType(const SelectionItem& item) const override
    {
        return item.type == SelectionItemType::finalFilter ? Data::NavViewType::streamingGenre
                                                           : Data::NavViewType::streamingGenresSelection;
    }
    // While this is empty, the navigation item carries the tile's own number instead of a shared
    // id.
    std::optional<int> navigationIntegerId() const override { return fixedId; }
    int radioCategory() const override { return category; }
    void openItem(std::size_t) override {}
    void fetchItems(std::function<void(bool)> done) override
    {
        // Counted before the failure check, so failed loads show up in the count too.
        ++fetches;
        if (failLoad) return done(false);
        items.clear();
        append(page);
        done(true);
    }
    void fetchNextPage(std::function<void(bool)> done) override
    {
        ++nextPages;
        // A negative nextBrings makes the next page fail; zero makes it succeed without adding a
        // tile. The paging test needs both.
        if (nextBrings < 0) return done(false);
        append(nextBrings);
        done(true);
    }
    // Numbers new tiles from the current size and stops at source. With source 40 and page 20, the
    // first load gives g0 to g19 and the next page g20 to g39; a third call would add nothing.
    void append(std::int64_t count)
    {
        for (std::int64_t i = 0; i < count && static_cast<std::int64_t>(items.size()) < source; ++i)
            items.push_back(choice(static_cast<int>(items.size())));
        // Updated even when no tile was added, so the inherited counters always match the tiles
        // held and the source's total after an append.
        requestedCount = static_cast<std::int64_t>(items.size());
        totalItems = source;
    }

    std::int64_t source, page;
    std::int64_t nextBrings = 20;
    int kind = 6;
    int category = 0;
    bool failLoad = false;
    std::optional<int> fixedId;
    int fetches = 0, nextPages = 0;
};

// A grid that starts neither loaded nor appeared and records what the model asks of it. The test
// sets loaded by hand to decide when a retry can succeed.
struct LateGrid final : GridViewPort {
    void detach() override {}
    void reloadAll() override { ++reloads; }
    void reloadItem(std::size_t) override {}
    void insertItems(std::size_t) override {}
    std::vector<std::size_t> visibleItemIndexes() const override { return visible; }
    void scrollTo(std::size_t, bool) override {}
    bool viewAppeared() const override { return appeared; }
    void setViewAppeared(bool a) override { appeared = a; }
    bool isLoaded() const override { return loaded; }
    void setNeedToReload(bool) override { ++needReload; }
    void updateCellSize(int) override {}
    void setLiveResizing(bool) override {}
    double backingScaleFactor() const override { return 2.0; }
    void setItemImage(std::size_t i, const std::vector<std::uint8_t>& bytes, TilePlaceholder p) override
    {
        // Only the number of bytes is kept, which is enough to tell an empty image from a supplied
        // one.
        images.push_back({i, bytes.size(), p});
    }
    void setItemAsset(std::size_t, const std::string& name) override { assets.push_back(name); }

    struct Image {
        std::size_t index, bytes;
        TilePlaceholder placeholder;
    };
    std::vector<std::size_t> visible;
    bool appeared = false, loaded = false;
    int reloads = 0, needReload = 0;
    std::vector<Image> images;
    std::vector<std::string> assets;
};

// Hands out the same grid each time and keeps a reference to it, so the test can inspect the grid
// even after the model is gone.
struct OneGrid final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return grid; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return nullptr; }
    std::shared_ptr<LateGrid> grid = std::make_shared<LateGrid>();
};

struct SelectionFamily : ::testing::Test {
    SelectionFamily()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The clock reads the fixture's now, so time moves only when a test advances it.
        Dispatch::MainQueue::instance().setClockForTesting([this] { return now; });
    }
    ~SelectionFamily() override
    {
        // The queue is a single shared instance and the clock lambda points at this fixture. Both
        // the clock and any work still queued must be dropped before the fixture goes, or they
        // would reach into the next test.
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
        Dispatch::MainQueue::instance().clear();
    }
    // Returns the replies that arrived during the call. Callers check for exactly one, which
    // catches a missing answer as well as a double one. The callback shares ownership of the list,
    // so a late reply still has somewhere to go.
    std::vector<std::string> page(Genres& model, std::size_t offset, std::size_t limit)
    {
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(offset, limit, [replies](const std::string& text) { replies->push_back(text); }, false);
        return *replies;
    }
    Dispatch::TimePoint now{};
};

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST_F(SelectionFamily, TheSelectionPageIsWrittenKeyByKey)
{
    auto model = std::make_shared<Genres>(ListModelMode::RemoteClient, 2, 2);
    model->remoteViewId = 0;
    // Uses up the first load, which would otherwise clear the tiles set by hand below. Two tiles
    // replace two, so the total of 2 still holds and no next page is needed.
    page(*model, 0, 1);  // the first load
    model->items = {choice(4), choice(5)};
    model->items[0].streamingImageId = "img4";
    model->items[0].type = SelectionItemType::finalFilter;
    model->items[1].imageUri = "localasset://genre";
    model->navigationOption = true;
    model->fixedId = 9;  // one id for every tile's navigation item
    const auto replies = page(*model, 0, 10);
    ASSERT_EQ(replies.size(), 1u);
    // The whole text is compared, so key order counts, and so does what is left out: the first
    // tile has no imageUri and the second no streamingImageUri, while an empty otherStringId is
    // still written. The limit is echoed as 10 although only two tiles exist.
    EXPECT_EQ(replies[0],
              "{\"viewId\":0,\"objectType\":\"selectionItem\",\"totalItems\":2,\"offset\":0,\"limit\":10,"
              "\"imageAspectRatio\":1.0,\"items\":["
              "{\"item\":{\"service\":\"tidal\",\"id\":\"g4\",\"name\":\"Genre 4\",\"type\":\"finalFilter\","
              "\"streamingImageUri\":\"strmImage://tidal/finalFilter/img4\"},"
              "\"navigationItem\":{\"isChildOfPrevnavItem\":true,\"name\":\"Genre 4\",\"viewType\":\"streamingGenre\","
              "\"integerId\":9,\"stringId\":\"g4\",\"otherStringId\":\"\",\"option\":true,\"service\":\"tidal\"}},"
              "{\"item\":{\"service\":\"tidal\",\"id\":\"g5\",\"name\":\"Genre 5\",\"type\":\"childFilter\","
              "\"imageUri\":\"localasset://genre\"},"
              "\"navigationItem\":{\"isChildOfPrevnavItem\":true,\"name\":\"Genre 5\","
              "\"viewType\":\"streamingGenresSelection\",\"integerId\":9,\"stringId\":\"g5\","
              "\"otherStringId\":\"\",\"option\":true,\"service\":\"tidal\"}}]}");
    EXPECT_TRUE(Testing::pythonReadsJson(replies[0]));

    model->fixedId.reset();  // each tile's own id
    // Offset 1 selects choice(5), hence the 5.
    EXPECT_TRUE(holds(page(*model, 1, 1)[0], "\"integerId\":5,"));
}

TEST_F(SelectionFamily, PagesFollowTheSourcesTotalAndAFailedLoadAnswersEmpty)
{
    struct Case {
        const char* why;
        std::int64_t total, firstPage, nextBrings;
        std::size_t offset, limit;
        int nextPages;
        std::string expected;
    };
    // Offset 30 lies past a total of 20, so nothing is fetched and the offset is echoed. Offset 20
    // of 40 lies past the 20 tiles held but inside the total, so one next page is fetched first.
    // If that page adds nothing or fails, the answer has no tiles and both offset and limit are 0.
    const std::vector<Case> cases = {
        {"beyond the tiles and the total", 20, 20, 20, 30, 10, 0, "\"totalItems\":20,\"offset\":30,\"limit\":10,\"imageAspectRatio\":1.0,\"items\":[]"},
        {"the next page first, then its tiles", 40, 20, 20, 20, 20, 1, "\"offset\":20,\"limit\":20,\"imageAspectRatio\":1.0,\"items\":[{\"item\":{\"service\":\"tidal\",\"id\":\"g20\""},
        {"a next page that adds nothing", 40, 20, 0, 20, 20, 1, "\"offset\":0,\"limit\":0,\"imageAspectRatio\":1.0,\"items\":[]"},
        {"a next page that fails", 40, 20, -1, 20, 20, 1, "\"offset\":0,\"limit\":0,\"imageAspectRatio\":1.0,\"items\":[]"},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<Genres>(ListModelMode::RemoteRequest, c.total, c.firstPage);
        model->nextBrings = c.nextBrings;
        // Gets the first load out of the way, so the second request alone decides whether a next
        // page is fetched.
        page(*model, 0, 1);
        const auto replies = page(*model, c.offset, c.limit);
        EXPECT_EQ(model->nextPages, c.nextPages) << c.why;
        ASSERT_EQ(replies.size(), 1u) << c.why;
        EXPECT_TRUE(holds(replies[0], c.expected)) << c.why << "\n" << replies[0];
        EXPECT_FALSE(model->loading) << c.why;
    }

    // A failed first load answers both waiting requests with no tiles and a total of 0, and
    // leaves the model free to load again.
    auto model = std::make_shared<Genres>(ListModelMode::RemoteRequest, 40, 20);
    model->failLoad = true;
    std::vector<std::string> replies;
    for (int i = 0; i < 2; ++i)
        model->writePageJson(0, 10, [&replies](const std::string& text) { replies.push_back(text); }, false);
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& text : replies) EXPECT_TRUE(holds(text, "\"totalItems\":0,\"offset\":0,\"limit\":10,\"imageAspectRatio\":1.0,\"items\":[]")) << text;
    // Two requests but one fetch: the second is answered without a load of its own.
    EXPECT_EQ(model->fetches, 1);
    EXPECT_FALSE(model->loading);
}

TEST(SelectionPlaceholder, TheRadioSelectionPicksItsPictureByCategory)
{
    // The category matters only for kind 7, where 2 and 3 have pictures and 1 has none. Kind 5
    // with category 2 still gets the missing cover.
    EXPECT_EQ(selectionPlaceholder(7, 2), TilePlaceholder::radioLocation);
    EXPECT_EQ(selectionPlaceholder(7, 3), TilePlaceholder::radioLanguage);
    EXPECT_EQ(selectionPlaceholder(7, 1), TilePlaceholder::none);
    EXPECT_EQ(selectionPlaceholder(5, 2), TilePlaceholder::missingCover);
    EXPECT_EQ(selectionPlaceholder(6, 0), TilePlaceholder::missingCover);
}

TEST_F(SelectionFamily, AGridNotYetOnScreenIsRetriedAfter200MillisecondsAndImagesStayInsideTheTiles)
{
    auto factory = std::make_shared<OneGrid>();
    auto model = std::make_shared<Genres>(ListModelMode::App, 3, 3);
    // Must be set before open, which obtains the grid from it.
    model->viewFactory = factory;
    model->kind = 7;
    model->category = 2;
    model->open(190.0);
    EXPECT_DOUBLE_EQ(model->backingScaleFactor, 2.0);
    // The grid reports no visible tiles, so the first index is a large number and the last is 0.
    // First being greater than last marks an empty range.
    EXPECT_EQ(model->firstVisibleItem(), 100000u);
    EXPECT_EQ(model->lastVisibleItemIndex(), 0u);

    // The grid isn't loaded yet, so it is only marked as needing a reload; reloadAll waits.
    model->reload(true);
    EXPECT_EQ(factory->grid->needReload, 1);
    EXPECT_EQ(factory->grid->reloads, 0);
    // One millisecond short of the 200 ms delay, so the retry must not have run. The single
    // millisecond added further down makes it due.
    now += std::chrono::milliseconds(199);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(factory->grid->appeared);
    // Loaded by the time the retry comes due: it is shown.
    factory->grid->loaded = true;
    now += std::chrono::milliseconds(1);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(factory->grid->appeared);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(factory->grid->reloads, 1);

    // Tile 1 has no bytes but a local asset address: the grid receives the asset's name without
    // its scheme, "europe", and also an image entry with the placeholder for kind 7 and category
    // 2. Tile 0 passes its three bytes on. Index 3 equals the tile count and is dropped, which
    // leaves two entries.
    model->items[1].imageUri = "localasset://europe";
    model->setItemImage(1, {});
    model->setItemImage(0, {1, 2, 3});
    model->setItemImage(3, {1});  // no such tile
    ASSERT_EQ(factory->grid->images.size(), 2u);
    EXPECT_EQ(factory->grid->assets, std::vector<std::string>{"europe"});
    EXPECT_EQ(factory->grid->images[0].placeholder, TilePlaceholder::radioLocation);
    EXPECT_EQ(factory->grid->images[1].bytes, 3u);

    // A model gone before its retry comes due is left alone.
    factory->grid->appeared = false;
    // With appeared set back to false, this queues another retry, and the model is then closed and
    // released while the retry is still waiting.
    model->reloadView(0, false);
    model->close(true);
    model.reset();
    // Well past the 200 ms delay. The factory still owns the grid, so appeared staying false shows
    // that the retry did nothing.
    now += std::chrono::seconds(1);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(factory->grid->appeared);
}

}  // namespace TestFile_presenters_lists_ItemsSelectionFamilyTest
