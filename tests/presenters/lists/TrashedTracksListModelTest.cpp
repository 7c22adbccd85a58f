// SPDX-License-Identifier: GPL-3.0-or-later
// The trash table on a small library: its rows in the order sqlite3 gives, the remote page
// with its optional members and slices, page requests waiting for the fetch, which changes
// reload it, and the selected rows handed to the restore and delete actions.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Base64.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/TracksLocalTrashedListModel.h"
#include "presenters/pages/LocalTrashPage.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace TestFile_presenters_lists_TrashedTracksListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Loads the trash list model from a temporary library file and checks its remote page, its reloads
// and what its selection actions pass on. The tests create rows with SQL, ask a model for a page
// or a reload, and then pump the main queue through this helper until the answer has come, since
// fetches finish there and not in the call. TrashLibrary supplies the library and ready models,
// page and parsed turn a request into JSON to look at, and RecordingTrashActions stands in for the
// settings presenter that restores and deletes. A model's fetchGeneration tells how many fetches
// have begun, so reloads can be counted.
void pumpUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

struct TrashLibrary : LibraryFile {
    // The main queue has to belong to the test's thread before a model posts to it, otherwise
    // pumpUntil could not run the answers here.
    TrashLibrary() { Dispatch::MainQueue::instance().bindToCurrentThread(); }

    // Three rows: the hi-res edges 48000/16 (not), 48001/16 and 44100/24 (both hi-res); the
    // first has every optional member, the second none. Albums, discs and track numbers put
    // them in the order 13, 11, 12.
    void fillThree()
    {
        execSql(*db,
                "INSERT INTO trashed_tracks (track_id, title, album_title, artists_names, composer_name, genre, "
                "grouping, sample_rate, bitdepth, total_time_seconds, disc_number, track_number, "
                "itunes_persistent_id, location_bookmark, location_dev_uuid, location_rel_path, location_type, "
                "file_type, cue_sheet_bookmark) VALUES "
                "(11, 'Alpha Song', 'Beta', 'Alpha', 'Bach', 'Jazz', 'Suite', 48000, 16, 61.5, 2, 1, 77, "
                "X'0102', 'dev', 'b/x.flac', 0, 'flac', X'03'),"
                "(12, 'Bare', NULL, NULL, NULL, NULL, NULL, 48001, 16, 10, NULL, NULL, NULL, NULL, 'dev', "
                "'c/y.flac', 0, 'flac', NULL),"
                "(13, 'First', 'Beta', NULL, NULL, NULL, NULL, 44100, 24, 2.5, 1, 9, NULL, NULL, 'dev', "
                "'a/z.flac', 0, 'wav', NULL)");
    }
    // Gives a model that is prepared but not loaded: the first page request or an explicit reload
    // starts the fetch. Without an app the model has no controller, which is enough for everything
    // but the restore and delete actions. The model uses the library's database by raw pointer, so
    // the library must outlive it.
    std::shared_ptr<TracksLocalTrashedListModel> model(ListModelMode mode = ListModelMode::RemoteRequest,
                                                       AppController* app = nullptr)
    {
        auto made = std::make_shared<TracksLocalTrashedListModel>(app, mode, db.get(), nullptr);
        made->prepare();
        return made;
    }
};

std::string page(TracksLocalTrashedListModel& model, std::size_t offset, std::size_t limit)
{
    // The callback writes into this local by reference, so the function may return only after the
    // answer. Should the wait time out, the optional stays empty and must not be read.
    std::optional<std::string> text;
    model.writePageJson(offset, limit, [&](const std::string& given) { text = given; }, false);
    pumpUntil([&] { return text.has_value(); });
    return *text;
}

rapidjson::Document parsed(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    // A failed parse is reported with the text but does not stop the test, so the callers' own
    // checks still run on the document.
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

TEST(TrashedTracksListModel, AnEmptyTrashGivesTheBarePage)
{
    TrashLibrary library;
    auto model = library.model();
    // The whole text is compared, which also fixes the order of the members. A duration of zero is
    // written as 0.0, and the two actions are offered even with no rows to act on.
    EXPECT_EQ(page(*model, 0, 50),
              "{\"objectType\":\"track\",\"offset\":0,\"limit\":50,\"totalItems\":0,\"totalDuration\":0.0,"
              "\"imageAspectRatio\":1.0,\"initialFirstVisibleItemIndex\":0,\"title\":\"Trash\",\"actions\":["
              "{\"name\":\"Restore\",\"actionId\":\"restoreTrashedTracks\"},"
              "{\"name\":\"Delete Files\",\"actionId\":\"deleteTrashedTracks\"}],\"items\":[]}");
}

TEST(TrashedTracksListModel, RowsComeInTheShellsOrderWithTheirOptionalMembers)
{
    TrashLibrary library;
    library.fillThree();
    auto model = library.model();
    const auto document = parsed(page(*model, 0, 50));
    EXPECT_EQ(document["totalItems"].GetInt(), 3);
    // 61.5 + 10 + 2.5 seconds, the sum over all three rows.
    EXPECT_DOUBLE_EQ(document["totalDuration"].GetDouble(), 74.0);
    EXPECT_FALSE(document.HasMember("indexLetters"));
    EXPECT_FALSE(document.HasMember("playingItemIndex"));
    const auto& items = document["items"];
    ASSERT_EQ(items.Size(), 3u);

    // The same order as the library shell gives (on a copy: the library holds its file).
    const std::string copy = library.path + ".peer";
    std::filesystem::copy_file(library.path, copy);
    // The shell sorts with the same keys as the list is expected to use: album, disc, track
    // number, then path, with album and path compared without regard to case. Comparing against it
    // catches a model whose order drifts from the database's.
    const std::string ids = sqliteShell(copy,
                                        "SELECT track_id FROM trashed_tracks ORDER BY album_title COLLATE NOCASE, "
                                        "disc_number, track_number, location_rel_path COLLATE NOCASE;");
    std::string listed;
    for (const auto& item : items.GetArray()) listed += std::to_string(item["track"]["track_id"].GetInt64()) + "\n";
    EXPECT_EQ(listed, ids);
    // SQLite sorts NULL first, so row 12 without an album leads. The other two share the album
    // Beta, where disc 1 puts row 13 before row 11 on disc 2, although its track number 9 is the
    // higher one.
    EXPECT_EQ(listed, "12\n13\n11\n");

    struct Expect {
        std::int64_t id;
        bool hiRes;
        bool optionals;
    };
    // In list order. Row 12 is hi-res by one hertz over 48000, row 13 by its 24 bits at only
    // 44100, and row 11 sits exactly on both limits and so is not.
    const std::vector<Expect> expected = {{12, true, false}, {13, true, false}, {11, false, true}};
    const char* optional[] = {"album", "sortBinaryAlbum", "artists", "sortBinaryArtists", "composer", "genre",
                              "grouping", "trackNumber", "discNumber", "iTunesPersistentID", "locationBookmark",
                              "cueSheetBookmark"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& track = items[static_cast<rapidjson::SizeType>(i)]["track"];
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(track["hiRes"].GetBool(), expected[i].hiRes);
        EXPECT_STREQ(track["objectSource"].GetString(), "library");
        EXPECT_EQ(track["audioChannels"].GetInt(), 2);
        // Row 11 must carry every optional member and row 12 none of them. Row 13 has some of
        // them, such as its album and disc, so it fits neither check and is left out of both.
        if (expected[i].optionals) {
            for (const char* key : optional) EXPECT_TRUE(track.HasMember(key)) << key;
        } else if (expected[i].id == 12) {
            // A NULL column leaves its member out altogether; it is not written as null or as an
            // empty string.
            for (const char* key : optional) EXPECT_FALSE(track.HasMember(key)) << key;
        }
    }
    const auto& full = items[2]["track"];
    // Rebuilds the expected sort key from the plain text with the library's own collator, so the
    // test doesn't depend on the bytes one particular collation version yields.
    const auto sortKey = [&](const std::string& text) {
        return Audio::base64Encode(Util::collationKey(text, library.db->sortCollator()));
    };
    EXPECT_STREQ(full["artists"][0]["name"].GetString(), "Alpha");
    EXPECT_EQ(full["artists"][0]["sortBinaryName"].GetString(), sortKey("Alpha"));
    EXPECT_TRUE(full["artists"][0]["isPerformer"].GetBool());
    EXPECT_STREQ(full["composer"]["name"].GetString(), "Bach");
    EXPECT_EQ(full["composer"]["sortBinaryName"].GetString(), sortKey("Bach"));
    EXPECT_TRUE(full["composer"]["isComposer"].GetBool());
    EXPECT_EQ(full["sortBinaryTitle"].GetString(), sortKey("Alpha Song"));
    EXPECT_EQ(full["album"]["sampleRate"].GetInt(), 48000);
    // Bookmarks travel as base64: the two bytes 01 02 become AQI= and the single byte 03 becomes
    // Aw==.
    EXPECT_STREQ(full["locationBookmark"].GetString(), "AQI=");
    EXPECT_STREQ(full["cueSheetBookmark"].GetString(), "Aw==");
    EXPECT_EQ(full["iTunesPersistentID"].GetInt64(), 77);
    EXPECT_STREQ(full["locationRelPath"].GetString(), "b/x.flac");

    // Slices: offset and limit cut the loaded rows, an offset past them gives none.
    const std::vector<std::tuple<std::size_t, std::size_t, std::vector<std::int64_t>>> slices = {
        {1, 1, {13}}, {1, 50, {13, 11}}, {3, 10, {}}, {40, 5, {}}, {0, static_cast<std::size_t>(-1), {12, 13, 11}}};
    // Offset 3 is exactly the row count and already gives nothing, as does 40. The largest
    // possible limit at offset 0 must give every row, so the end of the slice has to be cut to the
    // rows held.
    for (const auto& [offset, limit, want] : slices) {
        const auto sliced = parsed(page(*model, offset, limit));
        std::vector<std::int64_t> got;
        for (const auto& item : sliced["items"].GetArray()) got.push_back(item["track"]["track_id"].GetInt64());
        EXPECT_EQ(got, want) << offset << "+" << limit;
    }
}

TEST(TrashedTracksListModel, EveryPageAskedDuringTheFirstFetchIsAnsweredInOrder)
{
    TrashLibrary library;
    library.fillThree();
    auto model = library.model();
    std::vector<std::string> answered;
    // Neither call has rows to answer from, because the model hasn't loaded yet. The first starts
    // the fetch and the second joins it; both must be kept, in order, until the rows arrive.
    model->writePageJson(0, 1, [&](const std::string& text) { answered.push_back("first " + text); }, false);
    model->writePageJson(2, 1, [&](const std::string& text) { answered.push_back("second " + text); }, false);
    pumpUntil([&] { return answered.size() == 2; });
    EXPECT_EQ(answered[0].rfind("first ", 0), 0u);
    // Each answer is cut by its own offset and not by the last one asked: offset 0 is row 12 and
    // offset 2 is row 11.
    EXPECT_NE(answered[0].find("\"track_id\":12"), std::string::npos);
    EXPECT_EQ(answered[1].rfind("second ", 0), 0u);
    EXPECT_NE(answered[1].find("\"track_id\":11"), std::string::npos);
    EXPECT_FALSE(model->loading);
}

TEST(TrashedTracksListModel, OnlyChangesOfTheTrashTableReloadItOnce)
{
    TrashLibrary library;
    struct Case {
        const char* name;
        // The three lists hold inserted, updated and deleted rows in that order, each entry being
        // a table name and a row id.
        Data::DbChangeSet changes;
        bool reloads;
    };
    const std::vector<Case> cases{
        {"trash row added, upper case", {{{"TRASHED_TRACKS", 1}, {"TRASHED_TRACKS", 2}}, {}, {}}, true},
        {"trash row deleted", {{}, {}, {{"trashed_tracks", 1}}}, true},
        {"trash row updated among tracks", {{{"TRACKS", 4}}, {{"Trashed_Tracks", 1}}, {}}, true},
        {"tracks only", {{{"TRACKS", 4}}, {{"TRACKS", 4}}, {{"TRACKS", 5}}}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh model that is loaded to the end first, so a fetch still running
        // can't hide or add to the one being counted.
        auto model = library.model(ListModelMode::RemoteClient);
        model->reload(false);
        pumpUntil([&] { return !model->loading; });
        const auto before = model->fetchGeneration();
        model->libraryChanged(c.changes);
        // The generation rises within libraryChanged itself, so it can be read without pumping.
        // Two trashed rows in one change set still count as one reload, and table names match in
        // any case.
        EXPECT_EQ(model->fetchGeneration() - before, c.reloads ? 1u : 0u);
        // Lets a started reload finish before the model of this case goes away.
        pumpUntil([&] { return !model->loading; });
    }
}

TEST(TrashedTracksListModel, ARealTrashChangeReachesAClientOwnedListAndNotAOneOffOne)
{
    TrashLibrary library;
    auto owned = library.model(ListModelMode::RemoteClient);
    auto oneOff = library.model(ListModelMode::RemoteRequest);
    // Both lists are loaded first, so the only difference left between them is the mode, and any
    // later fetch must come from the change.
    for (auto* model : {owned.get(), oneOff.get()}) {
        model->reload(false);
        pumpUntil([&] { return !model->loading; });
    }
    const auto ownedBefore = owned->fetchGeneration();
    const auto oneOffBefore = oneOff->fetchGeneration();
    library.fillThree();
    // The size alone isn't enough to wait for: the list must also have finished loading before the
    // generation is compared.
    pumpUntil([&] { return owned->trashedTracks.size() == 3 && !owned->loading; });
    // The three rows were written by one statement and are answered by one reload.
    EXPECT_EQ(owned->fetchGeneration() - ownedBefore, 1u);
    EXPECT_EQ(oneOff->fetchGeneration(), oneOffBefore);
    // Closed, it hears nothing more.
    owned->close(false);
    execSql(*library.db, "DELETE FROM trashed_tracks");
    // Runs whatever the delete has already queued, so a model still listening after its close
    // would get the chance to reload.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(owned->fetchGeneration() - ownedBefore, 1u);
}

// The trash actions of a local-library settings presenter, recording the ids.
struct RecordingTrashActions final : LocalLibrarySettingsPresenter, Remote::LocalLibrarySettings {
    void setChangeCallback(std::function<void()>) override {}
    FingerprintProgressListener fingerprintingListener() override { return {}; }
    std::string pageJson() override { return "[]"; }
    bool addSyncFolder(const std::string&) override { return false; }
    bool removeSyncFolder(const std::string&, const std::string&, const std::string&) override { return false; }
    void resyncFolder(const std::string&, const std::string&, const std::string&) override {}
    std::string fingerprintingProgressText() override { return {}; }
    bool restoreTrashedTracks(const std::vector<std::int64_t>& ids) override
    {
        restored.push_back(ids);
        return true;
    }
    bool deleteTrashedTracks(const std::vector<std::int64_t>& ids) override
    {
        deleted.push_back(ids);
        return true;
    }
    bool startAlbumAnalysis(std::vector<std::int64_t>) override { return false; }
    void backupUserData(const std::string&) override {}
    void restoreUserData(const std::string&) override {}

    std::vector<std::vector<std::int64_t>> restored;
    std::vector<std::vector<std::int64_t>> deleted;
};

TEST(TrashedTracksListModel, TheSelectedRowsInRangeGoToTheActions)
{
    TrashLibrary library;
    library.fillThree();
    auto controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
    // A model without a controller has nobody to hand the ids to. Restoring must then return
    // quietly even though a valid row is selected.
    auto bare = library.model(ListModelMode::RemoteRequest);
    bare->reload(false);
    pumpUntil([&] { return !bare->loading; });
    bare->setSelectedIndexes({0});
    bare->restoreSelection();  // no controller: nothing happens, nothing breaks

    auto actions = std::make_shared<RecordingTrashActions>();
    // The model finds the actions through the controller, so they are installed before anything is
    // restored or deleted.
    controller->localLibrarySettings = actions;
    auto model = library.model(ListModelMode::RemoteRequest, controller.get());
    model->reload(false);
    pumpUntil([&] { return !model->loading; });
    // Only three rows exist, so index 5 is dropped and index 0, track 12, is restored alone.
    model->setSelectedIndexes({5, 0});
    model->restoreSelection();
    // The selection is given backwards but the ids come out in row order: rows 1 and 2 are tracks
    // 13 and 11.
    model->setSelectedIndexes({2, 1});
    model->deleteSelection();
    EXPECT_EQ(actions->restored, (std::vector<std::vector<std::int64_t>>{{12}}));
    EXPECT_EQ(actions->deleted, (std::vector<std::vector<std::int64_t>>{{13, 11}}));
    controller->localLibrarySettings.reset();
}

TEST(TrashedTracksListModel, TheTablesColumnsAndThePage)
{
    auto model = makeListModel(39);
    // The cast below is unchecked and relies on the factory giving the trash list for 39, so the
    // test stops here if there is no model at all.
    ASSERT_TRUE(model);
    auto& trash = static_cast<TracksLocalTrashedListModel&>(*model);
    EXPECT_EQ(trash.availableColumns().size(), 13u);
    // Column numbers in the order they are shown, so a changed order fails as well as a changed
    // set.
    EXPECT_EQ(trash.defaultColumns(), (std::vector<int>{2, 17, 15, 1, 0, 5, 3, 14, 26, 25}));
    EXPECT_EQ(trash.tableKind(), 11);
    EXPECT_TRUE(trash.readColumnsPreference().empty());

    LocalTrashPage page;
    int changed = 0;
    page.contentChanged = [&](bool) { ++changed; };
    bool completed = false;
    // The flag becomes true only if the page has announced its content exactly once by the time
    // this callback runs, which pins the order: contentChanged first, then the completion.
    page.buildSections([&] { completed = changed == 1; });
    // A second build with an empty callback must be accepted, and must replace the section and not
    // add another, as the size of one below shows.
    page.buildSections({});
    EXPECT_TRUE(completed);
    ASSERT_EQ(page.sections.size(), 1u);
    // The same number the factory was given above, which ties the page's one section to the trash
    // list.
    EXPECT_EQ(page.sections[0].kind, 39);
    EXPECT_EQ(page.sections[0].integerId, -1);
    EXPECT_TRUE(page.sections[0].showsBreadcrumb);
    EXPECT_EQ(page.breadcrumbActionTitle, "Restore");
    EXPECT_EQ(page.breadcrumbAction2Title, "Delete Files");
    EXPECT_EQ(page.headerType(), PageHeaderType::none);
    EXPECT_EQ(page.vignettesViewType, 1);
}

}  // namespace

}  // namespace TestFile_presenters_lists_TrashedTracksListModelTest
