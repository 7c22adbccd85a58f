// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loudness and dynamics of local files: one analyzer measures one file (integrated loudness,
// loudness range, sample peak and the DR value), and two tasks turn the measurements of an
// album or of one track into ReplayGain and dynamics values stored in the files' tags and in
// the library. The tasks run on the low-priority pool and report through callbacks posted to
// the main queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Platform {
class LoudnessMeter;
}

namespace Corvelane::Data {
class Album;
class LibraryDatabase;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Audio {

// The level every gain brings a file to, in LUFS.
inline constexpr double ReplayGainReferenceLufs = -18.0;

// The measured values of one track of an album task, in track order.
struct TrackLoudnessResult {
    std::optional<std::int64_t> trackId;
    std::string path;
    // Absent when no block of the file passed the loudness gates (a silent file): such a file
    // has no finite gain and takes no part in the album gain.
    std::optional<double> gain;
    double peak = 0;
    double loudnessRange = 0;
    std::optional<std::int32_t> dynamicRange;
};

// The values of an album: gain absent when no track has one; DR absent when the tracks were
// measured with different channel counts.
struct AlbumLoudnessValues {
    std::optional<double> gain;
    double peak = 0;
    double loudnessRange = 0;
    std::optional<std::int32_t> dynamicRange;
};

// (finished, count, sampleBuffer, sampleBufferBytes): see computeReplayGain.
using ReplayGainCallback = std::function<void(bool, std::size_t, float*, std::size_t)>;
using TrackAnalysisCallback = std::function<void(bool)>;

// The DR rule over per-channel lists of block peaks and block powers (equal lengths per
// channel): per channel, with n >= 5 blocks the mean of the n/5 largest powers against the
// second-largest peak, else the largest power against the largest peak; the mean over the
// channels plus 0.5, truncated. 0 when a channel is missing, has no block or no peak above 0.
std::int32_t dynamicRangeRule(std::uint32_t channelCount, const std::vector<std::vector<float>>& peaks,
                              const std::vector<std::vector<double>>& powers);

class DynamicsAnalyzer {
public:
    // Builds the meter and makes sure the caller's page-aligned buffer (`sampleBuffer`,
    // `sampleBufferBytes`, both updated; freed with free() by the caller) holds one block.
    // Throws std::runtime_error for a rate of 0, a channel count of 0, more than 8 channels,
    // a rate above 768 kHz or a rate the meter refuses.
    DynamicsAnalyzer(std::uint32_t channelCount, std::uint32_t sampleRate, float*& sampleBuffer,
                     std::size_t& sampleBufferBytes);
    // Takes over the meter and the block lists; the new analyzer holds results only.
    DynamicsAnalyzer(DynamicsAnalyzer&& other) noexcept;
    DynamicsAnalyzer& operator=(DynamicsAnalyzer&&) = delete;
    DynamicsAnalyzer(const DynamicsAnalyzer&) = delete;
    DynamicsAnalyzer& operator=(const DynamicsAnalyzer&) = delete;
    ~DynamicsAnalyzer();

    // Decodes and measures the whole file, block by block; true when it was read to its end
    // (the frames of the read that reaches the end are measured too). Stops after the block
    // in work when `stop` can be taken, setting *stopped. A mono file measured by a
    // two-channel analyzer is measured as dual mono. Once per analyzer; the calling thread.
    bool analyzeFile(const std::string& path, const std::shared_ptr<xplatform::Semaphore>& stop, bool* stopped);
    // The file's DR value by dynamicRangeRule; 0 when it cannot be computed.
    std::int32_t dynamicRange() const;

    // Integrated loudness in LUFS (minus infinity for silence) and loudness range in LU of
    // this file alone.
    double integratedLoudness() const;
    double loudnessRangeLu() const;
    // The largest block peak of any channel; 0 without blocks.
    double samplePeak() const;

    // Block length: 132480 frames at 44.1 kHz, three seconds otherwise.
    static std::uint32_t blockFramesFor(std::uint32_t sampleRate);

    // --- album task and single-track task ---
    // Measures every track of a library album, then writes track and album values into each
    // file's loudness tags and its track row in one step per track, and the album row.
    // Callbacks: (true, 0, caller's buffer) at once for an album without id or tracks;
    // otherwise (false, 0, null) at once, then on the main queue (false, k, null) after each
    // measured file and one final (true, results, buffer) — (true, 0, buffer) when stopped,
    // with nothing written. Exactly one final callback, also when storing fails; the buffer
    // then belongs to the caller again. The caller's thread (may block on the database).
    static void computeReplayGain(const Data::Album& album, Data::LibraryDatabase* database, float* sampleBuffer,
                                  std::size_t sampleBufferBytes, ReplayGainCallback callback,
                                  std::shared_ptr<xplatform::Semaphore> stopSemaphore, bool* stoppedFlag);
    // Measures one library track and stores its track values (its album values in the file
    // stay as they are). The callback is called exactly once: false at once without id or
    // location, else on the main queue with the outcome. The caller's thread.
    static void analyzeTracks(Data::Track track, Data::LibraryDatabase* database, TrackAnalysisCallback callback);

    // Album values from the measured analyzers, in track order.
    static AlbumLoudnessValues albumValues(const std::vector<DynamicsAnalyzer>& analyzers);
    // A measured file's values.
    TrackLoudnessResult trackResult(std::optional<std::int64_t> trackId, const std::string& path) const;

    std::unique_ptr<Platform::LoudnessMeter> loudnessState;
    std::uint32_t sampleRate = 0;
    std::uint32_t channelCount = 0;
    std::uint32_t blockFrames = 0;
    std::vector<std::vector<float>> blockPeaks;
    std::vector<std::vector<double>> blockPowers;
    float* sampleBuffer = nullptr;

private:
    void m_measureBlock(std::size_t frames);
};

// Writes one measured track's values into the file's loudness tags and its track row as one
// step on the database thread: the row is changed only when the tags were written, and the
// tags are put back when the row cannot be committed; a kill between the two is settled at the
// next start as every save of tags is (journalled). `albumValues` absent keeps the album
// values the file holds. False when nothing was stored. Any thread but main (blocks on the
// database thread).
bool storeTrackLoudness(Data::LibraryDatabase& database, const TrackLoudnessResult& result,
                        const std::optional<AlbumLoudnessValues>& albumValues);
// Writes the album row's values; false without such a library album. Any thread.
bool storeAlbumLoudness(Data::LibraryDatabase& database, std::int64_t albumId, const AlbumLoudnessValues& values);

}  // namespace Corvelane::Audio
