// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A running remote server whose navigation routes reach an application controller over a
// temporary library: the list models behind /view/item and /view/stack, as a remote client
// asks for them.

#include "presenters/navigation/RemoteNavigationAdapter.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <memory>
#include <string>

namespace Corvelane::Testing {

class NavigationServerFixture : public RemoteFixture {
protected:
    // The library's rows, written before the controller exists.
    virtual void fillLibrary() {}

    void configureHost(Remote::RemoteHost& host) override
    {
        fillLibrary();
        controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false),
                                                       nullptr);
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        controller->remoteControl.reset();
        RemoteFixture::TearDown();
        controller->libraryDatabase.reset();
        controller.reset();
    }
    // One list's page, as a client with `token` asks for it.
    CurlReply ask(const std::string& token, const std::string& body)
    {
        return curl({"-H", "X-App-Auth: " + token, "--data", body, url("/view/item")});
    }

    LibraryFile library;
    std::shared_ptr<Controller::AppController> controller;
};

}  // namespace Corvelane::Testing
