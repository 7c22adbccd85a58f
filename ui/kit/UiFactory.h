// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows the application delegate asks for, and nothing else: the delegate is plain code
// and reaches the interface only through this seam. The desktop interface implements it with
// real windows; a run without a display uses the null factory; tests record the calls.

#include "presenters/navigation/PageNavigationHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class OnboardingView;
class TransportView;
}

namespace Corvelane::Ui {

// What the onboarding opens with: its set-up pages, or the product tour alone.
enum class OnboardingStart { InitialSetup, ProductTour };

class UiFactory {
public:
    virtual ~UiFactory() = default;
    // The splash from the launch until the ready state.
    virtual void showSplash() = 0;
    virtual void setSplashProgress(double fraction, const std::string& step) = 0;
    // A long start phase: the splash grows into its extended form with `title` and `text`
    // (and its bar and step), or back to its short form once the phase ends.
    virtual void extendSplash(bool extended, const std::string& title, const std::string& text)
    {
        (void)extended;
        (void)title;
        (void)text;
    }
    virtual void closeSplash() = 0;
    // The main window's shell, made at launch and shown once ready; the root view is built
    // into it only in the ready state, when its inputs (the transport bar, the sidebar, the
    // panel width of the library) exist.
    virtual void makeMainWindow() = 0;
    virtual void makeRootView() = 0;
    virtual void showMainWindow() = 0;
    // The onboarding overlay over the main window, opening with `start`; null while the
    // interface has no onboarding pages to show.
    virtual std::shared_ptr<Controller::OnboardingView> makeOnboardingView(OnboardingStart start) = 0;
    // Another copy was started: bring the window to the front.
    virtual void raiseMainWindow() = 0;
    // What changed in the player, the queue or the page: menus and header follow.
    virtual void stateChanged() = 0;
    // The views the window gives the pages of the history; none without a window.
    virtual Controller::PageWindow pageWindow() { return {}; }
    // The transport bar of the root view, the player's view while the main window shows;
    // null without a window.
    virtual std::shared_ptr<Controller::TransportView> transportView() { return nullptr; }
    // The player shows as the mini player instead of the main window (the start choice).
    virtual void showMiniPlayer() {}
    // `task` once the main window's first frame is shown: at once without a window, or when
    // the window is not shown.
    virtual void afterFirstFrame(std::function<void()> task) { task(); }
};

// A run without a display: every request does nothing.
class NullUiFactory final : public UiFactory {
public:
    void showSplash() override {}
    void setSplashProgress(double, const std::string&) override {}
    void closeSplash() override {}
    void makeMainWindow() override {}
    void makeRootView() override {}
    void showMainWindow() override {}
    std::shared_ptr<Controller::OnboardingView> makeOnboardingView(OnboardingStart) override { return nullptr; }
    void raiseMainWindow() override {}
    void stateChanged() override {}
};

// Tests: the names of the requests, in order ("splash", "splash closed", "main window",
// "root view", "main window shown", "mini player", "onboarding setup", "onboarding tour",
// "raise", "first frame"); progress
// and state changes are counted, not listed.
class RecordingUiFactory final : public UiFactory {
public:
    void showSplash() override { calls.push_back("splash"); }
    void setSplashProgress(double, const std::string&) override { ++progressSteps; }
    void closeSplash() override { calls.push_back("splash closed"); }
    void makeMainWindow() override { calls.push_back("main window"); }
    void makeRootView() override { calls.push_back("root view"); }
    void showMainWindow() override { calls.push_back("main window shown"); }
    std::shared_ptr<Controller::OnboardingView> makeOnboardingView(OnboardingStart start) override
    {
        calls.push_back(start == OnboardingStart::ProductTour ? "onboarding tour" : "onboarding setup");
        return nullptr;
    }
    void raiseMainWindow() override { calls.push_back("raise"); }
    void stateChanged() override { ++stateChanges; }
    void showMiniPlayer() override { calls.push_back("mini player"); }
    void afterFirstFrame(std::function<void()> task) override
    {
        calls.push_back("first frame");
        task();
    }

    std::vector<std::string> calls;
    int progressSteps = 0;
    int stateChanges = 0;
};

}  // namespace Corvelane::Ui
