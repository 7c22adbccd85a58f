// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AnalysisWindows.h"

#include "controller/app/AppController.h"
#include "library/tracks/Track.h"
#include "presenters/analysis/FileQualityPresenter.h"
#include "presenters/analysis/FileQualityView.h"
#include "ui/analysis/FileQualityWindow.h"

namespace Corvelane::App {

// Installs an opener that builds the file-quality window and its presenter for the first track,
// then reuses both for later ones.
void composeFileQualityWindow(Controller::AppController& controller, std::function<QWidget*()> window)
{
    // The first call wins; a later one leaves the opener and its window in place.
    if (controller.showFileQuality) return;
    struct Opened {
        std::shared_ptr<Controller::FileQualityView> view;
        std::shared_ptr<Controller::FileQualityPresenter> presenter;
    };
    // Shared because a std::function may be copied: every copy of the opener then sees the same
    // window and presenter.
    auto opened = std::make_shared<Opened>();
    controller.showFileQuality = [opened, window = std::move(window)](const Data::Track& track) {
        if (!opened->presenter) {
            opened->view = Ui::makeFileQualityWindow(window ? window() : nullptr);
            opened->presenter = Controller::FileQualityPresenter::create();
            opened->presenter->setView(opened->view);
        }
        opened->presenter->analyse(track);
    };
}

}  // namespace Corvelane::App
