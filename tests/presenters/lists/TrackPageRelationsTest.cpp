// SPDX-License-Identifier: GPL-3.0-or-later
// A remote page of a track table names each track's artists, album (with its own artists and
// composer) and composer, read for the whole page in at most one hand-over to the database
// thread.

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "foundation/records/JsonTypes.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <string>

namespace TestFile_presenters_lists_TrackPageRelationsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

std::string pageOf(LocalTrackTableListModel& model, std::size_t offset, std::size_t limit)
{
    std::string page;
    model.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
    return page;
}

TEST(TrackPageRelations, APageReadsItsRowsRelationsInOneHandOverAndNamesThemAsEachRowWould)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    LibraryFile library;
    Data::LibraryDatabase& db = *library.db;
    const std::shared_ptr<Data::LibraryDatabase> shared{&db, [](Data::LibraryDatabase*) {}};
    const auto preferences = std::make_shared<Data::LibraryPreferences>(db);
    preferences->setValue("LibraryTrackListSortDescriptors", "[]");

    const auto singer = insertArtist(db, "Singer");
    const auto band = insertArtist(db, "Band");
    const auto writer = insertArtist(db, "Writer");
    const auto withEverything = insertAlbum(db, "Everything");
    linkAlbumArtist(db, withEverything, band);
    execSql(db, "UPDATE albums SET composer_id = " + std::to_string(writer) + " WHERE album_id = " +
                    std::to_string(withEverything));
    const auto bare = insertAlbum(db, "Bare");
    // Tracks with all relations, none, an album without artists, and an artist row gone.
    struct Row {
        const char* title;
        std::optional<std::int64_t> album;
        std::vector<std::int64_t> artists;
        bool composer;
    };
    const Row rows[] = {
        {"one", withEverything, {singer, band}, true}, {"two", withEverything, {singer}, false},
        {"three", std::nullopt, {}, false},            {"four", bare, {band}, true},
        {"five", withEverything, {singer}, true},      {"six", bare, {}, false},
    };
    for (const auto& row : rows) {
        const auto id = insertTrack(db, row.title, row.album);
        for (const auto artist : row.artists) linkTrackArtist(db, id, artist);
        execSql(db, "UPDATE tracks SET location_dev_or_strmid = 'dev', parent_folder = '/Music', location_rel_path = "
                    "'/Music/" + std::string(row.title) + ".flac'" +
                        (row.composer ? ", composer_id = " + std::to_string(writer) : std::string()) +
                        " WHERE track_id = " + std::to_string(id));
    }

    auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev", "/Music",
                                                              shared, preferences);
    pageOf(*model, 0, 50);  // the first request fetches the rows
    ASSERT_EQ(model->rows.size(), 6u);
    const auto before = db.roundTrips().fromMain;
    const std::string page = pageOf(*model, 0, 50);
    EXPECT_LE(db.roundTrips().fromMain - before, 1u) << "at most one hand-over for the relations of the whole page";

    rapidjson::Document document;
    document.Parse(page.c_str());
    ASSERT_TRUE(document.IsObject()) << page;
    const auto& items = document["items"];
    ASSERT_EQ(items.Size(), 6u);
    for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
        // What the row's own remote form writes, relations read one by one.
        Data::Track copy = *model->rows[i];
        rapidjson::StringBuffer buffer;
        Data::JsonWriter one(buffer);
        copy.toJson(one, false, true);
        rapidjson::Document alone;
        alone.Parse(buffer.GetString());
        EXPECT_TRUE(items[i] == alone) << "row " << i << ":\n" << buffer.GetString();
    }
    // The names themselves, for the row with every relation.
    const rapidjson::Value* first = nullptr;
    for (const auto& item : items.GetArray())
        if (std::string(item["title"].GetString()) == "one") first = &item;
    ASSERT_TRUE(first && first->HasMember("album") && first->HasMember("composer") && first->HasMember("artists"))
        << page;
    EXPECT_STREQ((*first)["album"]["title"].GetString(), "Everything");
    EXPECT_STREQ((*first)["composer"]["name"].GetString(), "Writer");
    std::string names;
    for (const auto& artist : (*first)["artists"].GetArray()) names += std::string(artist["name"].GetString()) + ";";
    EXPECT_EQ(names, "Band;Singer;");
    // The rows were read with their relations (the window's table draws them from the
    // records), so the page had nothing left to read into copies.
    for (const auto& row : model->rows) EXPECT_TRUE(row->remoteRelationsAtHand()) << row->title;
}

}  // namespace

}  // namespace TestFile_presenters_lists_TrackPageRelationsTest
