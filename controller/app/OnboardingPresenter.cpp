// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/OnboardingPresenter.h"

#include <utility>

namespace Corvelane::Controller {

std::shared_ptr<OnboardingPresenter> OnboardingPresenter::create(
    std::shared_ptr<OnboardingView> view, std::shared_ptr<LocalLibrarySettingsPresenter> librarySettings,
    std::shared_ptr<StreamingSettingsPresenter> streamingSettings)
{
    std::shared_ptr<OnboardingPresenter> presenter(new OnboardingPresenter);
    presenter->m_view = std::move(view);
    presenter->m_librarySettings = librarySettings;
    presenter->m_streamingSettings = streamingSettings;
    return presenter;
}

OnboardingPresenter::~OnboardingPresenter()
{
    // A window still held would keep a controller pointing at a presenter that is gone, so
    // it is closed here as well.
    close();
}

void OnboardingPresenter::followSettings()
{
    std::weak_ptr<OnboardingPresenter> weak = weak_from_this();
    if (const auto library = m_librarySettings.lock())
        library->setChangeCallback([weak] {
            if (const auto self = weak.lock()) self->updateFolderButtons();
        });
    if (const auto streaming = m_streamingSettings.lock())
        streaming->setChangeCallback([weak] {
            if (const auto self = weak.lock()) self->buildStreamingItems();
        });
}

void OnboardingPresenter::updateFolderButtons()
{
    if (m_view) m_view->updateFolderButtons();
}

void OnboardingPresenter::buildStreamingItems()
{
    if (m_view) m_view->buildStreamingItems();
}

void OnboardingPresenter::finish(bool doNotShowAgain)
{
    // The completion usually drops the controller's reference to this presenter: both are
    // kept alive until it returns.
    const auto self = shared_from_this();
    const auto done = completion;
    done(doNotShowAgain);
}

void OnboardingPresenter::m_unhookSettings()
{
    if (const auto library = m_librarySettings.lock()) library->setChangeCallback([] {});
    if (const auto streaming = m_streamingSettings.lock()) streaming->setChangeCallback([] {});
}

void OnboardingPresenter::close()
{
    m_unhookSettings();
    // Taken out first: the view's close may call back into the presenter.
    if (auto view = std::exchange(m_view, nullptr)) view->close();
}

}  // namespace Corvelane::Controller
