// SPDX-License-Identifier: GPL-3.0-or-later
// The global search's results page under Qt's offscreen platform, made by the window's list
// view factory for a search model whose results the test sets: at most five rows per category
// in the model's order, a block rebuilt rather than added to, the cells' subtitles, badges and
// pictures, the see-all buttons' pages (composers are artists with the composer flag), and a
// click on a result opening its page.

#include "controller/lists/ListModel.h"
#include "foundation/defaults/UserDefaults.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/theme/Palette.h"
#include "tests/ui/OffscreenApplication.h"
#include "tests/ui/SearchResultsFixture.h"
#include "ui/controls/SearchResultTile.h"
#include "ui/pages/PageView.h"
#include "ui/search/GlobalSearchPage.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_GlobalSearchPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::SearchResultItem;
using Data::SearchResultType;
using Category = SearchResultCategory;

namespace {

// The tests count on the titles being the stem and a number from 1, so a count of 12 with the stem
// "Song" begins at "Song 1", and on "Band" as the subtitle of a result that is not an artist.
std::vector<SearchResultItem> results(SearchResultType type, std::size_t count, const std::string& stem)
{
    return Testing::searchResults(type, count, stem);
}

// A search model that searches nothing: its results are set by hand and it records the pages
// it opens; its view comes from the window's factory.
struct SearchPage {
    // The navigate callback appends here through a captured this. The struct stays where it was
    // built: its unique_ptr member rules out copies and its declared destructor leaves it no
    // implicit move, so that pointer holds for the object's life. Tests clear the list before a
    // click, so that a size of 1 proves one click opened one page.
    std::vector<Data::NavItem> opened;
    std::shared_ptr<GlobalSearchModel> model;
    // A pointer rather than a plain member, because a QWidget may only be constructed once the
    // application object exists, and the constructor's body makes sure of that first.
    std::unique_ptr<QWidget> host;

    SearchPage()
    {
        Testing::ensureOffscreenApplication();
        host = std::make_unique<QWidget>();
        GlobalSearchModel::Sources sources;
        sources.navigate = [this](const Data::NavItem& item) { opened.push_back(item); };
        model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::App, "band", std::vector<std::uint32_t>{},
                                                    std::move(sources));
        // The factory has to be in place before createView, since the view is what page() then
        // casts to the search page.
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        // A constructor cannot use ASSERT, so a missing page is passed over here and the first
        // test reports it. Putting the page's widget under the host makes the host the window that
        // the tests show, click in and grab.
        if (QWidget* widget = page() ? page()->widget() : nullptr) widget->setParent(host.get());
        host->show();
    }
    ~SearchPage()
    {
        // A QWidget deletes the children it still has when it is destroyed. The view is therefore
        // taken down first, while its widget still exists, and the host goes after it.
        model->destroyView();
        host.reset();
    }
    // Null when the model has no view or a view of another type. The constructor allows for that;
    // show() and the tests use the result directly, so they need the factory to have made this
    // page.
    Ui::GlobalSearchPage* page() const { return dynamic_cast<Ui::GlobalSearchPage*>(model->view().get()); }
    // Results set on the model reach the page through this call, so a test fills the model first
    // and then shows. It may be called again on the same page, which is how the tests play a
    // further answer to the search.
    void show()
    {
        model->reloadView(0, false);
        // New cells show on the next turn of the event loop.
        QCoreApplication::processEvents();
        // The page is as tall as what it shows, as in the window's scrolling page.
        if (QWidget* widget = page()->widget()) {
            // Activating the layout makes it take in the cells just added, so that the size hint
            // read next is that of the new content and not of the earlier one.
            widget->layout()->activate();
            widget->resize(widget->sizeHint());
            // The host takes the page's size as well, so that each row and button lies inside the
            // window and a position mapped to the host can be clicked.
            host->resize(widget->size());
        }
        QCoreApplication::processEvents();
    }
    // The counts lie on both sides of the limit of five rows: tracks, albums and playlists exceed
    // it with 12, 7 and 6, podcasts meet it with 5, and artists, composers and radios stay under
    // it with 2, 3 and 4. Recent results are left empty, so a test that wants them adds them
    // itself.
    void fillAll()
    {
        model->resultTracks = results(SearchResultType::track, 12, "Song");
        model->resultAlbums = results(SearchResultType::album, 7, "Record");
        model->resultArtists = results(SearchResultType::artist, 2, "Artist");
        model->resultComposers = results(SearchResultType::artist, 3, "Composer");
        for (auto& composer : model->resultComposers) composer.artistIsComposer = true;
        model->resultPlaylists = results(SearchResultType::playlist, 6, "Mix");
        // Radios and podcasts are results of the album type, told apart from albums by their
        // object source alone. Composers are likewise artists with a flag set.
        model->resultRadios = results(SearchResultType::album, 4, "Station");
        for (auto& radio : model->resultRadios) radio.objectSource = Data::ObjectSource::radio;
        model->resultPodcasts = results(SearchResultType::album, 5, "Show");
        for (auto& show : model->resultPodcasts) show.objectSource = Data::ObjectSource::podcast;
        SearchResultItem top = model->resultAlbums.front();
        // The higher key goes in first on purpose for the order checks: the page is expected to
        // list by key, so the track under 2000 comes before the album under 6000.
        model->topResults[6000] = top;
        model->topResults[2000] = model->resultTracks.front();
    }
    static QString titleOf(Ui::SearchResultTile* tile) { return tile->titleLabel ? tile->titleLabel->text() : QString(); }
};

}  // namespace

// Checks the factory, the order of the blocks and the row limit together, then reloads with the
// same results to see that rows are replaced.
TEST(GlobalSearchPage, TheWindowsFactoryMakesItAndItShowsOnce)
{
    SearchPage search;
    ASSERT_NE(search.page(), nullptr) << "the window's factory makes the page";
    EXPECT_TRUE(search.page()->viewAppeared());
    search.fillAll();
    search.show();
    // The expected order is the page's own, with albums ahead of tracks although the fixture fills
    // tracks first. The top results are not among the active categories and are checked only by
    // their row count below.
    const std::vector<Category> order = {Category::albums,    Category::tracks, Category::artists, Category::composers,
                                         Category::playlists, Category::radios, Category::podcasts};
    EXPECT_EQ(search.page()->activeCategories(), order);
    struct Case {
        Category category;
        std::size_t rows;
    };
    // Each expected count is the smaller of five and what fillAll put in: 12 tracks give 5 rows, 4
    // radios give 4. The top results have no limit to meet here, with two entries, and no see-all
    // button is asked of them.
    for (const Case c : {Case{Category::albums, 5}, Case{Category::tracks, 5}, Case{Category::artists, 2},
                         Case{Category::composers, 3}, Case{Category::playlists, 5}, Case{Category::radios, 4},
                         Case{Category::podcasts, 5}, Case{Category::topResults, 2}}) {
        EXPECT_EQ(search.page()->shownItemCount(c.category), c.rows) << int(c.category);
        if (c.category != Category::topResults) {
            EXPECT_NE(search.page()->seeAllButton(c.category), nullptr);
        }
    }
    // Shown again, each block holds its rows once.
    search.show();
    // Had the second reload added to the block, this would be 10.
    EXPECT_EQ(search.page()->shownItemCount(Category::tracks), 5u);
    const auto tracks = search.page()->cells(Category::tracks);
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(SearchPage::titleOf(tracks.front()), "Song 1");
    EXPECT_EQ(SearchPage::titleOf(tracks.back()), "Song 5");
}

TEST(GlobalSearchPage, TheRecentResultsHeadingShowsOnlyOverRecentResults)
{
    SearchPage search;
    search.fillAll();
    // Finds the heading by its text among all labels of the page. isVisibleTo asks whether it
    // would show with the host showing, so a heading that is hidden itself, or sits in a hidden
    // parent, counts as not shown.
    const auto headingShown = [&search] {
        for (auto* label : search.page()->widget()->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("RECENT RESULTS")) return label->isVisibleTo(search.host.get());
        // An ASSERT needs a function returning void, so the lambda records the failure itself and
        // then returns a value merely to finish.
        ADD_FAILURE() << "no recent-results heading";
        return true;
    };
    struct Case {
        const char* behaviour;
        std::size_t recent;
        bool shown;
    };
    // The three cases run on one page in this order. The last repeats the first's empty list, but
    // after a heading has been shown, so it checks that the heading is taken away again and not
    // just that it starts hidden.
    for (const Case& c : {Case{"a first search: no heading over nothing", 0, false},
                          Case{"with recent results: the heading over them", 2, true},
                          Case{"none again: the heading goes", 0, false}}) {
        search.model->historicResults.clear();
        for (const auto& result : results(SearchResultType::album, c.recent, "Earlier"))
            search.model->historicResults.push_back(result);
        search.show();
        EXPECT_EQ(headingShown(), c.shown) << c.behaviour;
        if (c.shown) {
            EXPECT_EQ(search.page()->shownItemCount(Category::history), c.recent) << c.behaviour;
        }
    }
}

TEST(GlobalSearchPage, CellsShowTheirKindsTextsAndBadges)
{
    SearchPage search;
    search.model->resultArtists = results(SearchResultType::artist, 1, "Artist");
    auto albums = results(SearchResultType::album, 2, "Record");
    // The first album carries both flags and the second only one, so the first shows which badge
    // is chosen when both apply and the second shows that HiRes still gets its own.
    albums[0].isMqa = true;
    albums[0].isHires = true;
    albums[1].isHires = true;
    search.model->resultAlbums = albums;
    search.show();
    // Collects the texts in the order of the tile's child labels, so the comparisons fix the title
    // before the subtitle. Labels without text are left out, which lets a picture or badge label
    // be there without counting as a text.
    const auto texts = [](Ui::SearchResultTile* tile) {
        std::vector<QString> shown;
        for (auto* label : tile->findChildren<QLabel*>())
            if (!label->text().isEmpty()) shown.push_back(label->text());
        return shown;
    };
    const auto artist = search.page()->cells(Category::artists);
    ASSERT_EQ(artist.size(), 1u);
    EXPECT_EQ(texts(artist[0]), std::vector<QString>{"Artist 1"}) << "an artist has no subtitle";
    // Badges are recognised by their accessible name. Comparing the whole list with a single entry
    // also proves that no second badge is there: an album with both flags must give "MQA" alone.
    const auto badges = [](Ui::SearchResultTile* tile) {
        std::vector<QString> names;
        for (auto* label : tile->findChildren<QLabel*>())
            if (!label->accessibleName().isEmpty()) names.push_back(label->accessibleName());
        return names;
    };
    const auto album = search.page()->cells(Category::albums);
    ASSERT_EQ(album.size(), 2u);
    EXPECT_EQ(texts(album[1]), (std::vector<QString>{"Record 2", "Band"}));
    EXPECT_EQ(badges(album[0]), std::vector<QString>{"MQA"}) << "MQA wins over HiRes";
    EXPECT_EQ(badges(album[1]), std::vector<QString>{"HiRes"});
}

// The page's fonts are kept between reloads: switching the font size and searching again must
// still give every text the size chosen, and switching back the first size.
TEST(GlobalSearchPage, TextsFollowTheFontSizeAtEachReload)
{
    // The font size is a setting shared by the whole process. Resetting it in a destructor covers
    // an ASSERT that leaves the test early, which would otherwise hand the large size to the tests
    // that run after it.
    struct Restore {
        ~Restore() { Theme::setLargeFontEnabled(false); }
    } restore;
    SearchPage search;
    search.fillAll();
    // Reloads before measuring, because a changed font size is expected to show at the next
    // reload. It returns the sizes of the albums' texts in tile order with the see-all button's
    // last, so two runs can be compared index by index.
    const auto sizes = [&] {
        search.show();
        std::vector<double> shown;
        for (auto* tile : search.page()->cells(Category::albums))
            for (auto* label : tile->findChildren<QLabel*>())
                if (!label->text().isEmpty()) shown.push_back(label->font().pointSizeF());
        shown.push_back(search.page()->seeAllButton(Category::albums)->font().pointSizeF());
        return shown;
    };
    const auto normal = sizes();
    // Five album rows with a title and a subtitle each, and the button, make 11 sizes. The lower
    // bound keeps the comparisons below from passing on a nearly empty list.
    ASSERT_GE(normal.size(), 3u);
    Theme::setLargeFontEnabled(true);
    const auto large = sizes();
    // Stops the test when the counts differ, since the loop below reads both lists at the same
    // index.
    ASSERT_EQ(large.size(), normal.size());
    for (std::size_t i = 0; i < large.size(); ++i) EXPECT_GT(large[i], normal[i]) << i;
    Theme::setLargeFontEnabled(false);
    EXPECT_EQ(sizes(), normal);
}

// Cells of one block share their stand-in pictures: an artist without a picture still gets the
// round stand-in beside albums that get the cover stand-in.
TEST(GlobalSearchPage, StandInPicturesFollowEachResultsKind)
{
    SearchPage search;
    search.model->topResults[2000] = results(SearchResultType::album, 1, "Record").front();
    search.model->topResults[3000] = results(SearchResultType::artist, 1, "Artist").front();
    search.model->topResults[6000] = results(SearchResultType::album, 2, "Record").back();
    search.show();
    // Takes the first label with a picture that is square and wider than 20 pixels, which passes
    // over small or oblong ones. The widths come from the layout, so the page has to be shown
    // before this is called.
    const auto picture = [](Ui::SearchResultTile* tile) {
        for (auto* label : tile->findChildren<QLabel*>())
            if (!label->pixmap().isNull() && label->width() == label->height() && label->width() > 20)
                return label->pixmap().toImage();
        return QImage();
    };
    const auto top = search.page()->cells(Category::topResults);
    ASSERT_EQ(top.size(), 3u);
    const QImage album = picture(top[0]), artist = picture(top[1]), secondAlbum = picture(top[2]);
    // Two missing pictures compare as equal, so the test first makes sure that there are pictures
    // to compare.
    ASSERT_FALSE(album.isNull());
    ASSERT_FALSE(artist.isNull());
    EXPECT_EQ(album, secondAlbum);
    EXPECT_NE(album, artist);
}

TEST(GlobalSearchPage, AnUnknownCategoryHasNeitherTitleNorRows)
{
    SearchPage search;
    search.model->resultTracks = results(SearchResultType::track, 3, "Song");
    // The categories are set on the page and reloaded there, not through show(), so the test
    // decides which blocks are asked for. The top results have no entries in the model and must
    // give no rows, while the tracks beside them still give their three.
    search.page()->setActiveCategories({Category::topResults, Category::tracks});
    search.page()->reloadCategories();
    EXPECT_EQ(search.page()->shownItemCount(Category::topResults), 0u);
    EXPECT_EQ(search.page()->shownItemCount(Category::tracks), 3u);
}

TEST(GlobalSearchPage, SeeAllOpensTheCategorysPageAndAResultItsOwn)
{
    SearchPage search;
    search.fillAll();
    search.show();
    // The option separates two categories that open the same page: artists and composers share the
    // artists' page, radios and podcasts the radios' page, and the second of each pair sets it.
    // Checking the page type alone would not notice them being swapped.
    struct Case {
        Category category;
        Data::NavViewType page;
        bool option;
    };
    const std::vector<Case> cases = {
        {Category::tracks, Data::NavViewType::searchTracks, false},
        {Category::albums, Data::NavViewType::searchAlbums, false},
        {Category::artists, Data::NavViewType::searchArtists, false},
        {Category::composers, Data::NavViewType::searchArtists, true},
        {Category::playlists, Data::NavViewType::searchPlaylists, false},
        {Category::radios, Data::NavViewType::searchRadios, false},
        {Category::podcasts, Data::NavViewType::searchRadios, true},
    };
    for (const auto& c : cases) {
        // Cleared for each button, so the count below belongs to this click alone.
        search.opened.clear();
        auto* button = search.page()->seeAllButton(c.category);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(search.opened.size(), 1u) << int(c.category);
        EXPECT_EQ(search.opened[0].viewType, c.page) << int(c.category);
        EXPECT_EQ(search.opened[0].option, c.option) << int(c.category);
    }
    search.opened.clear();
    // The second album, whose id is expected to be 2 as the fixture's ids count from 1. Using at()
    // makes a block with too few rows throw instead of reading past its end. The click's position
    // is relative to the tile, near its top left corner.
    auto* album = search.page()->cells(Category::albums).at(1);
    QTest::mouseClick(album, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    ASSERT_EQ(search.opened.size(), 1u);
    EXPECT_EQ(search.opened[0].viewType, Data::NavViewType::albumDetails);
    EXPECT_EQ(search.opened[0].integerId, 2);
}

// A press on the albums' see-all while the next answer lands (each answer builds the blocks
// again) opens the albums' page once released where it was pressed: the window hands the
// release to the button the press began on, which the answer must leave in place.
TEST(GlobalSearchPage, SeeAllPressedWhileTheNextAnswerLandsOpensOnRelease)
{
    struct Case {
        const char* name;
        std::function<void(GlobalSearchModel&)> answer;
    };
    // The answers differ in what they change: artists grow from 2 rows to 5, nothing changes at
    // all, or the albums themselves shrink from 5 shown rows to 2. The button must survive the
    // rebuild in each, also when its own block gets shorter.
    const std::vector<Case> cases = {
        {"another block fills", [](GlobalSearchModel& model) { model.resultArtists = results(SearchResultType::artist, 5, "Artist"); }},
        {"the same answer again", [](GlobalSearchModel&) {}},
        {"its own block refills", [](GlobalSearchModel& model) { model.resultAlbums = results(SearchResultType::album, 2, "Disc"); }},
    };
    for (const auto& c : cases) {
        // A fresh page for each case, so the list of opened pages starts empty and no press is
        // carried over.
        SearchPage search;
        search.fillAll();
        search.show();
        auto* button = search.page()->seeAllButton(Category::albums);
        ASSERT_NE(button, nullptr) << c.name;
        // Press and release go to the native window, so Qt itself finds the widget under the point
        // and keeps the release for the one that took the press. Sending them to the button
        // directly would skip the very routing this test is about. The handle exists because the
        // host has been shown.
        QWindow* window = search.host->windowHandle();
        ASSERT_NE(window, nullptr) << c.name;
        // Measured before the answer lands and used for both press and release, as the pointer
        // does not move in between.
        const QPoint at = button->mapTo(search.host.get(), button->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        c.answer(*search.model);
        // Calls the model rather than show(), which would also resize the page and the host by
        // hand while the button is held down.
        search.model->reloadView(0, false);
        QCoreApplication::processEvents();
        // The button stays where it was pressed, so the release is on it.
        QWidget* now = search.page()->seeAllButton(Category::albums);
        ASSERT_NE(now, nullptr) << c.name;
        // The button is asked for again after the answer and compared by place, so a block that
        // moved its button fails here even if something still opened.
        EXPECT_EQ(now->mapTo(search.host.get(), now->rect().center()), at) << c.name;
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        ASSERT_EQ(search.opened.size(), 1u) << c.name;
        EXPECT_EQ(search.opened[0].viewType, Data::NavViewType::searchAlbums) << c.name;
    }
}

// A reader walks each block's results as the items of one list named by the block's title, the
// best results in a list of their own, and hears from each see-all button whose results it opens.
TEST(GlobalSearchPage, EachBlocksResultsAreAListAndItsSeeAllSaysWhose)
{
    SearchPage search;
    search.fillAll();
    search.show();
    // A null seeAll marks a block without such a button, as for the top results; the loop then
    // stops after checking the list.
    struct Case {
        Category category;
        const char* list;
        const char* seeAll;
        std::vector<std::string> items;
    };
    // A result is read as title, comma, subtitle, so the first album is "Record 1, Band", while
    // artists and composers have the title alone. Albums end at the fifth of seven because only
    // shown rows are items.
    const std::vector<Case> cases = {
        {Category::albums, "Albums", "See All Albums", {"Record 1, Band", "Record 2, Band", "Record 3, Band", "Record 4, Band", "Record 5, Band"}},
        {Category::artists, "Artists", "See All Artists", {"Artist 1", "Artist 2"}},
        {Category::composers, "Composers", "See All Composers", {"Composer 1", "Composer 2", "Composer 3"}},
        {Category::podcasts, "Podcasts", "See All Podcasts", {"Show 1, Band", "Show 2, Band", "Show 3, Band", "Show 4, Band", "Show 5, Band"}},
        {Category::topResults, "Top Results", nullptr, {"Song 1, Band", "Record 1, Band"}},
    };
    for (const Case& c : cases) {
        const auto cells = search.page()->cells(c.category);
        ASSERT_FALSE(cells.empty()) << c.list;
        // The list is reached from a cell through its accessible parent, the way a reader finds
        // out what an item belongs to.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cells.front())->parent();
        ASSERT_NE(list, nullptr) << c.list;
        EXPECT_EQ(list->role(), QAccessible::List) << c.list;
        EXPECT_EQ(list->text(QAccessible::Name).toStdString(), c.list);
        std::vector<std::string> items;
        // Walks all children of the list and not just the known cells, so a heading or a button
        // that slipped in among the results would fail both the role check and the comparison of
        // names.
        for (int index = 0; index < list->childCount(); ++index) {
            QAccessibleInterface* item = list->child(index);
            EXPECT_EQ(item->role(), QAccessible::ListItem) << c.list << " " << index;
            items.push_back(item->text(QAccessible::Name).toStdString());
        }
        EXPECT_EQ(items, c.items) << c.list;
        if (!c.seeAll) continue;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(search.page()->seeAllButton(c.category));
        ASSERT_NE(button, nullptr) << c.list;
        EXPECT_EQ(button->text(QAccessible::Name).toStdString(), c.seeAll);
    }
}

// A reader presses a result it read, in every strip and block of the page, before and after the
// search answered again (typed further, or the library changed): the result put in front of it,
// the one after it taken away. Its press opens what a click on the same result opens, wherever
// the answer put it; the item of a result no longer shown stays the reader's, shows nowhere and
// opens nothing.
TEST(GlobalSearchPage, AReadersPressOpensTheResultItNamedBeforeAndAfterTheNextAnswer)
{
    using Fill = std::function<void(GlobalSearchModel&, const std::vector<std::int64_t>&)>;
    // The results of one kind under ids, titled "<stem> <id>".
    const auto made = [](SearchResultType type, const std::vector<std::int64_t>& ids, const std::string& stem,
                         Data::ObjectSource source = Data::ObjectSource::library, bool composer = false) {
        // The title carries the id and not the row, so a result keeps its name when an answer
        // moves it: ids 9, 1, 3 give "Record 9", "Record 1", "Record 3".
        std::vector<SearchResultItem> list;
        for (const std::int64_t id : ids) {
            SearchResultItem result;
            result.type = type;
            result.title = stem + " " + std::to_string(id);
            result.subtitle = "Band";
            result.localId = id;
            result.objectSource = source;
            result.artistIsComposer = composer;
            list.push_back(result);
        }
        return list;
    };
    struct Case {
        Category category;
        const char* stem;
        // Replaces the results of this one category. The functions hold the lambda above by
        // reference, so it has to outlive the list of cases.
        Fill fill;
        Data::NavViewType page;
    };
    const std::vector<Case> cases = {
        {Category::albums, "Record", [&](GlobalSearchModel& m, const auto& ids) { m.resultAlbums = made(SearchResultType::album, ids, "Record"); },
         Data::NavViewType::albumDetails},
        {Category::artists, "Artist", [&](GlobalSearchModel& m, const auto& ids) { m.resultArtists = made(SearchResultType::artist, ids, "Artist"); },
         Data::NavViewType::artistDetails},
        {Category::composers, "Composer",
         [&](GlobalSearchModel& m, const auto& ids) {
             m.resultComposers = made(SearchResultType::artist, ids, "Composer", Data::ObjectSource::library, true);
         },
         Data::NavViewType::artistDetails},
        {Category::playlists, "Mix", [&](GlobalSearchModel& m, const auto& ids) { m.resultPlaylists = made(SearchResultType::playlist, ids, "Mix"); },
         Data::NavViewType::playlistDetails},
        {Category::radios, "Station",
         [&](GlobalSearchModel& m, const auto& ids) { m.resultRadios = made(SearchResultType::album, ids, "Station", Data::ObjectSource::radio); },
         Data::NavViewType::albumDetails},
        {Category::podcasts, "Show",
         [&](GlobalSearchModel& m, const auto& ids) { m.resultPodcasts = made(SearchResultType::album, ids, "Show", Data::ObjectSource::podcast); },
         Data::NavViewType::albumDetails},
        {Category::history, "Earlier",
         [&](GlobalSearchModel& m, const auto& ids) { m.historicResults = made(SearchResultType::album, ids, "Earlier"); },
         Data::NavViewType::albumDetails},
        {Category::topResults, "Best",
         [&](GlobalSearchModel& m, const auto& ids) {
             // Without clearing, the entry under 6000 from fillAll would remain as a fourth row
             // beside the three set here.
             m.topResults.clear();
             // One best result a source, in the sources' order.
             std::int32_t root = 1000;
             // The key is raised before it is used, so three results land under 2000, 3000 and
             // 4000, and their order by key is the order of the ids.
             for (const auto& result : made(SearchResultType::album, ids, "Best")) m.topResults[root += 1000] = result;
         },
         Data::NavViewType::albumDetails},
    };
    for (const Case& c : cases) {
        const std::string section = std::to_string(int(c.category)) + " " + c.stem;
        SearchPage search;
        // The other blocks are filled too, so the one under test is exercised among neighbours;
        // the next line then replaces its own results with ids 1, 2 and 3.
        search.fillAll();
        c.fill(*search.model, {1, 2, 3});
        search.show();
        const auto cells = search.page()->cells(c.category);
        ASSERT_EQ(cells.size(), 3u) << section;
        // What a click on each result opens.
        std::vector<Data::NavItem> clicked;
        for (auto* cell : cells) {
            search.opened.clear();
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(5, 5));
            QCoreApplication::processEvents();
            ASSERT_EQ(search.opened.size(), 1u) << section;
            EXPECT_EQ(search.opened[0].viewType, c.page) << section;
            // Kept as a copy, because the list of opened pages is cleared before the next click.
            // These are the answers that the reader's presses are measured against.
            clicked.push_back(search.opened[0]);
        }
        // Ids are held instead of pointers. Looking up an id whose item has gone gives null, which
        // the test can check, where a kept pointer would dangle.
        std::vector<QAccessible::Id> held;
        for (auto* cell : cells) {
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(cell);
            ASSERT_NE(item, nullptr) << section;
            ASSERT_NE(item->actionInterface(), nullptr) << section;
            // A reader's default action is the first.
            ASSERT_FALSE(item->actionInterface()->actionNames().isEmpty()) << section;
            EXPECT_EQ(item->actionInterface()->actionNames().front().toStdString(), "Press") << section;
            held.push_back(QAccessible::uniqueId(item));
        }
        // Returns whether there was an item to press, not whether anything opened. The two are
        // kept apart because the item of a vanished result must still accept a press and yet open
        // nothing, so callers look at the opened pages themselves.
        const auto press = [&](std::size_t at) {
            search.opened.clear();
            QAccessibleInterface* item = QAccessible::accessibleInterface(held[at]);
            if (!item || !item->isValid() || !item->actionInterface()) return false;
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents();
            return true;
        };
        for (std::size_t at = 0; at < held.size(); ++at) {
            const std::string where = section + " before the next answer, the result " + std::to_string(at + 1);
            ASSERT_TRUE(press(at)) << where;
            ASSERT_EQ(search.opened.size(), 1u) << where;
            EXPECT_EQ(search.opened[0].viewType, clicked[at].viewType) << where;
            EXPECT_EQ(search.opened[0].integerId, clicked[at].integerId) << where;
            EXPECT_EQ(search.opened[0].option, clicked[at].option) << where;
            EXPECT_EQ(search.opened[0].otherStringId, clicked[at].otherStringId) << where;
        }
        // The next answer: a result in front, the second taken away.
        c.fill(*search.model, {9, 1, 3});
        search.show();
        ASSERT_EQ(search.page()->cells(c.category).size(), 3u) << section;
        for (std::size_t at = 0; at < held.size(); ++at) {
            const std::string where = section + " after the next answer, the result " + std::to_string(at + 1);
            const std::string named = std::string(c.stem) + " " + std::to_string(at + 1);
            QAccessibleInterface* item = QAccessible::accessibleInterface(held[at]);
            ASSERT_NE(item, nullptr) << where << ": the reader's item went";
            ASSERT_TRUE(item->isValid()) << where;
            // Searching backwards from position 0 finds the name only at the very start, so this
            // is a test for a prefix. The subtitle may follow, as in "Record 1, Band".
            EXPECT_EQ(item->text(QAccessible::Name).toStdString().rfind(named, 0), 0u) << where << ": " << item->text(QAccessible::Name).toStdString();
            ASSERT_TRUE(press(at)) << where;
            // Index 1 is result 2, the one this answer left out. Its item is still valid and takes
            // the press, but it reports itself invisible and no page opens.
            if (at == 1) {
                EXPECT_TRUE(search.opened.empty()) << where;
                EXPECT_TRUE(item->state().invisible) << where;
                continue;
            }
            EXPECT_FALSE(item->state().invisible) << where;
            ASSERT_EQ(search.opened.size(), 1u) << where;
            EXPECT_EQ(search.opened[0].viewType, clicked[at].viewType) << where;
            EXPECT_EQ(search.opened[0].integerId, clicked[at].integerId) << where;
            EXPECT_EQ(search.opened[0].option, clicked[at].option) << where;
        }
        // The result taken away, brought back: its item is its tile again.
        c.fill(*search.model, {2, 1});
        search.show();
        const std::string back = section + " brought back, the result 2";
        ASSERT_TRUE(press(1)) << back;
        ASSERT_EQ(search.opened.size(), 1u) << back;
        EXPECT_EQ(search.opened[0].integerId, clicked[1].integerId) << back;
        EXPECT_FALSE(QAccessible::accessibleInterface(held[1])->state().invisible) << back;
    }
}

// A picture for people: a results page with all seven categories.
TEST(GlobalSearchPage, Screenshot)
{
    SearchPage search;
    search.fillAll();
    search.show();
    // The folder is made under the directory the test is run from. Creating it is no error when it
    // is already there, and a picture from an earlier run is overwritten.
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    // Checks only that the picture could be written; what it shows is left to the person looking
    // at it.
    EXPECT_TRUE(search.host->grab().save(QString::fromStdString((folder / "search-results.png").string())));
}

}  // namespace TestFile_ui_GlobalSearchPageTest
