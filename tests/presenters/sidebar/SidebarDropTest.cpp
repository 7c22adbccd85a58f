// SPDX-License-Identifier: GPL-3.0-or-later
// Drops of dragged tracks on the sidebar: which entries take which texts, the play queue's
// append and its undo, a playlist entry through the playlists panel's adding (asked first),
// the playlists entry's pending creation, and texts from another program that name kinds or
// rows that do not exist.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "foundation/volumes/Bookmark.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/sidebar/RadioStreamEntry.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/presenters/sidebar/MirrorQueue.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_presenters_sidebar_SidebarDropTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::NavViewType;
using Data::SourceListItem;
using Data::SourceListKind;
using Util::localizedString;

namespace {

// A drag element that names a library row by its id alone, with no title or location, so whoever
// reads it has to look the row up. Tests pass 987654 for a row that does not exist.
std::string referenceJson(std::int64_t id)
{
    return R"({"objectSourceIntId":0,"type":1,"track_id":)" + std::to_string(id) + R"(,"totalTime":60})";
}

// Writes the full record of a track, as opposed to the bare reference above. The track is taken by
// value so callers can move in one they built for the purpose. The size is passed along so the
// text does not depend on a terminator.
std::string recordJson(Data::Track track)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    track.toJson(writer, false, false);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A service track that is not in the library yet, so taking it means saving it first. Its service
// is written as "service":0, the text foreignElements() looks for and alters.
std::string streamingJson(const std::string& id)
{
    Data::Track track;
    track.type = Data::TrackType::streamingTrack;
    track.objectSource = Data::ObjectSource::streamingTemp;
    track.service = Streaming::Service::Qobuz;
    track.locationDevOrStreamingId = id;
    track.title = "Streamed " + id;
    track.totalTime = 60.0;
    return recordJson(std::move(track));
}

// The text starts as "[", so a size above 1 means an element is already in and a comma is due:
// {"1","2"} gives [1,2], and no elements give []. Elements are pasted in unread, which lets tests
// build arrays with bad ones.
std::string arrayOf(const std::vector<std::string>& elements)
{
    std::string text = "[";
    for (const auto& element : elements) text += (text.size() > 1 ? "," : "") + element;
    return text + "]";
}

// A sidebar entry with just what decides a drop: its kind, its page, the playlist's id and whether
// that playlist belongs to iTunes. The default of -1 stands for no playlist.
SourceListItem entry(SourceListKind kind, NavViewType page = NavViewType::empty, std::int64_t playlistId = -1,
                     bool iTunes = false)
{
    SourceListItem item;
    item.type = kind;
    item.navItem.viewType = page;
    item.navItem.integerId = playlistId;
    item.navItem.option = iTunes;
    return item;
}

// A small library with three tracks and two playlists, and an app with its preferences, undo
// stack, play queue, playlists panel and sidebar on top. The queue and the app's other users share
// the app's undo stack, so tests check undo there.
struct Drops {
    Testing::LibraryFile library;
    Testing::RecordingPopupDisplay* display = new Testing::RecordingPopupDisplay;
    std::shared_ptr<AppController> app = AppController::create(std::unique_ptr<PopupDisplay>(display), nullptr);
    std::shared_ptr<LocalPlayQueue> queue;
    std::shared_ptr<PlayQueue> current;
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> panel;
    std::shared_ptr<SourceListPresenter> sidebar;
    std::int64_t album = 0;
    std::vector<std::int64_t> tracks;
    std::int64_t plain = 0;
    std::int64_t folder = 0;

    Drops()
    {
        // Tests run queued main-thread work by hand on this thread, so it is bound before anything
        // is built that might post to it.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        auto& db = *library.db;
        album = Testing::insertAlbum(db, "Album");
        for (const char* title : {"t0", "t1", "t2"}) tracks.push_back(Testing::insertTrack(db, title, album));
        plain = savePlaylist("Mix", Data::PlaylistType::normal);
        folder = savePlaylist("Folder", Data::PlaylistType::folder);
        // "Mix" holds t0 from the start; the test of the duplicate question relies on that one
        // row.
        EXPECT_TRUE(Data::Playlist(&db, plain).replaceTracks({tracks[0]}));
        // The library fixture owns the database, and the empty deleter makes this a borrowed
        // pointer. Dropping it closes nothing, so the app must be gone before library.db is reset,
        // which is the order close() keeps.
        app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        app->preferences = std::make_shared<Data::LibraryPreferences>(db);
        // Stored before the panel is created and initialized, so the panel can read it as the
        // state it was last shown in. The playlists entry's test expects to find 3 again.
        app->preferences->setValue("PlaylistsPanelDockedState", "3");
        app->services = std::make_unique<Services>();
        queue = LocalPlayQueue::create(nullptr, app->undoStack.get(), nullptr, ShuffleSource::seeded(1));
        queue->setTracks({radioStreamTrack("http://old/")}, 0, false, std::nullopt);
        current = queue;
        panel = Playlists::PlaylistsPanelPresenter::create(*app);
        panel->initialize();
        // The sidebar is handed only the app, so it can reach the panel by no other way than the
        // services.
        app->services->playlistsPanel = panel;
        sidebar = SourceListPresenter::create(*app, [this] { return current; });
    }
    ~Drops() { close(); }
    // The checks here are EXPECT because a fatal ASSERT is not allowed in a function that returns
    // a value; a playlist that was not saved yields -1.
    std::int64_t savePlaylist(const std::string& title, Data::PlaylistType type)
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = title;
        playlist.type = type;
        EXPECT_TRUE(playlist.save());
        return playlist.playlistId.value_or(-1);
    }
    // Lets everything go and closes the library file, so the sqlite3 shell can read it.
    void close()
    {
        // Tests that read the file close it themselves, and the destructor then calls this again;
        // the missing app marks it as done.
        if (!app) return;
        // The sidebar goes before the app it refers to. The panel is held twice, by the services
        // and by this fixture, and both have to let go before it is destroyed.
        sidebar.reset();
        app->services->playlistsPanel.reset();
        panel.reset();
        // Waiting work is run while the app, the preferences and the database still exist, since
        // it may use them.
        Dispatch::MainQueue::instance().runPending();
        current.reset();
        queue.reset();
        // Undo steps are dropped while the library is still open, before the pointers to it are
        // released.
        app->undoStack->clear();
        app->preferences.reset();
        app->libraryDatabase.reset();
        app.reset();
        Dispatch::MainQueue::instance().clear();
        library.db.reset();
    }
    std::string queueTitles()
    {
        std::string text;
        for (std::size_t i = 0; i < queue->count(); ++i) text += (text.empty() ? "" : ",") + queue->trackAt(i).title;
        return text;
    }
    // The table name is pasted into the SQL, so pass only fixed names, as the tests here do.
    std::int64_t count(const std::string& table)
    {
        return Testing::queryInt(*library.db, "SELECT count(*) FROM " + table);
    }
};

// Elements another program could put on a drag: kinds the track form does not know, library
// rows that do not exist, a service number past the known ones, a "file" that is no file,
// and streams at a local address or at one with a control character.
std::vector<std::string> foreignElements()
{
    // Each element breaks one thing and otherwise resembles an acceptable one. The string "1" as a
    // track_id, for instance, stands where a number is needed, so a reader that converts types too
    // freely would let it in.
    return {
        R"({"objectSourceIntId":0,"type":9,"track_id":1,"totalTime":60})",
        referenceJson(987654),
        R"({"objectSourceIntId":0,"type":1,"track_id":"1","totalTime":60})",
        [] {
            // The number is changed in the finished text because the track's own type names only
            // services that exist. The replaced part, "service":0 with its quotes, is 11
            // characters long. Were it not found, the element would stay a good one and the tests
            // that count the tracks taken would fail.
            auto text = streamingJson("x9");
            const auto at = text.find("\"service\":0");
            return at == std::string::npos ? text : text.replace(at, 11, "\"service\":7");
        }(),
        [] {
            // This carries a path but no bookmark, whereas the files accepted in the import test
            // carry a bookmark.
            Data::Track file;
            file.type = Data::TrackType::fileTrack;
            file.objectSource = Data::ObjectSource::fileTemp;
            file.title = "passwd";
            file.locationRelPath = "/etc/passwd";
            return recordJson(std::move(file));
        }(),
        [] {
            // Begins as a valid radio track, and then both location fields are overwritten, so
            // only the address can be the reason to leave it out.
            Data::Track radio = radioStreamTrack("http://host/live");
            radio.locationRelPath = "file:///etc/passwd";
            radio.locationDevOrStreamingId = "file:///etc/passwd";
            return recordJson(std::move(radio));
        }(),
        [] {
            Data::Track radio = radioStreamTrack("http://host/live");
            radio.locationRelPath = "http://host/a\x01b";
            radio.locationDevOrStreamingId = "http://host/a\x01b";
            return recordJson(std::move(radio));
        }(),
        "42",
    };
}

}  // namespace

TEST(SidebarDrop, EachEntryTakesOnlyTheDropsItsPageCanHold)
{
    Drops drops;
    const std::string library = arrayOf({referenceJson(drops.tracks[1])});
    const std::string foreign = arrayOf(foreignElements());
    struct Case {
        const char* entry;
        SourceListItem target;
        std::string payload;
        bool taken;
    };
    // The play queue and the playlists entry take a drop whatever its text holds; a playlist's own
    // entry is judged by the payload too, and needs at least one usable track. The history and
    // streaming rows carry the same page and id as the plain playlist, which shows that the
    // entry's kind counts and not only its page.
    const std::vector<Case> cases = {
        {"play queue, library track", entry(SourceListKind::playQueue), library, true},
        {"play queue, whatever the text", entry(SourceListKind::playQueue), "not json", true},
        {"playlists entry", entry(SourceListKind::myMusic, NavViewType::playlistsBrowse), library, true},
        {"playlists entry, foreign text", entry(SourceListKind::myMusic, NavViewType::playlistsBrowse), foreign, true},
        {"plain playlist, library track", entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.plain),
         library, true},
        {"plain playlist, only foreign elements",
         entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.plain), foreign, false},
        {"plain playlist, service tracks only",
         entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.plain), arrayOf({streamingJson("q1")}),
         true},
        {"plain playlist, no JSON", entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.plain),
         "[{", false},
        {"folder", entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.folder), library, false},
        {"playlist that is gone", entry(SourceListKind::myMusic, NavViewType::playlistDetails, 9999), library, false},
        {"iTunes playlist", entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.plain, true), library,
         false},
        {"service playlist without its service",
         [] {
             // The item has the service's playlist id and no local one, and this app has no such
             // service set up, so there is nothing the track could be added to.
             auto item = entry(SourceListKind::myMusic, NavViewType::playlistDetails);
             item.navItem.service = Streaming::Service::Qobuz;
             item.navItem.stringId = "p1";
             return item;
         }(),
         arrayOf({streamingJson("q1")}), false},
        {"favourite albums", entry(SourceListKind::myMusic, NavViewType::albumsFavorites), library, false},
        {"history", entry(SourceListKind::history, NavViewType::playlistDetails, drops.plain), library, false},
        {"radios", entry(SourceListKind::radios), library, false},
        {"podcasts", entry(SourceListKind::podcasts), library, false},
        {"streaming", entry(SourceListKind::streaming, NavViewType::playlistDetails, drops.plain), library, false},
        {"local library", entry(SourceListKind::localLibrary), library, false},
    };
    for (const auto& c : cases) EXPECT_EQ(drops.sidebar->validateDrop(c.target, c.payload), c.taken) << c.entry;
}

TEST(SidebarDrop, ThePlayQueueAppendsTheTracksInPayloadOrderWithOneUndo)
{
    Drops drops;
    std::vector<std::string> elements = {referenceJson(drops.tracks[2]), streamingJson("q1")};
    // The foreign elements sit between good ones, so t0 arriving at the end shows that a bad
    // element is skipped and does not stop the reading.
    for (const auto& foreign : foreignElements()) elements.push_back(foreign);
    elements.push_back(referenceJson(drops.tracks[0]));
    const auto tracksBefore = drops.count("tracks");
    drops.sidebar->acceptDrop(entry(SourceListKind::playQueue), arrayOf(elements));
    EXPECT_EQ(drops.queueTitles(), "Internet radio: http://old/,t2,Streamed q1,t0") << "foreign elements are left out";
    EXPECT_EQ(drops.count("tracks"), tracksBefore + 1) << "only the service track joins the library";
    // Index 0 is the radio stream of the fixture, which is no part of the drop. From 1 on each
    // track needs a library id, and for the service track that means it was saved before it was
    // queued.
    for (std::size_t i = 1; i < drops.queue->count(); ++i) EXPECT_TRUE(drops.queue->trackAt(i).track_id);
    auto& undo = *drops.app->undoStack;
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoName(), localizedString("PlayQueuePaste"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(drops.queueTitles(), "Internet radio: http://old/");
    EXPECT_FALSE(undo.canUndo()) << "one drop, one undo";

    // The undo stack is empty at this point, so a step left by any of these payloads would show.
    // They are an empty array, an object, a broken text and an array with nothing usable in it.
    for (const std::string& payload : {std::string("[]"), std::string("{\"a\":1}"), std::string("[{"),
                                      arrayOf(foreignElements())}) {
        drops.sidebar->acceptDrop(entry(SourceListKind::playQueue), payload);
        EXPECT_EQ(drops.queueTitles(), "Internet radio: http://old/") << payload;
        EXPECT_FALSE(undo.canUndo()) << payload;
    }
}

TEST(SidebarDrop, DroppedFilesReachTheQueueOnlyAsExistingAudioFilesThroughTheImport)
{
    Drops drops;
    Testing::TempDir dir;
    const std::string d = dir.path().string();
    std::ofstream(d + "/song.flac", std::ios::binary) << "fLaC";
    std::ofstream(d + "/notes.txt", std::ios::binary) << "text";
    // Opening a named pipe for reading waits until someone opens it for writing, so an import that
    // tried it would hang. Its name ends in .flac, as the folder's does, so the extension alone
    // cannot keep it out.
    ASSERT_EQ(mkfifo((d + "/pipe.flac").c_str(), 0600), 0);
    std::filesystem::create_directories(d + "/folder.flac");
    std::vector<std::string> opened;
    auto sync = Data::LocalLibraryMediaSync::create(nullptr, false);
    // Stands in for the real reading of a file and notes which ones were opened. It holds `opened`
    // by reference and runs off the main thread; the test looks at the list only after the queue
    // has changed.
    sync->trackReader = [&](const std::string& path) {
        opened.push_back(std::filesystem::path(path).filename().string());
        // The text file is a regular file, so it does get opened; it is this failure that keeps it
        // out of the queue.
        if (!path.ends_with(".flac")) throw std::runtime_error("no audio");
        Data::TrackSourceInfo info;
        info.location = Testing::fileUrl(path);
        info.title = "read from " + std::filesystem::path(path).filename().string();
        return std::vector<Data::TrackSourceInfo>{info};
    };
    drops.app->services->folderSync = sync;
    auto fileElement = [&](const std::string& name) {
        Data::Track file;
        file.type = Data::TrackType::fileTrack;
        file.objectSource = Data::ObjectSource::fileTemp;
        // Differs from the title the reader gives, so the check of the queue shows that the track
        // is described by the file and not by the dragged text.
        file.title = "the text's own title";
        file.locationBookmark = Util::bookmarkForPath(d + "/" + name);
        return recordJson(std::move(file));
    };
    // The only playable file comes last, after a pipe, a folder, a text file and a missing one, so
    // each of those must be passed over without ending the import.
    drops.sidebar->acceptDrop(entry(SourceListKind::playQueue),
                              arrayOf({fileElement("pipe.flac"), fileElement("folder.flac"), fileElement("notes.txt"),
                                       fileElement("gone.flac"), fileElement("song.flac")}));
    // The files are read off the main thread; the queue takes them on a later turn.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return drops.queueTitles() != "Internet radio: http://old/"; }, std::chrono::seconds(10)));
    EXPECT_EQ(drops.queueTitles(), "Internet radio: http://old/,read from song.flac");
    EXPECT_EQ(opened, (std::vector<std::string>{"notes.txt", "song.flac"})) << "only regular files are opened";
    // `drops` was declared before `opened` and outlives it, so the services must let go of the
    // reader that refers to it before this function ends.
    drops.app->services->folderSync.reset();
}

TEST(SidebarDrop, ThePlayQueueMirroringTheExternalPlayerTakesNothing)
{
    Drops drops;
    drops.current = std::make_shared<Testing::MirrorQueue>();
    const auto tracksBefore = drops.count("tracks");
    // Hovering still says yes, because the play queue's entry accepts without asking which queue
    // is current. The refusal comes in acceptDrop, and before the service track is saved to the
    // library.
    EXPECT_TRUE(drops.sidebar->validateDrop(entry(SourceListKind::playQueue), arrayOf({streamingJson("q1")})));
    drops.sidebar->acceptDrop(entry(SourceListKind::playQueue), arrayOf({streamingJson("q1")}));
    EXPECT_EQ(drops.count("tracks"), tracksBefore) << "nothing saved for a queue that takes nothing";
    EXPECT_FALSE(drops.app->undoStack->canUndo());
    EXPECT_EQ(drops.queueTitles(), "Internet radio: http://old/");
}

TEST(SidebarDrop, APlaylistEntryAsksAboutTracksItHoldsAndWritesNothingBeforeTheAnswer)
{
    // Button 1 skips the tracks already there and adds the rest, 2 cancels. Each answer gets a
    // fixture of its own because both start from the untouched playlist.
    for (const int answer : {1, 2}) {
        Drops drops;
        const auto payload = arrayOf({referenceJson(drops.tracks[0]), streamingJson("q1"), referenceJson(987654),
                                      referenceJson(drops.tracks[1])});
        const auto target = entry(SourceListKind::myMusic, NavViewType::playlistDetails, drops.plain);
        const auto tracksBefore = drops.count("tracks");
        drops.sidebar->acceptDrop(target, payload);
        ASSERT_TRUE(drops.app->currentPopup) << "t0 is in the playlist already";
        EXPECT_EQ(drops.app->currentPopup->title, localizedString("PlaylistAddDupTrTitle"));
        // The one row is t0, put in by the fixture.
        EXPECT_EQ(drops.count("playlists_tracks"), 1) << "written before the answer";
        EXPECT_EQ(drops.count("tracks"), tracksBefore) << "the service track was saved into the library";
        drops.app->currentPopup->onButton(answer, "");
        std::vector<std::int64_t> now;
        for (const auto& row : Data::Playlist(drops.library.db.get(), drops.plain).trackEntries())
            now.push_back(row.trackId);
        // The service track joins the library with the answer, and the playlist after t0.
        const std::int64_t saved = drops.count("tracks") > tracksBefore
                                       ? Testing::queryInt(*drops.library.db, "SELECT MAX(track_id) FROM tracks")
                                       : -1;
        // With t0 skipped and the missing row 987654 left out, the payload t0, q1, 987654, t1 adds
        // q1 and t1 in that order behind the t0 already there.
        if (answer == 1) {
            EXPECT_EQ(now, (std::vector<std::int64_t>{drops.tracks[0], saved, drops.tracks[1]})) << "skip: q1 and t1";
            EXPECT_TRUE(drops.app->undoStack->canUndo());
        } else {
            EXPECT_EQ(now, (std::vector<std::int64_t>{drops.tracks[0]})) << "cancel";
            EXPECT_FALSE(drops.app->undoStack->canUndo());
        }
        const auto path = drops.library.path;
        const auto first = std::to_string(drops.tracks[0]);
        const auto second = std::to_string(drops.tracks[1]);
        drops.close();
        // The file is read by a separate program once the library is closed, so only what really
        // reached the disk counts. If t0 to t2 have the ids 1 to 3 and q1 gets 4, skipping prints
        // "1,4,2" and then 4 tracks; cancelling prints "1" and then 3.
        EXPECT_EQ(Testing::sqliteShell(path, "SELECT group_concat(track_id) FROM (SELECT track_id FROM playlists_tracks "
                                             "ORDER BY position); SELECT count(*) FROM tracks;"),
                  (answer == 1 ? first + "," + std::to_string(saved) + "," + second : first) + "\n" +
                      std::to_string(tracksBefore + (answer == 1 ? 1 : 0)) + "\n");
    }
}

TEST(SidebarDrop, ThePlaylistsEntryShowsThePanelAndStartsAPendingPlaylistOfTheLibraryTracks)
{
    Drops drops;
    const auto playlistsBefore = drops.count("playlists");
    const auto tracksBefore = drops.count("tracks");
    drops.sidebar->acceptDrop(entry(SourceListKind::myMusic, NavViewType::playlistsBrowse),
                              arrayOf({referenceJson(drops.tracks[2]), streamingJson("q1"), referenceJson(987654),
                                       referenceJson(drops.tracks[0])}));
    EXPECT_EQ(drops.panel->dockedState, 3) << "the panel's last shown state";
    EXPECT_TRUE(drops.panel->creatingPlaylist);
    EXPECT_FALSE(drops.panel->pendingParent) << "at the top level";
    EXPECT_EQ(drops.panel->pendingKind, Data::PlaylistType::normal);
    // The pending list holds library ids, so the service track, which has none yet, is left out
    // along with the missing row. The rest keep the payload's order, t2 before t0.
    EXPECT_EQ(drops.panel->pendingTrackIds, (std::vector<std::int64_t>{drops.tracks[2], drops.tracks[0]}));
    EXPECT_EQ(drops.count("playlists"), playlistsBefore) << "written before the title was confirmed";
    // Given up before the title is confirmed. The counts taken from the closed file below must
    // then equal those from before the drop.
    drops.panel->cancelPendingCreation();
    const auto path = drops.library.path;
    drops.close();
    EXPECT_EQ(Testing::sqliteShell(path, "SELECT count(*) FROM playlists; SELECT count(*) FROM tracks;"),
              std::to_string(playlistsBefore) + "\n" + std::to_string(tracksBefore) + "\n");
}

}  // namespace TestFile_presenters_sidebar_SidebarDropTest
