// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controller behind a running server in the search tests: the test's library with its
// preferences, and a streaming registry whose clients come from `makeClient`.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <functional>
#include <memory>

namespace Corvelane::Testing {

// `database` must outlive the controller's use of it (the controller does not own it).
inline std::shared_ptr<Controller::AppController> searchServerController(
    Data::LibraryDatabase& database,
    std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)> makeClient)
{
    auto controller =
        Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(&database, [](auto*) {});
    controller->preferences = std::make_shared<Data::LibraryPreferences>(database);
    controller->services = std::make_unique<Controller::Services>();
    Streaming::StreamingServiceRegistry::Setup setup;
    setup.preferences = controller->preferences;
    setup.makeClient = std::move(makeClient);
    controller->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(setup);
    return controller;
}

}  // namespace Corvelane::Testing
