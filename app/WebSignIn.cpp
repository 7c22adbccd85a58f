// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WebSignIn.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "ui/web/WebSignInSheet.h"

#include <memory>
#include <utility>

namespace Corvelane::App {

namespace {

// The registry's clients hold it weakly, through the sheet they are given.
std::shared_ptr<Ui::WebSignInSheet> g_webSignIn;

}  // namespace

void installWebSignIn(Controller::AppController& controller, std::function<QWidget*()> mainWindow)
{
    if (!controller.services || !controller.services->streamingRegistry) return;
    g_webSignIn = std::make_shared<Ui::WebSignInSheet>(std::move(mainWindow));
    controller.services->streamingRegistry->setWebLoginSheet(Ui::WebSignInSheet::clientSheet(g_webSignIn));
}

void removeWebSignIn()
{
    g_webSignIn.reset();
}

}  // namespace Corvelane::App
