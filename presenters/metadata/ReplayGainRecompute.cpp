#include "presenters/metadata/ReplayGainRecompute.h"

#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"

#include <algorithm>
#include <cstdlib>

namespace Corvelane::Controller {

ReplayGainButtonState replayGainButtonState(bool idle, float progress)
{
    ReplayGainButtonState state;
    state.enabled = idle;
    state.dimsWhenDisabled = idle;
    if (idle) {
        state.title = Util::localizedString("MetadataRecomputeRG");
    } else if (progress > 0.0f) {
        const double share = std::min(1.0, static_cast<double>(progress));
        const int percent = static_cast<int>(share * 100.0);
        state.title = Util::fillPlaceholders(Util::localizedString("TrackReplayGainRecomputeProgress"),
                                             {std::to_string(percent)});
    } else {
        state.title = Util::localizedString("TrackReplayGainRecomputing");
    }
    return state;
}

int replayGainAlbumTrackCount(Data::Album album, Data::LibraryDatabase& database)
{
    if (album.type == Data::AlbumType::library && album.albumId) {
        album.database = &database;
        return album.tracksCountAndDuration().first;
    }
    if (album.type == Data::AlbumType::streaming) return album.totalTracks;
    return 0;
}

ReplayGainServices defaultReplayGainServices()
{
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
                progress(done, count, nullptr, bytes);
            },
            nullptr, nullptr);
    };
    return services;
}

namespace {

void replayGainAnalyseTrack(std::weak_ptr<TrackMetadataPresenter> weak, const Data::Track& track,
                            Data::LibraryDatabase& database, const std::shared_ptr<ReplayGainServices>& services)
{
    services->showButton(replayGainButtonState(false, 0.0f));
    services->analyzeTrack(track, &database, [weak, services](bool) {
        if (weak.lock()) services->showButton(replayGainButtonState(true, 0.0f));
    });
}

}  // namespace

void recomputeReplayGain(const std::shared_ptr<TrackMetadataPresenter>& presenter, Data::LibraryDatabase& database,
                         ReplayGainServices given)
{
    if (!presenter || presenter->selection().empty()) return;
    Data::Track track = presenter->selection().front();
    if (!track.track_id) return;
    track.database = &database;
    const std::optional<Data::Album> album = track.album();
    auto services = std::make_shared<ReplayGainServices>(std::move(given));
    std::weak_ptr<TrackMetadataPresenter> weak = presenter;
    const int count = album ? replayGainAlbumTrackCount(*album, database) : 0;
    if (count <= 1) {
        replayGainAnalyseTrack(weak, track, database, services);
        return;
    }
    const std::vector<std::string> buttons = {Util::localizedString("TrackReplayGainAlbumButton"),
                                              Util::localizedString("TrackReplayGainTrackOnlyButton")};
    services->ask(Util::localizedString("TrackReplayGainProposeAlbumTitle"),
                  Util::localizedString("TrackReplayGainProposeAlbumText"), buttons,
                  [weak, track, album, &database, services](int index) {
                      if (!weak.lock()) return;
                      if (index != 0) {
                          replayGainAnalyseTrack(weak, track, database, services);
                          return;
                      }
                      // Counted again at the answer: tracks may have gone meanwhile, and a
                      // share of no tracks must not divide by zero.
                      const int tracks = std::max(1, replayGainAlbumTrackCount(*album, database));
                      services->analyzeAlbum(*album, &database,
                                             [weak, services, tracks](bool done, std::size_t processed, float*, std::size_t) {
                                                 if (!weak.lock()) return;
                                                 const float share = static_cast<float>(processed) / static_cast<float>(tracks);
                                                 services->showButton(replayGainButtonState(done, share));
                                             });
                  });
}

}  // namespace Corvelane::Controller
