// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a track was skipped or ended before its end, or why playback stopped: the line the info
// line shows (the file's name and the reason) and the one the log keeps (its whole location).

#include "audio/stream/StreamFailure.h"

#include <string>

namespace Corvelane::Controller {

enum class PlaybackProblem {
    // Skipped: nothing is at the file's place any more.
    missingFile,
    // Skipped: the file opens, but no decoder takes it (damaged, or of a kind not played).
    refusedFile,
    // Ended early: reading failed part-way (a damaged or truncated file, a stream cut off).
    cutShort,
    // Playback stopped: the device in use went away.
    deviceLost,
    // Playback stopped: another sender or application took the network player in use.
    deviceTaken,
    // Playback stopped: a call into the device in use did not come back, and it was given up.
    deviceNotAnswering,
    // Skipped: the streaming service or the radio directory gave no stream address.
    noStream,
    // Skipped: the address given is not an http or https address with a host.
    refusedStream,
    // Playback stopped: the service of the playing track was signed out.
    signedOut,
    // Skipped: the service does not offer the track where the account is.
    notAvailable,
    // Skipped: the service took the session as ended; signing in again mends it.
    sessionExpired,
    // Skipped: the stream's host did not answer, refused it or broke off before any sound.
    streamFailed,
    // Ended early: the stream's host stopped sending part-way, past the reader's idle limit.
    streamCutShort,
    // Ended early: asked to go on part-way, the stream's host could not give the rest for a
    // reason its reader knows (a certificate's fault, a reset); the detail says which.
    streamCutShortBecause,
    // Waiting: the stream's host stopped sending for now; playback goes on when it sends again.
    streamStalled,
    // Going on: the host closed a station's live stream, and it was joined again.
    streamReconnected,
    // Going on in runs: the station stalled again after a stall; it sends slower than it plays.
    stationSlow,
    // The same for a track's stream: its host sends it slower than it plays.
    streamSlow,
    // Still loading: the stream's host has taken seconds and not yet sent the first sound.
    slowToLoad,
    // Still loading: the stream's host has taken seconds and not answered at all yet (a host
    // name whose first address is dead, a server holding the request).
    hostNotAnswering,
    // Skipped: the stream's host could not give it for a reason its reader knows (a status,
    // a web page, a redirect loop, a certificate's fault, nothing sent); the detail says which.
    streamRefused,
    // Playing: the service gave only a preview of the track (where the account is, or for
    // its subscription), which the catalogue marks as a sample.
    previewOnly,
    // Skipped: the look-up of the track failed otherwise (no answer, a server error, an
    // answer that could not be read); the detail says which, in the service's name.
    lookupFailed,
};

// The detail of `streamRefused`: the reason in words. Any thread.
std::string streamFailureText(const File::StreamFailure& failure);

// Why the output refused to load the track at `location`: a missing or a refused file (any
// address that is no file counts as refused). Any thread.
PlaybackProblem whyRefused(const std::string& location);

// The info-line text for a track at `location`, for the device named `location` when the
// device was lost, and for the track or service named `location` for the stream problems;
// `detail` is the reason of a failed look-up. Any thread.
std::string playbackProblemText(PlaybackProblem problem, const std::string& location, const std::string& detail = {});
// The log line: the location as the log may show it, and the reason. Any thread.
std::string playbackProblemLogLine(PlaybackProblem problem, const std::string& location,
                                   const std::string& detail = {});

}  // namespace Corvelane::Controller
