// SPDX-License-Identifier: GPL-3.0-or-later
// A track whose file and folder names are not UTF-8 is edited through its real path: the
// panel's save writes the file the library found (metaflac reads it there) and its row.

#include "controller/app/UndoStack.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/TrackEditSave.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace TestFile_presenters_metadata_ByteNamesEditTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

TEST(ByteNamesEdit, ATitleSavedReachesAFileNamedInLatin1)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    UndoStack undo;
    const std::string made = makeSeededFile(file.dir, "flac", "plain");
    // "café" in Latin-1, for the folder and for the file.
    const std::string folder = file.dir.file("caf\xE9 disc");
    const std::string path = folder + "/caf\xE9.flac";
    std::filesystem::create_directories(folder);
    std::filesystem::rename(made, path);
    const std::int64_t id = insertTrackOfFile(db, "Old", insertAlbum(db, "Album"), path);

    std::vector<std::string> reports;
    auto presenter = TrackMetadataPresenter::create(db, {Data::Track::loadById(&db, id, true)});
    presenter->saveWork = makeTrackEditSaveWork(db, undo, [&reports](const std::string& text) { reports.push_back(text); });
    presenter->editTrack([](Data::Track& t) { t.title = "New title"; });
    presenter->save();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->busy(); }, std::chrono::minutes(2)));
    EXPECT_TRUE(reports.empty()) << reports.front();

    std::string tag;
    ASSERT_EQ(runCommand("metaflac --show-tag=TITLE " + shellQuote(path), &tag), 0);
    EXPECT_EQ(tag, "TITLE=New title\n");
    EXPECT_EQ(queryText(db, "SELECT title FROM tracks WHERE track_id = " + std::to_string(id)), "New title");
    // Nothing was written beside it under another name.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace TestFile_presenters_metadata_ByteNamesEditTest
