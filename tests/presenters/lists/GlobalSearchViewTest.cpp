// SPDX-License-Identifier: GPL-3.0-or-later
// The global search model driving its view: what a reload redraws, the one later try for a
// view not on screen yet, the release of the view from another thread, and result pictures
// that reach only the cell of the search that asked for them.

#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_presenters_lists_GlobalSearchViewTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Category = SearchResultCategory;

namespace {

// Stands in for the window's view. Redraws are written down as words in the order they come, while
// categories and pictures are kept as values; the public flags let a test play a view that is not
// on screen or not loaded.
class RecordingSearchView final : public GlobalSearchView {
public:
    GlobalSearchModel* controller = nullptr;
    bool appeared = true;
    bool loaded = true;
    bool needToReload = false;
    std::vector<std::string> calls;
    std::vector<Category> categories;
    std::map<Category, std::size_t> shown;
    std::vector<std::tuple<Category, std::size_t, std::vector<std::uint8_t>>> images;

    // A plain pointer that owns nothing. The model sets it when the view is attached and sets it
    // to null when the view is released.
    void setController(GlobalSearchModel* model) override { controller = model; }
    bool viewAppeared() const override { return appeared; }
    void setViewAppeared(bool to) override { appeared = to; }
    bool isViewLoaded() const override { return loaded; }
    void setNeedToReloadView(bool to) override { needToReload = to; }
    void setPreviousResultsShown(bool to) override { calls.push_back(to ? "history shown" : "history hidden"); }
    void reloadPreviousResults() override { calls.push_back("history"); }
    void reloadTopResults() override { calls.push_back("top"); }
    void setActiveCategories(const std::vector<Category>& to) override { categories = to; }
    void reloadCategories() override { calls.push_back("categories"); }
    std::size_t shownItemCount(Category category) const override
    {
        // A category the test did not name counts as showing no cells, so no picture is expected
        // to reach it.
        const auto found = shown.find(category);
        return found == shown.end() ? 0 : found->second;
    }
    void setResultImage(Category category, std::size_t index, const std::vector<std::uint8_t>& bytes) override
    {
        images.emplace_back(category, index, bytes);
    }
};

// Pictures at web addresses, answered on a thread of their own.
class ThreadedPictures final : public Data::PictureSource {
public:
    ~ThreadedPictures() override
    {
        // A std::thread destroyed while still joinable ends the program, so threads not yet joined
        // by the test are joined here.
        for (auto& thread : threads) thread.join();
    }
    void fetch(const std::string& url, Data::ImageDataCallback callback) override
    {
        // The address and the callback are captured by value, since fetch returns before the
        // thread is done. The picture's bytes are the characters of its address, which lets a test
        // tell which picture arrived.
        threads.emplace_back([url, callback] {
            callback(true, std::make_shared<const std::vector<std::uint8_t>>(url.begin(), url.end()));
        });
    }
    std::string streamingImageUrl(int, std::uint32_t, std::uint32_t, Streaming::Service, const std::string&) const override
    {
        return {};
    }
    std::vector<std::thread> threads;
};

// An item with only what the picture tests need: a title, and a stored picture's id, an address,
// both or neither.
Data::SearchResultItem result(const std::string& title, std::optional<std::int64_t> imageId, std::string imageUrl = {})
{
    Data::SearchResultItem item;
    item.title = title;
    item.imageId = imageId;
    item.imageUrl = std::move(imageUrl);
    return item;
}

// A model with its view attached, over an empty library. The tests put results into the model by
// hand instead of running a search, and then drive single steps of it.
struct SearchPage {
    Testing::LibraryFile library;
    // Borrowed from the library file through a deleter that does nothing. It is declared after the
    // library, so it is destroyed before it.
    std::shared_ptr<Data::LibraryDatabase> database{library.db.get(), [](auto*) {}};
    std::shared_ptr<ThreadedPictures> pictures = std::make_shared<ThreadedPictures>();
    std::shared_ptr<GlobalSearchModel> model;
    std::shared_ptr<RecordingSearchView> view = std::make_shared<RecordingSearchView>();

    SearchPage()
    {
        // The queue is one instance for the whole process, so each page binds it to the thread its
        // test runs on.
        queue().bindToCurrentThread();
        GlobalSearchModel::Sources sources;
        sources.database = database;
        sources.pictures = [this]() -> std::shared_ptr<Data::PictureSource> { return pictures; };
        model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::App, "blue", std::vector<std::uint32_t>{},
                                                    std::move(sources));
        model->attachView(view);
    }
    ~SearchPage()
    {
        // The order matters: the model goes first, so that what is still queued finds it gone.
        // Dropping the last owner of the pictures joins their threads, after which none of them
        // can post any more, and only then is the queue run and emptied.
        model.reset();
        pictures.reset();
        queue().runPending();
        queue().clear();
        queue().setClockForTesting(nullptr);
    }
    static Dispatch::MainQueue& queue() { return Dispatch::MainQueue::instance(); }
    std::int64_t storedPicture(std::vector<std::uint8_t> bytes)
    {
        Data::ImageRecord record(*library.db);
        record.data = std::move(bytes);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. Without an id the answer is -1.
        EXPECT_TRUE(record.save());
        return record.image_id.value_or(-1);
    }
    // Waits until the pictures fetched on other threads have been handed to the main queue.
    void deliverPictures(std::size_t expected)
    {
        // An expected count of 0 is met at once, so then the joins and the last run of the queue
        // do all the delivering. A timeout is not reported here; the caller checks the pictures
        // that came.
        queue().runUntil([&] { return view->images.size() >= expected; }, std::chrono::seconds(10));
        // Once a thread is joined its callback has returned, so whatever it posted is in the queue
        // before the run below. The list is cleared because joining the same thread again, in the
        // destructor, would throw.
        for (auto& thread : pictures->threads) thread.join();
        pictures->threads.clear();
        queue().runPending();
    }
};

}  // namespace

TEST(GlobalSearchView, AReloadHidesAnEmptyHistoryAndShowsAlbumsBeforeTracks)
{
    SearchPage page;
    EXPECT_EQ(page.view->controller, page.model.get());
    // The tracks are set before the albums, yet the view is told albums first: the order is the
    // model's own and not that of the assignments.
    page.model->resultTracks = {result("t", std::nullopt)};
    page.model->resultAlbums = {result("a", std::nullopt)};
    page.model->reloadView(0, false);
    // An empty history is only hidden; its list is not reloaded. With one entry, below, "history"
    // comes in as a fourth call.
    EXPECT_EQ(page.view->calls, (std::vector<std::string>{"history hidden", "top", "categories"}));
    EXPECT_EQ(page.view->categories, (std::vector<Category>{Category::albums, Category::tracks}));

    page.view->calls.clear();
    page.model->historicResults = {result("h", std::nullopt)};
    page.model->reloadView(0, false);
    EXPECT_EQ(page.view->calls, (std::vector<std::string>{"history shown", "history", "top", "categories"}));
}

TEST(GlobalSearchView, AViewNotOnScreenYetIsRedrawnOnceLaterWhenLoadedByThen)
{
    for (const bool loaded : {true, false}) {
        SearchPage page;
        auto now = Dispatch::Clock::now();
        // The queue reads its time from the local variable, so the later try comes due when the
        // test moves it and nothing sleeps.
        page.queue().setClockForTesting([&now] { return now; });
        page.view->appeared = false;
        page.view->loaded = loaded;
        // The view is not on screen, so it is only marked as needing a reload and nothing is drawn
        // yet.
        page.model->reloadView(0, false);
        EXPECT_TRUE(page.view->needToReload);
        EXPECT_TRUE(page.view->calls.empty());
        // The clock stops 10 ms short of the delay; the 20 ms added next take it 10 ms past.
        now += std::chrono::milliseconds(GlobalSearchModel::kViewRetryMs - 10);
        page.queue().runPending();
        EXPECT_TRUE(page.view->calls.empty()) << "not before its time";
        now += std::chrono::milliseconds(20);
        page.queue().runPending();
        // When the view is loaded by then, the later try marks it as on screen and makes the three
        // calls of a reload with an empty history. When it is not, the view stays as it was.
        EXPECT_EQ(page.view->appeared, loaded);
        EXPECT_EQ(page.view->calls.size(), loaded ? 3u : 0u);
        now += std::chrono::seconds(2);
        page.queue().runPending();
        EXPECT_EQ(page.view->calls.size(), loaded ? 3u : 0u) << "one try only";
    }
}

TEST(GlobalSearchView, AReleaseFromAnotherThreadIsPostedInsteadOfWaitedFor)
{
    SearchPage page;
    // The main thread does not run its queue while the other thread releases: a release that
    // waited for the main queue would never return.
    std::thread([&] { page.model->destroyView(); }).join();
    EXPECT_TRUE(page.model->view()) << "released on the main thread";
    // The posted release runs here and cuts both directions: the model lets go of the view, and
    // the view's pointer to the model becomes null.
    page.queue().runPending();
    EXPECT_FALSE(page.model->view());
    EXPECT_EQ(page.view->controller, nullptr);
}

TEST(GlobalSearchView, PicturesReachTheirCellsOnlyForTheSearchThatAskedForThem)
{
    SearchPage page;
    const std::int64_t cover = page.storedPicture({1, 2, 3});
    // Only one picture is stored, so this id has no row.
    const std::int64_t missing = cover + 100;
    // The album with the stored picture is put second, so a right answer has to name index 1 and
    // cannot pass by defaulting to 0.
    page.model->resultAlbums = {result("other", std::nullopt, "http://x/other"), result("a", cover)};
    page.model->topResults[5000] = result("a", cover);
    page.model->resultArtists = {result("web", std::nullopt, "http://x/web"), result("both", missing, "http://x/both")};
    page.view->shown = {{Category::albums, 2}, {Category::topResults, 1}, {Category::artists, 1}};

    // The same stored picture for two collections: each gets its own copy.
    page.model->requestResultImage(3, cover, true, "");
    // The first argument picks the collection: as the checks below show, 3 lands in the albums, 1
    // in the top results and 4 in the artists.
    page.model->requestResultImage(1, cover, true, "");
    // A stored picture whose row is missing is not replaced by the address.
    page.model->requestResultImage(4, missing, true, "http://x/both");
    // A picture at an address, fetched on another thread.
    page.model->requestResultImage(4, 0, false, "http://x/web");
    // Four requests give three pictures, since the one with the missing row yields none.
    page.deliverPictures(3);
    const std::vector<std::uint8_t> web{'h', 't', 't', 'p', ':', '/', '/', 'x', '/', 'w', 'e', 'b'};
    ASSERT_EQ(page.view->images.size(), 3u);
    // The index is found by matching the picture, not passed in: the first album has no stored id,
    // so the cover belongs to index 1.
    EXPECT_EQ(page.view->images[0], std::make_tuple(Category::albums, std::size_t{1}, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(page.view->images[1], std::make_tuple(Category::topResults, std::size_t{0}, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(page.view->images[2], std::make_tuple(Category::artists, std::size_t{0}, web));

    // A cell the block does not show (yet) keeps its placeholder.
    page.view->images.clear();
    // One cell shown means index 0 only, and the cover belongs to index 1.
    page.view->shown[Category::albums] = 1;
    page.model->requestResultImage(3, cover, true, "");
    page.deliverPictures(0);
    EXPECT_TRUE(page.view->images.empty());

    // A new search started while the pictures load: none reaches the view.
    page.view->shown[Category::albums] = 2;
    page.model->requestResultImage(3, cover, true, "");
    page.model->requestResultImage(4, 0, false, "http://x/web");
    // Both requests were made under the old number, so both are dropped on delivery. This holds
    // for the stored picture as well, which therefore must not be drawn inside the request itself.
    page.model->searchState().generation++;
    page.deliverPictures(0);
    EXPECT_TRUE(page.view->images.empty());
}

}  // namespace TestFile_presenters_lists_GlobalSearchViewTest
