#include "presenters/lists/ListModelFactory.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/lists/AlbumsInStreamingPlaylistListModel.h"
#include "presenters/lists/EmptyViewListModel.h"
#include "presenters/lists/LocalFolderAlbumsListModel.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/TracksHistoryListModel.h"
#include "presenters/lists/TracksPlayQueueListModel.h"

namespace Corvelane::Controller {

namespace {

std::shared_ptr<ListModel> playQueueModel(AppController* app, ListModelMode mode)
{
    std::shared_ptr<PlayQueue> queue;
    TracksPlayQueueListModel::PlayRequest play;
    Data::LibraryDatabase* database = app ? app->libraryDatabase.get() : nullptr;
    if (app && app->services && app->services->playbackController) {
        auto controller = app->services->playbackController;
        queue = controller->playQueue;
        std::weak_ptr<PlaybackController> weak = controller;
        play = [weak](std::size_t index, bool userAction, const std::string& message) {
            if (auto playback = weak.lock()) playback->playQueueIndex(index, userAction, message);
        };
    }
    return std::make_shared<TracksPlayQueueListModel>(app, mode, database, std::move(queue), std::move(play));
}

std::shared_ptr<ListModel> streamingPlaylistAlbumsModel(AppController* app, ListModelMode mode,
                                                       const ListModelInputs& inputs)
{
    if (!inputs.service) return nullptr;
    std::weak_ptr<PlaybackController> playback;
    if (app && app->services) playback = app->services->playbackController;
    auto queue = [playback]() -> std::shared_ptr<PlayQueue> {
        auto controller = playback.lock();
        return controller ? controller->playQueue : nullptr;
    };
    // No service client exists yet: the grid then fetches nothing and shows nothing.
    StreamingClientLookup clients = [](Streaming::Service) { return std::shared_ptr<StreamingPlaylistClient>(); };
    auto model = std::make_shared<AlbumsInStreamingPlaylistListModel>(app, mode, *inputs.service, inputs.stringId,
                                                                      std::move(clients), std::move(queue), nullptr);
    // The grid opens in the user's streaming track order.
    if (app && app->preferences) model->sortDescriptors = app->preferences->getStreamingTrackListSortDescriptors();
    return model;
}

}  // namespace

std::shared_ptr<ListModel> makeListModel(AppController* appController, ListModelMode mode, int contentKind,
                                         const ListModelInputs& inputs)
{
    try {
        switch (contentKind) {
        case EmptyViewListModel::kContentKind:
            return std::make_shared<EmptyViewListModel>(appController, mode);
        case TracksPlayQueueListModel::kContentKind:
            return playQueueModel(appController, mode);
        case AlbumsInStreamingPlaylistListModel::kContentKind:
            return streamingPlaylistAlbumsModel(appController, mode, inputs);
        case LocalGenreAlbumsListModel::kContentKind: {
            // The genre's name is the section's text id; empty for tracks without a genre.
            auto model = std::make_shared<LocalGenreAlbumsListModel>(
                appController, mode, inputs.stringId, appController ? appController->libraryDatabase : nullptr,
                appController ? appController->preferences : nullptr);
            // The controller outlives every page and its models.
            if (appController) model->playableSources = [appController] { return appController->playableSources(); };
            return model;
        }
        case TracksHistoryListModel::kContentKind:
            return std::make_shared<TracksHistoryListModel>(
                appController, mode, appController ? appController->libraryDatabase.get() : nullptr,
                appController ? appController->preferences : nullptr);
        case LocalFolderAlbumsListModel::kContentKind: {
            // The volume is the section's text id, the folder its second one.
            auto model = std::make_shared<LocalFolderAlbumsListModel>(
                appController, mode, inputs.stringId, inputs.otherStringId,
                appController ? appController->libraryDatabase : nullptr,
                appController ? appController->preferences : nullptr);
            if (appController) model->playableSources = [appController] { return appController->playableSources(); };
            return model;
        }
        default:
            return nullptr;
        }
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<ListModel> makeListModel(int contentKind)
{
    return makeListModel(nullptr, ListModelMode::RemoteRequest, contentKind);
}

}  // namespace Corvelane::Controller
