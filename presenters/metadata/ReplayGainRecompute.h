// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panels' ReplayGain recompute: the button's idle and busy states, the track
// panel's offer to compute the whole album when the track belongs to one of several tracks,
// the album panel's album, and the analyzer callbacks that drive the button while the
// computation runs.

#include "controller/analysis/DynamicsAnalyzer.h"
#include "presenters/metadata/TrackMetadataPresenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// Idle: "MetadataRecomputeRG"; busy with progress above 0: "TrackReplayGainRecomputeProgress"
// with the whole percent (truncated, so 0.999 reads 99); busy otherwise:
// "TrackReplayGainRecomputing". A progress above 1 reads 100.
ReplayGainButtonState replayGainButtonState(bool idle, float progress);

// The album panel's button: idle "MetadataRecomputeRG"; busy, the whole percent done in
// "TrackReplayGainRecomputeProgress" from the start ("Computing... 0%").
ReplayGainButtonState albumReplayGainButtonState(bool idle, float progress);

// The album's number of tracks as the choice counts them: a library album with an id by its
// rows, a streaming album by its stored count, any other album 0. Main thread (blocks on the
// database).
int replayGainAlbumTrackCount(Data::Album album, Data::LibraryDatabase& database);

// What the recompute needs of the outside; the analyzer's own entry points by default.
struct ReplayGainServices {
    std::function<void(Data::Track, Data::LibraryDatabase*, Audio::TrackAnalysisCallback)> analyzeTrack;
    std::function<void(const Data::Album&, Data::LibraryDatabase*, Audio::ReplayGainCallback)> analyzeAlbum;
    // A popup with a title, a text and buttons; the answer gets the index pressed.
    std::function<void(const std::string&, const std::string&, const std::vector<std::string>&,
                       std::function<void(int)>)>
        ask;
    // Where the button's state goes.
    std::function<void(const ReplayGainButtonState&)> showButton;
};
ReplayGainServices defaultReplayGainServices();

// The button's action for the presenter's first selected track: a track without a library id
// does nothing; an album of two or more tracks asks first (button 0: the album, any other:
// the track alone); else the track is analysed at once. Every callback holds the presenter
// weakly and does nothing once it is gone. The question holds the library weakly (closed
// before the answer: nothing is done); a running analysis holds it by owner, so it stays
// open under the analyzer until its last report. Main thread.
void recomputeReplayGain(const std::shared_ptr<TrackMetadataPresenter>& presenter,
                         const std::shared_ptr<Data::LibraryDatabase>& database, ReplayGainServices services);

// The album panel's button for `album`: its tracks and the album analysed again, the button
// busy with the share of tracks done until the last report. `owner` gone, reports do nothing;
// the analysis holds the library by owner until its last report. Main thread.
void recomputeAlbumReplayGain(const std::weak_ptr<void>& owner, const Data::Album& album,
                              const std::shared_ptr<Data::LibraryDatabase>& database, ReplayGainServices services);

// The analyzer's entry points, the question asked through `ask` and the button shown in the
// presenter's view: the recompute as the panel's button starts it. Main thread.
ReplayGainServices panelReplayGainServices(
    const std::weak_ptr<TrackMetadataPresenter>& presenter,
    std::function<void(const std::string&, const std::string&, const std::vector<std::string>&, std::function<void(int)>)>
        ask);

}  // namespace Corvelane::Controller
