// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/analysis/FileQualityPresenter.h"

#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/analysis/FileQualityView.h"

namespace Corvelane::Controller {

// Takes a chosen track from file lookup to a shown quality result. analyse claims the single run,
// resolves the file on a worker and returns to the main thread, where m_start hands it to the
// analyzer, whose callbacks feed the view. Each of these steps holds the presenter weakly, so it
// may be destroyed at any point. m_running stays set from analyse until a missing file, a refused
// start or the final display clears it.
bool hasAnalysableFile(const Data::Track& track)
{
    if (track.type != Data::TrackType::libraryTrack && track.type != Data::TrackType::fileTrack) return false;
    const bool local = track.objectSource == Data::ObjectSource::library || track.objectSource == Data::ObjectSource::fileTemp;
    return local && track.locationBookmark && !track.locationBookmark->empty();
}

std::shared_ptr<FileQualityPresenter> FileQualityPresenter::create(Audio::HdAnalyzer::Runner runner)
{
    auto presenter = std::shared_ptr<FileQualityPresenter>(new FileQualityPresenter());
    // The analyzer belongs to the presenter and keeps these callbacks; a strong pointer in them
    // would be a cycle that frees neither.
    const std::weak_ptr<FileQualityPresenter> weak = presenter;
    presenter->m_analyzer = Audio::HdAnalyzer::create(
        [weak](bool computing, double fraction) {
            const auto self = weak.lock();
            // Calls with computing false are dropped here, since the end of a run is reported
            // through onDisplay.
            if (self && computing && self->m_view) self->m_view->showProgress(fraction);
        },
        std::move(runner));
    presenter->m_analyzer->onDisplay = [weak](bool ok, const Audio::HdAnalyzerDisplay& display) {
        const auto self = weak.lock();
        if (!self) return;
        // Cleared before the view is told, so that running() is already false inside showResult
        // and a new run can start from there.
        self->m_running = false;
        if (self->m_view) self->m_view->showResult(ok, display);
    };
    return presenter;
}

FileQualityPresenter::~FileQualityPresenter()
{
    if (m_analyzer) m_analyzer->stopAndClear();
}

bool FileQualityPresenter::analyse(const Data::Track& track)
{
    if (m_running || !hasAnalysableFile(track)) return false;
    // Set before the lookup, not at the analysis, so a second call is refused while the file is
    // still being resolved.
    m_running = true;
    const std::weak_ptr<FileQualityPresenter> weak = weak_from_this();
    // Resolving may renew a stale bookmark in the library: off the main thread.
    Dispatch::runAsync([weak, track = track]() mutable {
        const auto location = track.fileLocation();
        Dispatch::runOnMain([weak, location, title = track.title] {
            const auto self = weak.lock();
            if (!self) return;
            if (!location || location->empty()) {
                self->m_running = false;
                if (self->m_view) self->m_view->showMissingFile(title);
                return;
            }
            self->m_start(*location, title);
        });
    });
    return true;
}

void FileQualityPresenter::m_start(const std::string& location, const std::string& title)
{
    // The flag is a local captured by reference and read right after the call, so the callback has
    // to answer before startAnalysis returns.
    bool started = false;
    // No MQA decoder exists on this platform: the file is analysed as plain PCM.
    m_analyzer->startAnalysis(location, false, [&started](bool ok) { started = ok; });
    if (!started) {
        m_running = false;
        return;
    }
    if (m_view) m_view->showStarted(title);
}

}  // namespace Corvelane::Controller
