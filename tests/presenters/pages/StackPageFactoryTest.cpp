// SPDX-License-Identifier: GPL-3.0-or-later
// The page builder over a small library: which items build a page, of which kind and header,
// with which base members, and which build none; the breadcrumb walk through a history and
// the stored cell size, read whatever the C locale.

#include "presenters/pages/StackPageFactory.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/preferences/LibraryPreferences.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/RadiosBrowsePage.h"
#include "tests/library/db/LibraryTestSupport.h"

#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>

#include <clocale>
#include <set>

namespace TestFile_presenters_pages_StackPageFactoryTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::NavViewType;

namespace {

// Each test gets a fresh library file holding one album and one artist, with a controller that
// reads from it. The tests hand navigation items to buildStackPage and look at the page that comes
// back. Pages live as locals of the test bodies, so they are gone before TearDown drops the
// controller they point to.
class StackPageFactoryTest : public ::testing::Test {
protected:
    // The album and artist are inserted before the controller is given the library. Their ids are
    // kept because the detail items below must name rows that exist, and the failing cases are
    // derived from them by adding 1000.
    void SetUp() override
    {
        album = Testing::insertAlbum(*library.db, "Kind of Blue");
        artist = Testing::insertArtist(*library.db, "Miles Davis");
        controller =
            AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        // The deleter does nothing, so the controller shares the database without owning it. The
        // library member stays the owner and has to outlive every use through this pointer.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        // The preferences sit on the same database, so a cell size stored by a page ends up in
        // this test's own file and cannot leak into another test.
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    }
    void TearDown() override
    {
        // Without its library the controller goes at once (no quit sequence on the main queue).
        controller->libraryDatabase.reset();
        controller.reset();
    }

    // Declared before the controller and therefore destroyed after it, which the non-owning
    // database pointer relies on.
    Testing::LibraryFile library;
    std::int64_t album = 0;
    std::int64_t artist = 0;
    std::shared_ptr<AppController> controller;
};

// Builds an item from the fields that choose a page. The defaults stand for "not given": id -1,
// empty strings and no service, so a case spells out just what matters to it.
Data::NavItem item(NavViewType kind, std::int64_t integerId = -1, const std::string& stringId = "",
                   const std::string& otherStringId = "", std::optional<Streaming::Service> service = std::nullopt)
{
    Data::NavItem made;
    made.viewType = kind;
    made.integerId = integerId;
    made.stringId = stringId;
    made.otherStringId = otherStringId;
    made.service = service;
    return made;
}

// Builds an item for the breadcrumb walk, which needs other fields than the page builder: the
// title, the kind that gives the rank, whether it was reached by drilling down, and the root
// title.
Data::NavItem named(const std::string& name, NavViewType kind, bool drillDown, const std::string& root = "")
{
    Data::NavItem made;
    made.name = name;
    made.viewType = kind;
    made.isChildOfPrevnavItem = drillDown;
    made.rootName = root;
    return made;
}

}  // namespace

// Runs one table of items through the builder, checks the base members of each page, and then
// loads each page twice. The library and the controller are shared by all rows.
TEST_F(StackPageFactoryTest, EveryKindBuildsItsPageWithTheMembersOfItsKind)
{
    // Kind, header, zoomable, view mode (0 vignettes, 1 rows), track editing, filterable.
    struct Expected {
        // The kind the page reports, which may differ from the kind asked for: albumsList and
        // tracksList both come back as playlistDetails.
        NavViewType kind;
        PageHeaderType header;
        bool zoomable;
        int mode;
        bool editing;
        bool filterable;
    };
    const auto none = PageHeaderType::none;
    // A kind may have several rows where other fields change the result. A library album is
    // zoomable and editable, a radio album is neither, and a service album can be edited but not
    // zoomed. Likewise streamingBrowse is filterable without a service here but not for HRA.
    const std::vector<std::pair<Data::NavItem, Expected>> cases = {
        {item(NavViewType::empty, -1, "Nothing here"), {NavViewType::empty, none, false, 0, false, false}},
        {item(NavViewType::settings, 3), {NavViewType::settings, none, false, 0, false, false}},
        {item(NavViewType::pdfViewer), {NavViewType::pdfViewer, none, true, 0, false, false}},
        {item(NavViewType::dynamicsBatchAnalyzer), {NavViewType::dynamicsBatchAnalyzer, none, false, 0, false, false}},
        // The library views are the library's own playlists; a playlist page offers the
        // playlist header and the metadata editor until its load finds the library view.
        {item(NavViewType::albumsList), {NavViewType::playlistDetails, PageHeaderType::playlist, false, 0, true, false}},
        {item(NavViewType::tracksList), {NavViewType::playlistDetails, PageHeaderType::playlist, false, 1, true, false}},
        {item(NavViewType::albumsFavorites), {NavViewType::albumsFavorites, none, true, 0, false, false}},
        {item(NavViewType::albumDetails, album, "", "library"),
         {NavViewType::albumDetails, PageHeaderType::album, true, 0, true, false}},
        {item(NavViewType::albumDetails, -1, "42", "radio"),
         {NavViewType::albumDetails, PageHeaderType::album, false, 0, false, false}},
        {item(NavViewType::albumDetails, -1, "a1", "streamingTemp", Streaming::Service::TIDAL),
         {NavViewType::albumDetails, PageHeaderType::album, false, 0, true, false}},
        {item(NavViewType::artistsList), {NavViewType::artistsList, none, true, 0, false, true}},
        {item(NavViewType::artistsFavorites), {NavViewType::artistsFavorites, none, true, 0, false, false}},
        {item(NavViewType::artistDetails, artist),
         {NavViewType::artistDetails, PageHeaderType::artist, true, 0, true, false}},
        {item(NavViewType::artistDetails, 123456, "", "", Streaming::Service::Qobuz),
         {NavViewType::artistDetails, PageHeaderType::artist, true, 0, true, false}},
        {item(NavViewType::tracksFavorites), {NavViewType::tracksFavorites, none, false, 1, true, false}},
        {item(NavViewType::tracksPlayQueue), {NavViewType::tracksPlayQueue, none, false, 1, true, false}},
        {item(NavViewType::tracksHistory), {NavViewType::tracksHistory, none, false, 1, true, false}},
        {item(NavViewType::playlistsBrowse, -1, "", "root"), {NavViewType::playlistsBrowse, none, true, 0, false, false}},
        {item(NavViewType::playlistDetails, 7),
         {NavViewType::playlistDetails, PageHeaderType::playlist, false, 0, true, false}},
        {item(NavViewType::tidalMyMix, -1, "mix", "", Streaming::Service::TIDAL),
         {NavViewType::tidalMyMix, PageHeaderType::playlist, false, 1, true, false}},
        {item(NavViewType::streamingBrowseSelection), {NavViewType::streamingBrowseSelection, none, true, 0, false, false}},
        {item(NavViewType::streamingBrowse), {NavViewType::streamingBrowse, none, true, 0, false, true}},
        {item(NavViewType::streamingBrowse, 0, "", "", Streaming::Service::HRA),
         {NavViewType::streamingBrowse, none, true, 0, false, false}},
        {item(NavViewType::streamingFavorites), {NavViewType::streamingFavorites, none, true, 0, false, false}},
        {item(NavViewType::streamingPurchased), {NavViewType::streamingPurchased, none, true, 0, false, false}},
        {item(NavViewType::streamingGenresSelection), {NavViewType::streamingGenresSelection, none, false, 0, false, false}},
        {item(NavViewType::streamingGenre, 0, "g1"), {NavViewType::streamingGenre, none, true, 0, false, false}},
        {item(NavViewType::radiosBrowse, 5), {NavViewType::radiosBrowse, none, true, 0, false, false}},
        {item(NavViewType::radiosSelection, 5), {NavViewType::radiosSelection, none, true, 0, false, false}},
        {item(NavViewType::radiosFavorites), {NavViewType::radiosFavorites, none, true, 0, false, false}},
        {item(NavViewType::globalSearch, -1, "blue"), {NavViewType::globalSearch, none, false, 0, false, false}},
        {item(NavViewType::searchAlbums, -1, "blue"), {NavViewType::searchAlbums, none, false, 0, false, false}},
        {item(NavViewType::searchArtists, -1, "blue"), {NavViewType::searchArtists, none, false, 0, false, false}},
        {item(NavViewType::searchTracks, -1, "blue"), {NavViewType::searchTracks, none, false, 0, false, false}},
        {item(NavViewType::searchPlaylists, -1, "blue"), {NavViewType::searchPlaylists, none, false, 0, false, false}},
        {item(NavViewType::searchRadios, -1, "blue"), {NavViewType::searchRadios, none, false, 0, false, false}},
        {item(NavViewType::localTrash), {NavViewType::localTrash, none, false, 1, false, false}},
        {item(NavViewType::localFoldersBrowse), {NavViewType::localFoldersBrowse, none, false, 0, false, false}},
        // The genres list starts as a track list, whose tracks can be edited.
        {item(NavViewType::localGenresBrowse), {NavViewType::localGenresBrowse, none, false, 1, true, false}},
    };
    // Collects the kinds asked for, not the kinds of the pages built. Counting page kinds would
    // fall short, because two library views turn into playlist pages.
    std::set<NavViewType> built;
    for (const auto& [navItem, expected] : cases) {
        // Several rows share a kind, so the trace adds otherStringId to tell a library album from
        // a radio one.
        SCOPED_TRACE(std::string(Data::navViewTypeName(navItem.viewType)) + " " + navItem.otherStringId);
        const auto page = buildStackPage(controller.get(), navItem, ListModelMode::RemoteClient);
        // Fatal on purpose of what follows: every later line of the loop dereferences the page.
        ASSERT_NE(page, nullptr);
        built.insert(navItem.viewType);
        EXPECT_EQ(page->viewType(), expected.kind);
        EXPECT_EQ(page->headerType(), expected.header);
        EXPECT_EQ(page->zoomable, expected.zoomable);
        EXPECT_EQ(page->vignettesViewType, expected.mode);
        EXPECT_EQ(page->trackEditing, expected.editing);
        EXPECT_EQ(page->filterable, expected.filterable);
        EXPECT_EQ(page->appController, controller.get());
        EXPECT_EQ(page->consumer, 2);
        // Loading twice gives one set of sections and completes each time.
        // A page that asks its service completes on the main queue.
        int completed = 0;
        // Completions posted to the main queue run only when the bound thread drains it, so this
        // thread takes that role before the first load starts.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The callback counts instead of setting a flag, so a load that completes twice is noticed
        // as well as one that never does.
        page->buildSections([&] { ++completed; });
        // Returns as soon as the count is reached, at once for a page that completed inside
        // buildSections, and gives up after 30 seconds. A completion that never came shows up in
        // the final count.
        Dispatch::MainQueue::instance().runUntil([&] { return completed == 1; }, std::chrono::seconds(30));
        // A copy, taken before the second load changes the page. If a load appended to the
        // sections instead of replacing them, the page would then hold twice as many as this copy.
        const auto first = page->sections;
        page->buildSections([&] { ++completed; });
        Dispatch::MainQueue::instance().runUntil([&] { return completed == 2; }, std::chrono::seconds(30));
        EXPECT_EQ(page->sections, first);
        EXPECT_EQ(completed, 2);
    }
    // Ties the table to the enumeration: the set counts each kind once however many rows it has,
    // so a kind without a row makes the sizes differ.
    EXPECT_EQ(built.size(), static_cast<std::size_t>(Data::navViewTypeCount));
}

// Checks the order of notices during a load as well as its result. The queue is not run here, so
// the page has to finish before buildSections returns.
TEST_F(StackPageFactoryTest, ThePlaylistSearchPageHasOneSectionOfTheFoundPlaylists)
{
    // The empty query is a case of its own: it still gives the one section, with an empty
    // stringId, rather than an empty page.
    for (const std::string text : {"blue", ""}) {
        const auto page = buildStackPage(controller.get(), item(NavViewType::searchPlaylists, -1, text), ListModelMode::App);
        ASSERT_NE(page, nullptr);
        std::vector<std::string> steps;
        // Records how many sections exist at the moment of the notice. "header with 1" followed by
        // "done" shows that the section is in place before the content notice, and that the notice
        // comes before the completion.
        page->contentChanged = [&](bool) { steps.push_back("header with " + std::to_string(page->sections.size())); };
        page->buildSections([&] { steps.push_back("done"); });
        EXPECT_EQ(steps, (std::vector<std::string>{"header with 1", "done"})) << text;
        ASSERT_EQ(page->sections.size(), 1u);
        EXPECT_EQ(page->sections[0].kind, 22);
        EXPECT_EQ(page->sections[0].stringId, text);
        // The query travels in stringId alone; both numeric ids stay at -1, the value for "not
        // given".
        EXPECT_EQ(page->sections[0].integerId, -1);
        EXPECT_EQ(page->sections[0].otherIntegerId, -1);
    }
}

// The builder reports an item it cannot serve by returning null, so callers have to test the
// result before using it.
TEST_F(StackPageFactoryTest, ItemsThatNameNoPageBuildNone)
{
    // The origin in otherStringId must match exactly: an empty text and "Library" with a capital
    // both fail, although the album id is valid. Radio and podcast ids must be whole non-negative
    // numbers, so "12a", "-1" and an empty text fail instead of being read in part. A mix needs a
    // service just as a streaming album does.
    const std::vector<Data::NavItem> cases = {
        item(static_cast<NavViewType>(35)),
        item(NavViewType::albumDetails, album, "", ""),
        item(NavViewType::albumDetails, album, "", "Library"),
        item(NavViewType::albumDetails, album + 1000, "", "library"),  // gone from the library
        item(NavViewType::albumDetails, -1, "a1", "streamingTemp"),    // a service album without service
        item(NavViewType::albumDetails, -1, "12a", "radio"),
        item(NavViewType::albumDetails, -1, "-1", "podcast"),
        item(NavViewType::albumDetails, -1, "", "radio"),
        item(NavViewType::artistDetails, artist + 1000),
        item(NavViewType::tidalMyMix, -1, "mix"),
    };
    for (const auto& navItem : cases) {
        // The kind is printed as a number, which also works for the cast value 35.
        SCOPED_TRACE(std::to_string(static_cast<int>(navItem.viewType)) + " " + navItem.stringId + " " +
                     navItem.otherStringId);
        EXPECT_EQ(buildStackPage(controller.get(), navItem, ListModelMode::App), nullptr);
    }
    // Pages of the library need one.
    EXPECT_EQ(buildStackPage(nullptr, item(NavViewType::albumsList), ListModelMode::App), nullptr);
    // The album id is valid here, so the missing controller alone makes this fail. Settings and
    // the play queue, in contrast, are built without a controller in a later test.
    EXPECT_EQ(buildStackPage(nullptr, item(NavViewType::albumDetails, album, "", "library"), ListModelMode::App),
              nullptr);
}

// Goes through the rules that depend on more than the kind: which field wins when several are set,
// what is assumed when the service is absent, and how ids are carried into the sections.
TEST_F(StackPageFactoryTest, KindRulesOfTheBuilder)
{
    // A radio or podcast album: the whole text is the id; only podcasts shuffle.
    const auto radio = buildStackPage(controller.get(), item(NavViewType::albumDetails, -1, "42", "radio"),
                                      ListModelMode::App);
    ASSERT_NE(radio, nullptr);
    EXPECT_FALSE(radio->canShuffle);
    EXPECT_EQ(radio->headerObjectSource, Data::ObjectSource::radio);
    // The id is 2 to the power of 32, one more than an unsigned 32-bit number can hold, so album
    // ids of this origin have to be read with a wider type.
    const auto podcast = buildStackPage(controller.get(), item(NavViewType::albumDetails, -1, "4294967296", "podcast"),
                                        ListModelMode::App);
    ASSERT_NE(podcast, nullptr);
    EXPECT_TRUE(podcast->canShuffle);

    // The radio directory keeps the low 32 bits of its selection.
    const auto browse = std::dynamic_pointer_cast<RadiosBrowsePage>(
        buildStackPage(controller.get(), item(NavViewType::radiosBrowse, (std::int64_t{1} << 32) + 7), ListModelMode::App));
    // The cast gives null for a page of another class as well as for no page, so this one check
    // covers both.
    ASSERT_NE(browse, nullptr);
    // The selection was 4294967296 + 7. Dropping everything above the low 32 bits leaves 7.
    EXPECT_EQ(browse->integerId, 7);

    // The booklet zooms a scale factor; its one section names the file.
    const auto pdf = buildStackPage(controller.get(), item(NavViewType::pdfViewer, -1, "/music/booklet.pdf"),
                                    ListModelMode::App);
    EXPECT_EQ(pdf->zoomMaximum, 4.0);
    EXPECT_EQ(pdf->zoomMinimum, 0.1);
    // An empty function is a valid completion, so a caller that does not wait may pass none. The
    // second call checks again that sections are replaced, not added.
    pdf->buildSections({});
    pdf->buildSections({});
    ASSERT_EQ(pdf->sections.size(), 1u);
    EXPECT_EQ(pdf->sections[0].kind, 1);
    EXPECT_EQ(pdf->sections[0].stringId, "/music/booklet.pdf");

    // Playlists: a service wins over the top level; without one, the top level wins over the id.
    auto withService = item(NavViewType::playlistsBrowse, 9, "folder", "root", Streaming::Service::TIDAL);
    // The item sets a service, the "root" marker and a local id of 9 together. The reference names
    // the service's folder, so neither the marker nor the 9 has any effect.
    EXPECT_EQ(buildStackPage(controller.get(), withService, ListModelMode::App)->playlistRef(),
              makeStreamingPlaylistRef(Streaming::Service::TIDAL, "folder"));
    // With the service gone, "root" hides the id 9. The top level is no single playlist, hence no
    // reference at all.
    EXPECT_EQ(buildStackPage(controller.get(), item(NavViewType::playlistsBrowse, 9, "", "root"), ListModelMode::App)
                  ->playlistRef(),
              std::nullopt);
    auto itunes = item(NavViewType::playlistDetails, 9);
    // The option of the item comes back as the last field of the reference. The service field
    // holds Qobuz although the item names no service, so it cannot be taken as a sign of a
    // streaming playlist.
    itunes.option = true;
    EXPECT_EQ(buildStackPage(controller.get(), itunes, ListModelMode::App)->playlistRef(),
              (PlaylistRef{9, "", Streaming::Service::Qobuz, false, true}));

    // The library views are one playlist each, made once.
    const auto albums = buildStackPage(controller.get(), item(NavViewType::albumsList), ListModelMode::App);
    // Building the same view a second time must find the playlist made by the first call. Equal
    // references on the two pages show that no second playlist was created.
    const auto again = buildStackPage(controller.get(), item(NavViewType::albumsList), ListModelMode::App);
    const auto tracks = buildStackPage(controller.get(), item(NavViewType::tracksList), ListModelMode::App);
    // Both references are optional, and this check guards the dereference that follows.
    ASSERT_TRUE(albums->playlistRef() && tracks->playlistRef());
    // A positive id means the view is backed by a stored playlist, not by the -1 that stands for
    // none.
    EXPECT_GT(albums->playlistRef()->localId, 0);
    EXPECT_EQ(albums->playlistRef(), again->playlistRef());
    EXPECT_NE(albums->playlistRef(), tracks->playlistRef());

    // The playlists page: one section of the top level or of the folder.
    const auto top = buildStackPage(controller.get(), item(NavViewType::playlistsBrowse, 9, "", "root"), ListModelMode::App);
    const auto folder = buildStackPage(controller.get(), withService, ListModelMode::App);
    top->buildSections({});
    folder->buildSections({});
    ASSERT_EQ(top->sections.size(), 1u);
    ASSERT_EQ(folder->sections.size(), 1u);
    EXPECT_EQ(top->sections[0].otherStringId, "root");
    // The action beside the breadcrumb is offered inside a folder and not at the top level.
    EXPECT_TRUE(top->breadcrumbActionTitle.empty());
    EXPECT_EQ(folder->sections[0].service, Streaming::Service::TIDAL);
    EXPECT_EQ(folder->sections[0].stringId, "folder");
    // The item carried 9, but a service's folder is known by its text id, so the section must not
    // pass on a local id.
    EXPECT_EQ(folder->sections[0].integerId, -1);
    EXPECT_FALSE(folder->breadcrumbActionTitle.empty());

    // A streaming selection without service is Qobuz's.
    const auto selection = buildStackPage(controller.get(), item(NavViewType::streamingBrowseSelection), ListModelMode::App);
    selection->buildSections({});
    ASSERT_EQ(selection->sections.size(), 1u);
    EXPECT_EQ(selection->sections[0].kind, 5);
    EXPECT_EQ(selection->sections[0].service, Streaming::Service::Qobuz);

    // Favourite tracks of the library or of a service.
    const auto local = buildStackPage(controller.get(), item(NavViewType::tracksFavorites), ListModelMode::App);
    // Both pages have the same navigation kind. The service alone decides between section kind 37
    // for the library and 44 for a service.
    const auto tidal = buildStackPage(controller.get(),
                                      item(NavViewType::tracksFavorites, -1, "", "", Streaming::Service::TIDAL),
                                      ListModelMode::App);
    local->buildSections({});
    tidal->buildSections({});
    ASSERT_EQ(local->sections.size(), 1u);
    ASSERT_EQ(tidal->sections.size(), 1u);
    EXPECT_EQ(local->sections[0].kind, 37);
    EXPECT_EQ(local->sections[0].service, std::nullopt);
    EXPECT_EQ(tidal->sections[0].kind, 44);
    EXPECT_EQ(tidal->sections[0].service, Streaming::Service::TIDAL);

    // A service's favourites without a service are Qobuz's: albums, tracks and artists, each
    // its own part of the info line.
    const auto favorites = buildStackPage(controller.get(), item(NavViewType::streamingFavorites), ListModelMode::App);
    favorites->buildSections({});
    ASSERT_EQ(favorites->sections.size(), 3u);
    // The order matters: albums, tracks, artists. The loop compares by position, and each
    // section's breadcrumbIndex has to equal that position, 0 to 2.
    const Data::StackContentKind kinds[] = {16, 44, 33};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(favorites->sections[i].kind, kinds[i]);
        EXPECT_EQ(favorites->sections[i].service, Streaming::Service::Qobuz);
        EXPECT_TRUE(favorites->sections[i].showsBreadcrumb);
        EXPECT_TRUE(favorites->sections[i].breadcrumbAtIndex);
        EXPECT_EQ(favorites->sections[i].breadcrumbIndex, static_cast<std::int64_t>(i));
    }
    // Compared with the English text, so the tests have to run with English strings.
    EXPECT_EQ(favorites->sections[1].title, "Tracks");

    // The albums search: one grid of the query.
    const auto search = buildStackPage(controller.get(), item(NavViewType::searchAlbums, -1, "blue"), ListModelMode::App);
    search->buildSections({});
    ASSERT_EQ(search->sections.size(), 1u);
    EXPECT_EQ(search->sections[0].kind, 13);
    EXPECT_EQ(search->sections[0].stringId, "blue");
    // The single search grid stays out of the info line, unlike the three favourites sections
    // above.
    EXPECT_FALSE(search->sections[0].showsBreadcrumb);
}

// Neither page needs a controller to be built or loaded, so both get null here. They also complete
// inside buildSections, as no queue is run.
TEST_F(StackPageFactoryTest, SettingsAndPlayQueuePagesHoldTheirOneSection)
{
    auto settings = buildStackPage(nullptr, item(NavViewType::settings, 3), ListModelMode::App);
    ASSERT_TRUE(settings);
    bool loaded = false;
    settings->buildSections([&] { loaded = true; });
    EXPECT_TRUE(loaded);
    ASSERT_EQ(settings->sections.size(), 1u);
    EXPECT_EQ(settings->sections[0].kind, 2);
    // The id of the item reaches the section unchanged.
    EXPECT_EQ(settings->sections[0].integerId, 3);

    auto queue = buildStackPage(nullptr, item(NavViewType::tracksPlayQueue), ListModelMode::App);
    ASSERT_TRUE(queue);
    queue->buildSections([] {});
    ASSERT_EQ(queue->sections.size(), 1u);
    EXPECT_EQ(queue->sections[0].kind, 41);
    EXPECT_EQ(queue->breadcrumbActionTitle, Util::localizedString("PlayQueueClearButton"));
    // Two empty strings would be equal as well, so the title is also required to have text.
    EXPECT_FALSE(queue->breadcrumbActionTitle.empty());
}

// The walk works on plain items, so it needs neither the fixture nor a controller. It goes back
// from the current item, links an item only when its rank is below the last one linked, and stops
// at the first item that is no drill-down, whose root title leads the line.
TEST(StackPageBreadcrumb, WalksBackThroughDrillDownsOfFallingRank)
{
    const std::vector<Data::NavItem> history = {
        named("G", NavViewType::globalSearch, false, "Search"),
        named("S", NavViewType::searchAlbums, true),
        named("A1", NavViewType::albumDetails, true),
        named("R", NavViewType::artistDetails, true),
    };
    // From A2, R is one step back and ranks lower, so it is linked. A1, two steps back, does not
    // rank below R and is skipped. S at three steps and G at four each rank lower again. G is no
    // drill-down, so the walk ends there with its root "Search".
    const auto current = named("A2", NavViewType::albumDetails, true);
    // In an expected entry the flag marks a link and the number is how many steps back it leads.
    // Entries that are no links, the root and the current title, carry false and 0.
    struct Case {
        std::vector<Data::NavItem> history;
        // How many items of the history lie before the current one; the walk starts just below it.
        // With 0 nothing is walked, and A2 stands alone because it has no root of its own.
        std::uint64_t position;
        Data::NavItem current;
        std::vector<BreadcrumbEntry> expected;
    };
    const std::vector<Case> cases = {
        {history, 4, current, {{false, 0, "Search"}, {true, 4, "G"}, {true, 3, "S"}, {true, 1, "R"}, {false, 0, "A2"}}},
        // A position past the end of the history counts as its end.
        {history, 99, current, {{false, 0, "Search"}, {true, 4, "G"}, {true, 3, "S"}, {true, 1, "R"}, {false, 0, "A2"}}},
        // First in the history: its own title after its root.
        {{}, 0, named("Albums", NavViewType::albumsFavorites, true, "My Music"), {{false, 0, "My Music"}, {false, 0, "Albums"}}},
        {history, 0, current, {{false, 0, "A2"}}},
        // Not a drill-down: no walk.
        {history, 4, named("T", NavViewType::tracksList, false), {{false, 0, "T"}}},
        // Every rank 0: no links, only the root of the first item that is no drill-down.
        {{named("F", NavViewType::albumsFavorites, false, "Root"), named("P", NavViewType::playlistsBrowse, true)},
         2,
         named("Q", NavViewType::tracksHistory, true),
         {{false, 0, "Root"}, {false, 0, "Q"}}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(buildBreadcrumb(cases[n].history, cases[n].position, cases[n].current), cases[n].expected);
    }
}

// Stores and reads sizes with a decimal comma in force, then checks the text parser alone. Both
// halves change a locale that belongs to the whole process, so each puts the old one back.
TEST_F(StackPageFactoryTest, CellSizeIsStoredAndReadWithoutTheCLocale)
{
    const auto page = buildStackPage(controller.get(), item(NavViewType::albumsFavorites), ListModelMode::App);
    // Nothing is stored yet, so this is the default for album grids.
    EXPECT_EQ(page->cellSize(), 150.0);
    // Passing null only asks for the current name. The name is copied because a later setlocale
    // call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The call returns null and leaves the locale alone where the German one is not installed. The
    // checks below still hold then, but prove less.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    page->setCellSize(212.5);
    // Stored with a point and two decimals. Formatting that followed the locale would write
    // "212,50" here.
    EXPECT_EQ(controller->preferences->getValue("AlbumCollectionViewCellSize"), "212.50");
    EXPECT_EQ(page->cellSize(), 212.5);
    // The checks since the switch are EXPECTs, which carry on after a failure, so this line is
    // reached even then. An ASSERT in between could leave the comma in force for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed: read under the C locale only";
    // The booklet keeps its scale apart, 1 until one is stored.
    const auto pdf = buildStackPage(controller.get(), item(NavViewType::pdfViewer), ListModelMode::App);
    // The album grid has stored 212.5 by now, so reading 1 shows that the two pages use different
    // preference keys.
    EXPECT_EQ(pdf->cellSize(), 1.0);
    if (german) std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    pdf->setCellSize(2.345);
    // Two decimals are kept, so 2.345 is rounded when stored and the exact scale is lost.
    EXPECT_EQ(controller->preferences->getValue("PdfViewScaleFactor"), "2.35");
    // Read through a new page, so the value has to come from the preference and not from a member
    // of the page that set it.
    EXPECT_EQ(buildStackPage(controller.get(), item(NavViewType::pdfViewer), ListModelMode::App)->cellSize(), 2.35);
    EXPECT_EQ(page->cellSize(), 212.5);
    std::setlocale(LC_NUMERIC, saved.c_str());

    // The whole text must be a number. "212,50" and "12x" begin with one but still give the
    // default of 150, as does "nan", which common number parsers accept.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, double>>{
             {"", 150.0}, {"abc", 150.0}, {"212.50", 212.5}, {"212,50", 150.0}, {"12x", 150.0}, {"nan", 150.0}})
        EXPECT_EQ(cellSizeFromText(text), expected) << text;
}

}  // namespace TestFile_presenters_pages_StackPageFactoryTest
