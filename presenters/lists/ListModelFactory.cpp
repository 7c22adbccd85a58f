#include "presenters/lists/ListModelFactory.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "presenters/lists/EmptyViewListModel.h"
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
        std::weak_ptr<PlaybackControllerStandIn> weak = controller;
        play = [weak](std::size_t index, bool userAction, const std::string& message) {
            if (auto playback = weak.lock()) playback->playQueueIndex(index, userAction, message);
        };
    }
    return std::make_shared<TracksPlayQueueListModel>(app, mode, database, std::move(queue), std::move(play));
}

}  // namespace

std::shared_ptr<ListModel> makeListModel(AppController* appController, ListModelMode mode, int contentKind,
                                         const ListModelInputs&)
{
    try {
        switch (contentKind) {
        case EmptyViewListModel::kContentKind:
            return std::make_shared<EmptyViewListModel>(appController, mode);
        case TracksPlayQueueListModel::kContentKind:
            return playQueueModel(appController, mode);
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
