// SPDX-License-Identifier: GPL-3.0-or-later
// Turning queued tracks into sources for the output: the location, the tags the loader
// shows and the gain factor, with results of a shut-down audio system thrown away.

#include "controller/queue/LocalPlayQueue.h"

#include "controller/queue/GainFactor.h"
#include "controller/queue/StreamLocationResolver.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackSourceInfo;
using Data::TrackType;

namespace {

using Answer = StreamLocationResolver::LocationAnswer;

// Both arguments are bound to named locals because the callback takes them by reference; the
// receiver gets an empty description with ok set to false.
void fail(const TrackSourceCallback& done)
{
    TrackSourceInfo none;
    bool ok = false;
    done(none, ok);
}

// Stored station and episode addresses are played as they stand, so only web streams pass.
bool isWebAddress(const std::string& text)
{
    return strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "https://", 8) == 0;
}

// The address a local file of the library had, for telling the user which one is gone: where
// its bookmark points, else its stored path.
std::string formerLocation(const Track& track)
{
    std::string path;
    bool stale = false;
    if (!track.locationBookmark || !Util::resolveVolumePath(*track.locationBookmark, path, stale, false))
        path = "/" + track.locationRelPath.string();
    return Util::pathToFileUrl(path, true);
}

// Any thread: the queue's hook hears of it on the main thread.
void reportMissingFile(const std::weak_ptr<PlayQueue>& weak, const Track& track)
{
    // A track without a bookmark is never reported as missing.
    if (!track.locationBookmark) return;
    // The location is worked out here, on the calling thread, and only the finished text travels
    // to the main thread. The weak pointer lets the queue go away in between, in which case nobody
    // is told.
    Dispatch::runOnMain([weak, location = formerLocation(track)] {
        if (auto queue = weak.lock()) static_cast<LocalPlayQueue&>(*queue).fileMissingCallback(location);
    });
}

// Fills in what the track itself knows. The location, the gain and the album's loudness values are
// added by m_fetch once an answer has arrived.
void describe(TrackSourceInfo& info, Track& track)
{
    info.track = track;
    info.sampleRate = track.sampleRate;
    // The larger of the stored length and rate times duration wins: 44100 Hz for 2.5 s gives
    // 110250 frames, which replaces a stored length of 0.
    info.lengthFrames = std::max<std::int64_t>(
        track.lengthFrames, static_cast<std::int64_t>(std::floor(double(track.sampleRate) * track.totalTime)));
    info.totalTime = track.totalTime;
    if (track.type == TrackType::libraryTrack || track.type == TrackType::fileTrack) {
        // Negative frames are raised to 0 before the cast, since -1 as an unsigned number would
        // become a huge position.
        info.startFrame = static_cast<std::uint64_t>(std::max<std::int64_t>(track.startFrame, 0));
        info.lastFrame = static_cast<std::uint64_t>(std::max<std::int64_t>(track.lastFrame, 0));
    }
    info.title = track.title;
    if (auto album = track.album()) info.album = Data::AlbumTitle{album->title, album->sortTitle};
    if (auto artists = track.artists())
        for (const auto& artist : *artists) info.artists.push_back(Data::NamePair{artist.name, artist.sortName});
    if (auto composer = track.composer()) info.composer = Data::NamePair{composer->name, composer->sortName};
    info.mqa = track.mqa;
}

}  // namespace

// With an empty dropped handler, a request overtaken by a new load generation ends silently: done
// is then not called at all.
void LocalPlayQueue::fetchTrackSource(std::size_t trackIndex, TrackSourceCallback done)
{
    m_fetch(trackIndex, std::move(done), [] {});
}

// A request ends in done, with or without success, or in dropped when the queue is gone or its
// load generation has moved on. Refusals found early call done before this method returns.
void LocalPlayQueue::m_fetch(std::size_t trackIndex, TrackSourceCallback done, std::function<void()> dropped)
{
    if (trackIndex >= count()) return fail(done);
    Track track = trackAt(trackIndex);
    TrackSourceInfo info;
    describe(info, track);
    const auto type = static_cast<int>(track.type);
    // This check is what lets the streamingTrack case below dereference track.service without
    // testing it again.
    if (track.type == TrackType::libraryReference || type > 5
        || (track.type == TrackType::streamingTrack && (!track.isPlayable || !track.service)))
        return fail(done);

    // Stays true when the quality level is unknown; only a TIDAL track with a known level below 5
    // has its mqa value reset to 0 in the answer.
    bool mqaAllowed = true;
    if (track.type == TrackType::streamingTrack && track.service == Streaming::Service::TIDAL && m_registry)
        if (auto level = m_registry->tidalQualityLevel()) mqaAllowed = *level >= 5;

    // Read before any request goes out, so that a change at any moment while the answer is pending
    // is noticed.
    const std::uint64_t generation = m_loadGeneration.load();
    std::weak_ptr<PlayQueue> weak = shared_from_this();
    Answer result = [weak, info, mqaAllowed, track, generation, done, dropped](bool ok, bool flag, std::string location,
                                                                              std::string mimeType) mutable {
        auto owner = weak.lock();
        // Tested before ok, so that a late failure is dropped as well; otherwise
        // fetchCurrentTrackSource would take it as a reason to start a search.
        if (!owner || static_cast<LocalPlayQueue&>(*owner).loadGeneration() != generation) {
            // The audio system went down meanwhile: nobody waits for this source any more,
            // but a search that waits for the answer must still be let go.
            dropped();
            return;
        }
        if (!ok) return fail(done);
        info.location = std::move(location);
        if (!mimeType.empty()) info.mimeType = std::move(mimeType);
        info.extraInfo.reset();
        info.sample = flag;
        info.replayGain = track.replayGain;
        info.replayGainPeak = track.replayGainPeak;
        info.loudnessDR = track.loudnessDR;
        info.drRating = track.drRating;
        if (!mqaAllowed) info.mqa = 0;
        GainInputs gain;
        gain.mode = static_cast<int>(Util::UserDefaults::getInteger("CVLReplayGainNormalization"));
        gain.forceUpsamplingType = static_cast<int>(Util::UserDefaults::getInteger("ForceUpsamplingType"));
        // The gain inputs take the track's own values before the album's fill the gaps in info
        // below, so replayGainFactor can still tell a missing track gain from a present one.
        gain.trackGain = track.replayGain;
        gain.trackPeak = track.replayGainPeak;
        if (auto album = track.album()) {
            info.albumReplayGain = album->replayGain;
            info.albumReplayGainPeak = album->replayGainPeak;
            info.albumLoudnessDR = album->loudnessDynamicRange;
            info.albumDrRating = album->dynamicRangeDR;
            gain.albumGain = album->replayGain;
            gain.albumPeak = album->replayGainPeak;
            if (!info.replayGain) info.replayGain = album->replayGain;
            if (!info.replayGainPeak) info.replayGainPeak = album->replayGainPeak;
        }
        auto factor = replayGainFactor(gain);
        // Without a factor the gain is 1.0, which leaves the level unchanged, and gainEnabled
        // tells the two cases apart.
        info.gainEnabled = factor.has_value();
        info.gain = factor.value_or(1.0);
        bool success = true;
        done(info, success);
    };

    // An answer to a request made on the main thread comes back there.
    const bool fromMain = Dispatch::isMainThread();
    // The thread is judged when the request is made, not when the answer comes. A request from
    // another thread gets its result on whichever thread delivers the answer.
    Answer deliver = [result, fromMain](bool ok, bool flag, std::string location, std::string mimeType) {
        if (!fromMain) return result(ok, flag, std::move(location), std::move(mimeType));
        Dispatch::runOnMain([result, ok, flag, location = std::move(location), mimeType = std::move(mimeType)]() mutable {
            result(ok, flag, std::move(location), std::move(mimeType));
        });
    };

    auto stream = [&](Streaming::Service service) {
        // A false return counts as a request that was not taken, so the failure is answered here;
        // a search blocked on its semaphore would otherwise never wake.
        if (!m_registry || !m_registry->getTrackStreamUrl(service, track, deliver)) result(false, false, {}, {});
    };
    auto station = [&](bool episode) {
        std::string stored = track.locationRelPath.string();
        // A stored address settles the matter: one that is not a web address fails at once,
        // without asking the registry.
        if (!stored.empty()) return result(isWebAddress(stored), false, isWebAddress(stored) ? stored : std::string(), {});
        bool asked = m_registry
            && (episode ? m_registry->resolveEpisodeStream(track, deliver) : m_registry->resolveRadioStream(track, deliver));
        if (!asked) result(false, false, {}, {});
    };

    switch (track.type) {
    case TrackType::libraryTrack:
        switch (track.objectSource) {
        case Data::ObjectSource::library:
        case Data::ObjectSource::fileTemp:
            if (!track.locationBookmark || track.locationBookmark->empty()) return result(false, false, {}, {});
            // Resolving may refresh a stale bookmark in the library: off the calling thread.
            Dispatch::runAsync([track, deliver, weak]() mutable {
                auto location = track.fileLocation();
                if (!location) reportMissingFile(weak, track);
                deliver(location.has_value(), false, location.value_or(std::string()), {});
            });
            return;
        case Data::ObjectSource::streamingTemp:
            // The check at the top covers only the streamingTrack type, so a library track with a
            // streaming source needs its own before the service is dereferenced.
            if (!track.service || !track.isPlayable) return result(false, false, {}, {});
            return stream(*track.service);
        case Data::ObjectSource::radio:
            return station(false);
        case Data::ObjectSource::podcast:
            return station(true);
        }
        // A source value that matches none of the cases still has to be answered.
        return result(false, false, {}, {});
    case TrackType::fileTrack: {
        // Resolved on the calling thread, so the callback can run before m_fetch returns.
        auto location = track.fileLocation();
        if (!location) reportMissingFile(weak, track);
        return result(location.has_value(), false, location.value_or(std::string()), {});
    }
    case TrackType::streamingTrack:
        return stream(*track.service);
    case TrackType::radioTrack:
        return station(false);
    case TrackType::podcastTrack:
        return station(true);
    default:
        return result(false, false, {}, {});
    }
}

// Tries the track at loadIndex and, if it gives no source, hands the same callback to
// fetchNextTrackSource. An index outside the queue fails without a search.
void LocalPlayQueue::fetchCurrentTrackSource(TrackSourceCallback done)
{
    Lock lock(*this);
    const std::size_t index = loadIndex;
    if (index >= m_tracks->size()) return fail(done);
    m_loadingTrackCopy = trackAt(index);
    std::weak_ptr<PlayQueue> weak = shared_from_this();
    fetchTrackSource(index, [weak, done](TrackSourceInfo& info, bool& ok) {
        if (ok) return done(info, ok);
        if (auto queue = weak.lock()) queue->fetchNextTrackSource(done);
    });
}

// A search counts from the moment it is requested, before its block starts running, until that
// block ends.
std::size_t LocalPlayQueue::activeSearchCount() const
{
    return m_searches.load();
}

void LocalPlayQueue::fetchNextTrackSource(TrackSourceCallback done)
{
    std::weak_ptr<PlayQueue> weak = shared_from_this();
    m_searches.fetch_add(1);
    // The search blocks while it waits for each answer, so it runs away from the caller. Being off
    // the main thread also means that m_fetch does not route its answers through there.
    Dispatch::runAsync([weak, done] {
        auto owner = weak.lock();
        if (!owner) return;
        auto& queue = static_cast<LocalPlayQueue&>(*owner);
        // Lowers the count on every way out. It is declared after owner and so destroyed before
        // it, while the queue is still held.
        struct Finished {
            LocalPlayQueue& queue;
            ~Finished() { queue.m_searches.fetch_sub(1); }
        } finished{queue};

        auto answerNothing = [&](bool endOfQueue) {
            if (endOfQueue) queue.endOfQueueCallback();
            queue.m_post([done](LocalPlayQueue& q) {
                q.queueChangedCallback(false, true);
                fail(done);
            });
        };
        const std::size_t n = queue.count();
        const std::size_t start = queue.loadPosition;
        const int repeat = queue.repeatMode;
        std::size_t p = start;
        // Mode 2 begins with the current position itself, the others with the one after it. With 3
        // tracks and start 2, mode 1 wraps to 0 and mode 0 reports the end of the queue.
        if (repeat != 2) {
            p = start + 1;
            if (p >= n) {
                if (repeat == 1 && n > 0) p = 0;
                else return answerNothing(true);
            }
        }
        // Each position is tried at most once, also when the start lies outside the queue.
        for (std::size_t tries = 0; tries < n; ++tries) {
            const std::size_t index = queue.trackIndexAtPosition(p);
            // Index and position move before the outcome is known, so a later search continues
            // from the last track tried, even if it failed.
            queue.loadIndex = index;
            queue.loadPosition = p;
            {
                Lock lock(queue);
                queue.m_loadingTrackCopy = queue.trackAt(index);
            }
            enum Outcome { failed, succeeded, abandoned };
            struct Wait {
                xplatform::Semaphore semaphore;
                std::atomic<int> outcome{failed};
            };
            // Shared with both callbacks, because one may still be inside signal() when the search
            // wakes and leaves this scope.
            auto wait = std::make_shared<Wait>();
            queue.m_fetch(
                index,
                [wait, weak, done](TrackSourceInfo& info, bool& ok) {
                    if (ok) {
                        // The outcome is set before the signal, so the woken search reads the
                        // final value. A failure leaves it at failed and does not reach done; the
                        // loop moves on instead.
                        wait->outcome = succeeded;
                        Dispatch::runOnMain([info, done]() mutable {
                            bool success = true;
                            done(info, success);
                        });
                    }
                    wait->semaphore.signal();
                },
                [wait] {
                    wait->outcome = abandoned;
                    wait->semaphore.signal();
                });
            wait->semaphore.wait(-1);
            // After a shutdown the search ends without calling done, just as a plain fetch does.
            if (wait->outcome != failed) return;  // found, or the audio system went down
            std::size_t following = p + 1;
            if (following >= n) {
                if (repeat == 1 && n > 0) following = 0;
                else return answerNothing(true);
            }
            // Back at the start, the round is complete. With 3 tracks, start 1 and mode 1,
            // positions 2 and 0 are tried and 1 is not; a single track is tried once more itself.
            if (following == start) break;
            p = following;
        }
        // Reached after a full round without a source, or with an empty queue in mode 2; the
        // end-of-queue callback is not called here.
        answerNothing(false);
    });
}

}  // namespace Corvelane::Controller
