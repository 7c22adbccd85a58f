// SPDX-License-Identifier: GPL-3.0-or-later
// The trash table's two actions on a real library and real files: the selected row restored
// into the library with its file where it was, the other deleted after the confirmation the
// remote app is shown too, as the library file then reads.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Trash.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/trash/TrashedTrack.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksLocalTrashedListModel.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/sync/SyncFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_presenters_lists_TrashActionsTest {
namespace {

namespace fs = std::filesystem;

// Two trashed tracks go through the table model, which passes its selection to the library
// settings presenter held by the controller. One is restored, the other is deleted after a click
// in the recorded popup, and rows, files and table are checked after each action.
TEST(TrashActions, TheSelectedRowsAreRestoredOrDeletedThroughTheLibrarySettings)
{
    // The temporary home comes first, so it outlives everything else here and the desktop trash
    // folder lies inside it.
    TempHome home;
    SyncFixture f;
    auto recording = std::make_unique<RecordingPopupDisplay>();
    // The controller takes over the display; this plain pointer is kept to read its calls and to
    // click, and is valid as long as the controller keeps it.
    auto* display = recording.get();
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto controller = Controller::AppController::create(std::move(recording), remote);
    Settings::LocalLibrarySettingsPresenter::Links links;
    links.database = f.database.get();
    links.preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
    links.folderSync = f.media;
    links.appController = controller;
    auto presenter = Settings::LocalLibrarySettingsPresenter::create(links, true);
    // The table reaches the restore and delete work through the controller, so the presenter has
    // to be set before either action.
    controller->localLibrarySettings = presenter;

    // Two tracks of the library go to the trash, their files staying where they are.
    const std::string kept = f.root + "/A/kept.flac";
    const std::string dropped = f.root + "/A/dropped.flac";
    for (const auto& file : {kept, dropped}) makeTaggedFlac(file, {{"TITLE", fs::path(file).stem().string()}});
    // The records are written straight to the trash table with no row in tracks, so a track
    // counted later can only come from the restore.
    for (const auto& file : {kept, dropped}) {
        Data::TrashedTrack record(*f.database);
        record.title = fs::path(file).stem().string();
        record.albumTitle = fs::path(file).stem().string();
        record.locationBookmark = Util::bookmarkForPath(file);
        record.locationDevUuid = f.deviceId;
        // The path is stored relative to the mount point; a file outside it keeps its full path.
        record.locationRelPath = Util::relativePathUnder(file, f.mountPoint, false).value_or(file);
        ASSERT_TRUE(record.save());
    }

    auto model = std::make_shared<Controller::TracksLocalTrashedListModel>(
        controller.get(), Controller::ListModelMode::RemoteClient, f.database.get(), links.preferences);
    model->prepare();
    // Waiting for loading to be false alone could succeed before the reload has begun. The caller
    // notes the generation before acting, and the wait needs a higher one as well.
    const auto loadedAfter = [&](std::uint64_t generation) {
        return Dispatch::MainQueue::instance().runUntil(
            [&] { return model->fetchGeneration() > generation && !model->loading; }, std::chrono::minutes(1));
    };
    model->reload(false);
    ASSERT_TRUE(loadedAfter(0));
    ASSERT_EQ(model->trashedTracks.size(), 2u);
    // By album title: "dropped" first.
    ASSERT_EQ(model->trashedTracks[0].title, "dropped");

    auto generation = model->fetchGeneration();
    // Index 1 is "kept", since "dropped" sorts before it.
    model->setSelectedIndexes({1});
    model->restoreSelection();
    f.settle();
    ASSERT_TRUE(loadedAfter(generation));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM trashed_tracks"), 1);
    EXPECT_TRUE(fs::exists(kept));
    ASSERT_EQ(model->trashedTracks.size(), 1u);
    EXPECT_EQ(model->trashedTracks[0].title, "dropped");

    generation = model->fetchGeneration();
    model->setSelectedIndexes({0});
    model->deleteSelection();
    // Only the queued work is run here, because the deletion waits for an answer in the popup.
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(display->calls, std::vector<std::string>{"modal:Delete the files?:2"});
    bool mirrored = false;
    // The popup must also have been sent to the remote side, where it appears as a "show" event.
    for (const auto& event : remote->events()) mirrored = mirrored || event.kind == "show";
    EXPECT_TRUE(mirrored);
    // This click is the confirmation; the file and its record go after it.
    display->click(1);
    f.settle();
    ASSERT_TRUE(loadedAfter(generation));
    EXPECT_FALSE(fs::exists(dropped));
    // The file is moved to the home trash folder rather than erased, and the track restored
    // earlier stays in the library.
    EXPECT_TRUE(fs::exists(Util::homeTrashFolder() + "/files/dropped.flac"));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM trashed_tracks"), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_TRUE(model->trashedTracks.empty());

    model->close(false);
    // The controller lets go of the presenter and the observers stop while the fixture's database
    // and folders still exist.
    controller->localLibrarySettings.reset();
    f.settle();
    f.media->stopObservers();
}

}  // namespace
}  // namespace TestFile_presenters_lists_TrashActionsTest
}  // namespace Corvelane::Testing
