// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/ReplayGainRecompute.h"

#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"

#include <algorithm>
#include <cstdlib>

namespace Corvelane::Controller {

// Starts a ReplayGain analysis for a track or an album and turns the analyzer's reports into
// states of one button. The two entry points, recomputeReplayGain and recomputeAlbumReplayGain,
// check their input, point a copy of the track or album at the given library and move the services
// into one shared object that the callbacks capture beside a weak pointer. The track panel may
// first go through the ask service, whose answer picks one of the two analysis helpers; the album
// panel goes straight to the album helper with its own button function. Reports reach showButton
// through a button state function.
ReplayGainButtonState replayGainButtonState(bool idle, float progress)
{
    ReplayGainButtonState state;
    state.enabled = idle;
    // Follows idle too: a busy button is disabled with this flag off, an idle one has both on.
    state.dimsWhenDisabled = idle;
    if (idle) {
        state.title = Util::localizedString("MetadataRecomputeRG");
    } else if (progress > 0.0f) {
        // The clamp comes before the scaling: 5 reports against 4 counted tracks give 1.25, which
        // reads 100, while 2 of 3 give 0.667 and read 66.
        const double share = std::min(1.0, static_cast<double>(progress));
        const int percent = static_cast<int>(share * 100.0);
        state.title = Util::fillPlaceholders(Util::localizedString("TrackReplayGainRecomputeProgress"),
                                             {std::to_string(percent)});
    } else {
        state.title = Util::localizedString("TrackReplayGainRecomputing");
    }
    return state;
}

ReplayGainButtonState albumReplayGainButtonState(bool idle, float progress)
{
    if (idle) return replayGainButtonState(true, progress);
    // A negative progress is raised to 0 here, so the shared function gives the title without a
    // number, which the next step replaces.
    ReplayGainButtonState state = replayGainButtonState(false, std::max(progress, 0.0f));
    if (progress <= 0.0f)
        state.title = Util::fillPlaceholders(Util::localizedString("TrackReplayGainRecomputeProgress"), {"0"});
    return state;
}

int replayGainAlbumTrackCount(Data::Album album, Data::LibraryDatabase& database)
{
    if (album.type == Data::AlbumType::library && album.albumId) {
        // Set on the by-value copy, so the caller's album keeps its own database pointer.
        album.database = &database;
        return album.tracksCountAndDuration().first;
    }
    // A library album without an id falls past this to 0, which the track panel treats as no album
    // to offer.
    if (album.type == Data::AlbumType::streaming) return album.totalTracks;
    return 0;
}

ReplayGainServices defaultReplayGainServices()
{
    // Only the two analyzer entries are filled. showButton must be set before a recompute starts,
    // and ask before one that may propose an album, since calling an empty std::function throws.
    ReplayGainServices services;
    services.analyzeTrack = [](Data::Track track, Data::LibraryDatabase* database, Audio::TrackAnalysisCallback done) {
        Audio::DynamicsAnalyzer::analyzeTracks(std::move(track), database, std::move(done));
    };
    services.analyzeAlbum = [](const Data::Album& album, Data::LibraryDatabase* database, Audio::ReplayGainCallback progress) {
        // The analyzer hands its final report the buffer back; this one owns none.
        Audio::DynamicsAnalyzer::computeReplayGain(
            album, database, nullptr, 0,
            [progress = std::move(progress)](bool done, std::size_t count, float* buffer, std::size_t bytes) {
                if (done && buffer) std::free(buffer);
                // The receiver gets a null buffer on every report, so it can never reach the
                // memory freed just above.
                progress(done, count, nullptr, bytes);
            },
            nullptr, nullptr);
    };
    return services;
}

ReplayGainServices panelReplayGainServices(
    const std::weak_ptr<TrackMetadataPresenter>& presenter,
    std::function<void(const std::string&, const std::string&, const std::vector<std::string>&, std::function<void(int)>)>
        ask)
{
    ReplayGainServices services = defaultReplayGainServices();
    services.ask = std::move(ask);
    // The services object lives on inside the analyzer's callbacks; a weak capture keeps it from
    // holding the presenter alive.
    services.showButton = [presenter](const ReplayGainButtonState& state) {
        if (const auto shown = presenter.lock()) shown->showReplayGainButton(state);
    };
    return services;
}

namespace {

using SharedDatabase = std::shared_ptr<Data::LibraryDatabase>;

// The track alone. The completion holds the library: the analyzer keeps only its address.
void replayGainAnalyseTrack(std::weak_ptr<TrackMetadataPresenter> weak, const Data::Track& track,
                            const SharedDatabase& database, const std::shared_ptr<ReplayGainServices>& services)
{
    // Shown before the analyzer starts, so that the completion's idle state is the later of the
    // two, however soon it comes.
    services->showButton(replayGainButtonState(false, 0.0f));
    services->analyzeTrack(track, database.get(), [weak, services, database](bool) {
        // The completion's flag is ignored: the button goes back to idle whether or not the
        // analysis succeeded.
        if (weak.lock()) services->showButton(replayGainButtonState(true, 0.0f));
    });
}

// The whole album. The progress callback holds the library until the analyzer's last report.
void replayGainAnalyseAlbum(std::weak_ptr<void> weak, const Data::Album& album, const SharedDatabase& database,
                            const std::shared_ptr<ReplayGainServices>& services,
                            ReplayGainButtonState (*buttonState)(bool, float) = replayGainButtonState)
{
    // Counted again at the answer: tracks may have gone meanwhile, and a share of no tracks
    // must not divide by zero.
    const int tracks = std::max(1, replayGainAlbumTrackCount(album, *database));
    // No busy state is set here; the button first changes with the analyzer's first report.
    services->analyzeAlbum(album, database.get(),
                           [weak, services, tracks, database, buttonState](bool done, std::size_t processed, float*,
                                                                           std::size_t) {
                               if (!weak.lock()) return;
                               // With 3 of 12 tracks processed the share is 0.25. On the last
                               // report done makes the button idle and the share no longer
                               // matters.
                               const float share = static_cast<float>(processed) / static_cast<float>(tracks);
                               services->showButton(buttonState(done, share));
                           });
}

}  // namespace

void recomputeAlbumReplayGain(const std::weak_ptr<void>& owner, const Data::Album& album, const SharedDatabase& database,
                              ReplayGainServices services)
{
    if (!database || !album.albumId || owner.expired()) return;
    Data::Album bound = album;
    bound.database = database.get();
    replayGainAnalyseAlbum(owner, bound, database, std::make_shared<ReplayGainServices>(std::move(services)),
                           albumReplayGainButtonState);
}

void recomputeReplayGain(const std::shared_ptr<TrackMetadataPresenter>& presenter, const SharedDatabase& database,
                         ReplayGainServices given)
{
    // The empty test must come before front() is taken from the selection.
    if (!presenter || !database || presenter->selection().empty()) return;
    Data::Track track = presenter->selection().front();
    if (!track.track_id) return;
    track.database = database.get();
    const std::optional<Data::Album> album = track.album();
    auto services = std::make_shared<ReplayGainServices>(std::move(given));
    std::weak_ptr<TrackMetadataPresenter> weak = presenter;
    // A track without an album counts as 0 and takes the same path as an album of one.
    const int count = album ? replayGainAlbumTrackCount(*album, *database) : 0;
    if (count <= 1) {
        replayGainAnalyseTrack(weak, track, database, services);
        return;
    }
    // The order is a contract with the answer below: index 0 must stay the album button.
    const std::vector<std::string> buttons = {Util::localizedString("TrackReplayGainAlbumButton"),
                                              Util::localizedString("TrackReplayGainTrackOnlyButton")};
    // The question may stay open while the library closes: it holds the library weakly.
    std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
    services->ask(Util::localizedString("TrackReplayGainProposeAlbumTitle"),
                  Util::localizedString("TrackReplayGainProposeAlbumText"), buttons,
                  [weak, track, album, weakDatabase, services](int index) {
                      const auto library = weakDatabase.lock();
                      if (!weak.lock() || !library) return;
                      if (index != 0) return replayGainAnalyseTrack(weak, track, library, services);
                      // The question is asked only for a count above 1, which needs an album, so
                      // the optional holds a value here.
                      replayGainAnalyseAlbum(weak, *album, library, services);
                  });
}

}  // namespace Corvelane::Controller
