// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A start of the library in a fresh controller for the start-up's tests, with a display that
// records what the windows would show and answers each modal popup with a chosen button.

#include "app/Composition.h"
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/startup/LibraryStartup.h"
#include "controller/startup/PopupState.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Testing::StartupSession {

// Shows what the windows would, and answers each modal popup with a chosen button.
class ScriptedDisplay final : public Controller::PopupDisplay {
public:
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    std::vector<std::function<void(int)>> answers;
    std::vector<std::string> progress;
    // Called with each title shown, before it is recorded (tests break things there).
    std::function<void(const std::string&)> onShow;
    // The next closing of the splash window fails once, as a failing window would.
    bool failNextSplashClose = false;
    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>&,
                   std::function<void(int)> answer) override
    {
        if (onShow) onShow(title);
        titles.push_back(title);
        texts.push_back(text);
        answers.push_back(std::move(answer));
    }
    void closeModal() override {}
    void showSplashProgress(const std::string& title, const std::string&) override
    {
        if (onShow) onShow(title);
        titles.push_back(title);
    }
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string&) override
    {
        progress.push_back(std::to_string(current) + "/" + std::to_string(total));
    }
    void closeSplash() override
    {
        if (std::exchange(failNextSplashClose, false)) throw std::runtime_error("the splash window failed");
    }
};

// One start of the library in a fresh controller, pumped until it is finished or stopped.
struct Start {
    ScriptedDisplay* display = new ScriptedDisplay;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> controller =
        Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), remote);
    bool finished = false;
    std::optional<int> quitStatus;

    Start()
    {
        // The presenters the services stand behind, as the program makes them.
        App::composeController(*controller);
        controller->setQuitHandler([this](int status) { quitStatus = status; });
        controller->setStartupFinishedHandler([this] { finished = true; });
    }
    ~Start()
    {
        controller->shutDown();
    }
    // Runs until the services are set up and the sort-key pass behind them ended, the program
    // quits, or a dialog waits for an answer. The pass ends a start's work on the library: one
    // ended while it still runs (as a loaded machine makes it) leaves its keys to the next start,
    // which then shows its progress and writes the file again.
    void run()
    {
        Data::startLibraryDatabase(*controller);
        pump();
    }
    void pump()
    {
        Dispatch::MainQueue::instance().runUntil(
            [&] { return (finished && sortKeyPassOver()) || quitStatus.has_value() ||
                         (controller->popup && !controller->popup->showsProgress && !controller->popup->buttons.empty()); },
            std::chrono::seconds(60));
    }
    bool sortKeyPassOver() const
    {
        const auto& database = controller->libraryDatabase;
        return !database || database->isClosed() || database->sortKeysCurrent();
    }
    void answer(int button)
    {
        ASSERT_FALSE(display->answers.empty());
        display->answers.back()(button);
        pump();
    }
    std::string preference(const std::string& name)
    {
        return controller->preferences ? controller->preferences->getValue(name) : std::string();
    }
};

class LibraryStartup : public ::testing::Test {
protected:
    void SetUp() override { Util::resetApplicationSupportFolderForTesting(); }
    void TearDown() override { Util::resetApplicationSupportFolderForTesting(); }
    std::string defaultFile() const { return m_home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite"; }
    // A library made by one complete start, closed again.
    void makeLibrary()
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
    }
    Testing::TempHome m_home;
};

}  // namespace Corvelane::Testing::StartupSession
