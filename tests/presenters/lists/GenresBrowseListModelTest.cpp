// SPDX-License-Identifier: GPL-3.0-or-later
// The genres browser on a small library: the genres and their order (tracks without a genre
// as one node, last), the remote genre page, the stored selection and tree width, the content
// section of the selected genre, and one read of the genres per change set touching the tracks.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalGenresBrowseListModel.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_GenresBrowseListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

struct GenresLibrary : LibraryFile {
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::vector<Data::StackSection> madeContent;

    GenresLibrary() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~GenresLibrary() { Dispatch::MainQueue::instance().clear(); }

    // One library track per genre given; nullopt writes NULL. A streaming track's genre never
    // shows.
    void tracks(const std::vector<std::optional<std::string>>& genres)
    {
        for (const auto& genre : genres) {
            const auto id = insertTrack(*db, "t");
            execSql(*db, "UPDATE tracks SET genre = " + (genre ? "'" + *genre + "'" : std::string("NULL")) +
                             " WHERE track_id = " + std::to_string(id));
        }
        const auto streaming = insertTrack(*db, "s", std::nullopt, 1);
        execSql(*db, "UPDATE tracks SET genre = 'Online only' WHERE track_id = " + std::to_string(streaming));
    }
    // A reload of the window's outline, once the genres it has read on the database thread are
    // shown.
    void reload(LocalGenresBrowseListModel& model)
    {
        model.reload(false);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model.followsAChange(); },
                                                             std::chrono::minutes(1)));
    }
    std::shared_ptr<LocalGenresBrowseListModel> make(ListModelMode mode)
    {
        auto model = std::make_shared<LocalGenresBrowseListModel>(nullptr, mode, shared, preferences);
        model->makeContent = [this](const Data::StackSection& section) -> std::shared_ptr<ListModel> {
            madeContent.push_back(section);
            return nullptr;
        };
        return model;
    }
    std::string page(LocalGenresBrowseListModel& model, std::size_t offset = 0, std::size_t limit = 100)
    {
        std::vector<std::string> replies;
        model.writePageJson(offset, limit, [&](const std::string& text) { replies.push_back(text); }, false);
        EXPECT_EQ(replies.size(), 1u) << "answered within the call";
        return replies.empty() ? std::string() : replies.front();
    }
};

std::vector<std::string> names(const LocalGenresBrowseListModel& model)
{
    std::vector<std::string> found;
    for (const auto& item : model.tree) found.push_back(item.name);
    return found;
}

}  // namespace

TEST(GenresBrowse, OneNodeForTracksWithoutAGenreLastUnlessAloneAndCaseKeptApart)
{
    const std::string none = Util::localizedString("GenresBrowseNoGenre");
    struct Case {
        const char* behaviour;
        std::vector<std::optional<std::string>> genres;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"NULL, '', Jazz, jazz", {std::nullopt, "", "Jazz", "jazz", "Jazz"}, {"Jazz", "jazz", none}},
        {"byte order, not folded", {"b", "A", "B"}, {"A", "B", "b"}},
        {"no genre at all", {std::nullopt, ""}, {none}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        GenresLibrary library;
        library.tracks(c.genres);
        auto model = library.make(ListModelMode::RemoteRequest);
        library.page(*model);
        EXPECT_EQ(names(*model), c.expected);
        for (const auto& item : model->tree) {
            EXPECT_EQ(item.folderId.deviceUuid, item.name == none ? std::string() : item.name);
            EXPECT_TRUE(item.folderId.relativePath.empty());
        }
    }
}

TEST(GenresBrowse, ThePageHoldsTheWholeListWhateverItAsksFor)
{
    GenresLibrary library;
    library.tracks({"Jazz", std::nullopt, "Bop \"hard\""});
    library.preferences->setValue("SavedGenreSelected", R"({"deviceUuid":"Jazz","relPath":""})");
    const auto made = makeListModel(nullptr, ListModelMode::RemoteRequest, [] {
        Data::StackSection section;
        section.kind = LocalGenresBrowseListModel::kContentKind;
        return section;
    }());
    ASSERT_TRUE(std::dynamic_pointer_cast<LocalGenresBrowseListModel>(made)) << "the factory makes the browser";
    auto model = library.make(ListModelMode::RemoteRequest);
    EXPECT_EQ(library.page(*model, 100, 10),
              "{\"objectType\":\"genre\",\"offset\":0,\"limit\":3,\"totalItems\":3,\"items\":["
              "{\"name\":\"Bop \\\"hard\\\"\",\"folderId\":{\"deviceUuid\":\"Bop \\\"hard\\\"\",\"relPath\":\"\"},"
              "\"children\":[]},"
              "{\"name\":\"Jazz\",\"folderId\":{\"deviceUuid\":\"Jazz\",\"relPath\":\"\"},\"children\":[]},"
              "{\"name\":\"" + Util::localizedString("GenresBrowseNoGenre") +
                  "\",\"folderId\":{\"deviceUuid\":\"\",\"relPath\":\"\"},\"children\":[]}]}");
    EXPECT_FALSE(model->selected) << "a page never reads the stored genre";
    EXPECT_TRUE(library.madeContent.empty());
}

TEST(GenresBrowse, TheStoredGenreIsRestoredOrTheFirstTakenAndStoredBackOnClose)
{
    struct Case {
        const char* behaviour;
        const char* stored;
        const char* viewType;
        std::string selected;
        std::vector<int> contentKinds;
    };
    const std::vector<Case> cases = {
        {"a stored genre that exists, albums", R"({"deviceUuid":"Soul","relPath":""})", "2", "Soul", {54}},
        {"a stored genre gone: the first replaces it", R"({"deviceUuid":"Gone","relPath":""})", "1", "Jazz",
         {53, 53}},
        {"not JSON", "{deviceUuid", "1", "Jazz", {53}},
        {"a member of another type", R"({"deviceUuid":3,"relPath":""})", "1", "Jazz", {53}},
        {"nothing stored", "", "1", "Jazz", {53}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        GenresLibrary library;
        library.tracks({"Soul", "Jazz"});
        library.preferences->setValue("SavedGenreSelected", c.stored);
        library.preferences->setValue("GenresBrowseViewType", c.viewType);
        auto model = library.make(ListModelMode::App);
        library.reload(*model);
        ASSERT_TRUE(model->selected);
        EXPECT_EQ(model->selected->deviceUuid, c.selected);
        std::vector<int> kinds;
        for (const auto& section : library.madeContent) kinds.push_back(static_cast<int>(section.kind));
        EXPECT_EQ(kinds, c.contentKinds);
        ASSERT_FALSE(library.madeContent.empty());
        const auto& last = library.madeContent.back();
        EXPECT_EQ(last.stringId, c.selected);
        EXPECT_EQ(last.integerId, -1);
        EXPECT_TRUE(last.allowCollapsedDisplay);
        const auto marked = std::count_if(model->tree.begin(), model->tree.end(),
                                          [](const FolderTreeItem& item) { return item.childSelected; });
        EXPECT_EQ(marked, 1);
        model->close(true);
        EXPECT_EQ(library.preferences->getValue("SavedGenreSelected"),
                  "{\"deviceUuid\":\"" + c.selected + "\",\"relPath\":\"\"}");
    }
    // With no genre nothing is selected, and closing removes the stored one.
    GenresLibrary empty;
    empty.preferences->setValue("SavedGenreSelected", R"({"deviceUuid":"Gone","relPath":""})");
    auto model = empty.make(ListModelMode::App);
    empty.reload(*model);
    model->close(true);
    EXPECT_EQ(queryInt(*empty.db, "SELECT COUNT(*) FROM preferences WHERE name = 'SavedGenreSelected'"), 0);
}

TEST(GenresBrowse, TheTreeWidthIsWrittenAndReadWithAPointInAnyLocale)
{
    GenresLibrary library;
    auto model = library.make(ListModelMode::App);
    EXPECT_EQ(model->treeViewWidth(), 150.0);
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // A comma locale where one is installed; the C locale still checks the text.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    model->setTreeViewWidth(212.54);
    EXPECT_EQ(library.preferences->getValue("GenresTreeViewWidth"), "212.5");
    EXPECT_EQ(model->treeViewWidth(), 212.5);
    // A comma written by a locale-following writer reads up to the comma.
    const std::vector<std::pair<std::string, double>> stored = {{"", 150.0}, {"wide", 150.0}, {"180,5", 180.0}};
    for (const auto& [text, width] : stored) {
        library.preferences->setValue("GenresTreeViewWidth", text);
        EXPECT_EQ(model->treeViewWidth(), width) << text;
    }
    model->setTreeViewWidth(150.0);
    EXPECT_EQ(queryInt(*library.db, "SELECT COUNT(*) FROM preferences WHERE name = 'GenresTreeViewWidth'"), 0)
        << "the default is not stored";
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(GenresBrowse, OneReadOfTheGenresPerChangeSetTouchingTracksAndOneMoreForThoseHeardMeanwhile)
{
    GenresLibrary library;
    library.tracks({"Jazz"});
    auto model = library.make(ListModelMode::App);
    model->reload(false);
    // The cases hand the model change sets of their own: the library's own, of the tracks just
    // written, reach it first and the read they ask for ends, and none comes in the middle of a
    // case (whenever its coalescing source would have published them).
    library.db->stopChangeTracking();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->followsAChange(); },
                                                         std::chrono::minutes(1)));

    Data::DbChangeSet many;
    for (int i = 0; i < 100; ++i) many.inserted.push_back({i % 2 ? "TRACKS" : "tracks", i});
    Data::DbChangeSet others;
    others.updated.push_back({"albums", 1});
    others.deleted.push_back({"tracks_artists", 1});
    struct Case {
        const char* name;
        std::vector<const Data::DbChangeSet*> heard;  // one after the other, on the main thread
        std::size_t reads;                             // reads queued on the busy database thread
    };
    const std::vector<Case> cases = {
        {"one change set of the tracks", {&many}, 1},
        {"change sets of other tables", {&others, &others}, 0},
        // The later ones wait for the first read's answer, then one read follows them all.
        {"three of the tracks before the first read answers", {&many, &many, &many}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            HeldDatabaseThread held(*library.db);
            const auto before = library.db->queuedTaskCount();
            for (const auto* changes : c.heard) model->onDatabaseChanges(*changes);
            Dispatch::MainQueue::instance().runPending();
            EXPECT_EQ(library.db->queuedTaskCount() - before, c.reads);
            EXPECT_EQ(model->followsAChange(), c.reads > 0);
            EXPECT_EQ(names(*model), std::vector<std::string>{"Jazz"}) << "the outline as it was meanwhile";
            EXPECT_TRUE(held.holds());
        }
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->followsAChange(); },
                                                             std::chrono::minutes(1)));
        EXPECT_EQ(names(*model), std::vector<std::string>{"Jazz"});
    }

    // The library's own change sets reach it.
    library.db->installChangeTracking();
    execSql(*library.db, "UPDATE tracks SET genre = 'Soul'");
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return names(*model) == std::vector<std::string>{"Soul"}; },
                                                         std::chrono::minutes(1)));
    model->close(false);
}

// A change of the tracks heard while the outline's first read is on its way reads them again
// behind what waits on the database thread (a synchronisation's batch held by the start's
// check): the outline shows what the first read found meanwhile, not nothing until then.
TEST(GenresBrowse, TheFirstReadShowsWhileAChangeHeardMeanwhileIsReadAgainBehindWhatWaits)
{
    GenresLibrary library;
    library.tracks({"Jazz"});
    library.db->stopChangeTracking();
    Data::DbChangeSet changes;
    changes.updated.push_back({"tracks", 1});
    auto model = library.make(ListModelMode::App);
    model->reload(false);
    // Heard before the first read's answer is taken, whenever that read ran.
    model->onDatabaseChanges(changes);
    // Busy once the first read is done, for longer than the outline is waited for.
    HeldDatabaseThread behind(*library.db, std::chrono::seconds(30), HeldDatabaseThread::Behind{});
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return names(*model) == std::vector<std::string>{"Jazz"}; },
                                                         std::chrono::seconds(10)))
        << "the outline waited for the read behind the busy thread";
    EXPECT_TRUE(behind.holds());
    behind.letGo();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->followsAChange(); },
                                                         std::chrono::minutes(1)));
    EXPECT_EQ(names(*model), std::vector<std::string>{"Jazz"});
    model->close(false);
}

TEST(GenresBrowse, AWindowOverALibraryWithoutGenresInvitesToAddAMusicFolder)
{
    GenresLibrary library;
    auto* display = new RecordingPopupDisplay;
    auto app = AppController::create(std::unique_ptr<PopupDisplay>(display), nullptr);
    auto model = std::make_shared<LocalGenresBrowseListModel>(app.get(), ListModelMode::App, library.shared,
                                                              library.preferences);
    library.reload(*model);
    ASSERT_TRUE(app->currentPopup);
    EXPECT_EQ(app->currentPopup->title, Util::localizedString("FoldersBrowseNoFolderTitle"));
    EXPECT_FALSE(model->selected);
    EXPECT_FALSE(model->content);
    // Headless, an empty page and no popup.
    app->currentPopup.reset();
    auto headless = std::make_shared<LocalGenresBrowseListModel>(app.get(), ListModelMode::RemoteRequest,
                                                                 library.shared, library.preferences);
    std::string page;
    headless->writePageJson(0, 10, [&](const std::string& text) { page = text; }, false);
    EXPECT_NE(page.find("\"totalItems\":0,\"items\":[]"), std::string::npos) << page;
    EXPECT_FALSE(app->currentPopup);
    model->close(false);
}

}  // namespace TestFile_presenters_lists_GenresBrowseListModelTest
