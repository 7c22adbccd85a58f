// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists panel over a small library file, as its tests build it: an application
// controller holding the library, its preferences and a scripted iTunes/Music library, and
// a tear-down that lets the presenter go before the library does.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Testing {

// Answers with the library a test puts in it (none: no library file).
class PanelITunesReader final : public Platform::ITunesLibraryReader {
public:
    std::shared_ptr<Platform::ITunesLibrary> library;
    std::shared_ptr<const Platform::ITunesLibrary> open() override { return library; }
};

struct PanelApp {
    PanelApp()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        app->services = std::make_unique<Controller::Services>();
        app->services->iTunesLibrary = iTunes;
    }
    ~PanelApp() { release(); }
    PanelApp(const PanelApp&) = delete;
    PanelApp& operator=(const PanelApp&) = delete;

    // The presenter first, then what it read from; runs once, from the first destructor.
    void release()
    {
        if (!app) return;
        panel.reset();
        Dispatch::MainQueue::instance().runPending();
        app->undoStack->clear();
        if (app->services) app->services->streamingRegistry.reset();
        app->preferences.reset();
        app->libraryDatabase.reset();
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }

    // Runs what the main queue holds and waits until the panel's tree follows the library's
    // playlists it heard change, and its box the playlist chosen (each read on the database
    // thread).
    void followPlaylists()
    {
        Dispatch::MainQueue::instance().runPending();
        if (!panel) return;
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [this] { return !panel->renameAwaited() && !panel->treeRebuildPending() && !panel->boxAwaited(); },
            std::chrono::minutes(1)));
    }

    // A library playlist (or folder) written as given; its id.
    std::int64_t save(const std::string& title, Data::PlaylistType type = Data::PlaylistType::normal,
                      std::optional<std::int64_t> parent = std::nullopt)
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = title;
        playlist.type = type;
        playlist.parentId = parent;
        EXPECT_TRUE(playlist.save());
        return playlist.playlistId.value_or(-1);
    }

    LibraryFile library;
    RecordingPopupDisplay* display = new RecordingPopupDisplay;
    std::shared_ptr<Controller::AppController> app =
        Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), nullptr);
    std::shared_ptr<PanelITunesReader> iTunes = std::make_shared<PanelITunesReader>();
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> panel;
};

}  // namespace Corvelane::Testing
