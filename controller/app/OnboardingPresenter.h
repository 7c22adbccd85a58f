// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first-run onboarding while it is shown: its pages follow the local-library and the
// streaming settings, and closing it unhooks both and lets the window go. Main thread.

#include "controller/app/PresenterPorts.h"

#include <functional>
#include <memory>

namespace Corvelane::Controller {

class OnboardingPresenter : public std::enable_shared_from_this<OnboardingPresenter> {
public:
    // The settings presenters it follows; either may be missing.
    static std::shared_ptr<OnboardingPresenter> create(std::shared_ptr<OnboardingView> view,
                                                       std::shared_ptr<LocalLibrarySettingsPresenter> librarySettings,
                                                       std::shared_ptr<StreamingSettingsPresenter> streamingSettings);
    // A presenter whose window was already let go only unhooks the settings callbacks.
    ~OnboardingPresenter();
    OnboardingPresenter(const OnboardingPresenter&) = delete;
    OnboardingPresenter& operator=(const OnboardingPresenter&) = delete;

    // Hooks both settings presenters' change callbacks to this presenter's pages; the hooks
    // hold it weakly.
    void followSettings();
    void updateFolderButtons();
    void buildStreamingItems();
    // Replaces both change callbacks by ones that do nothing and lets the window go. A
    // second call only replaces the callbacks again.
    void close();

    // The user finished the onboarding (`doNotShowAgain`: not at the next starts either):
    // runs the completion, which may let this presenter go.
    void finish(bool doNotShowAgain);

    // Set by the controller; starts as doing nothing.
    std::function<void(bool)> completion = [](bool) {};
    bool hasView() const { return m_view != nullptr; }

private:
    OnboardingPresenter() = default;
    void m_unhookSettings();

    std::shared_ptr<OnboardingView> m_view;
    std::weak_ptr<LocalLibrarySettingsPresenter> m_librarySettings;
    std::weak_ptr<StreamingSettingsPresenter> m_streamingSettings;
};

}  // namespace Corvelane::Controller
