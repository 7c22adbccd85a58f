// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The source of an MPEG-DASH presentation: the manifest is fetched and read, the audio
// Representation of the highest bandwidth in its first Period chosen, its segments become
// one byte stream, and an inner decoder reads it. The stream has no known length.

#include <memory>
#include <string>

#include "audio/stream/SegmentedStreamSource.h"
#include "audio/stream/DashSegmentStream.h"

namespace Corvelane::Audio {

// True exactly for "application/dash+xml". Any thread.
bool isDashMimeType(const std::string& mimeType);

// The Representation to play: of the first Period's audio adaptation sets (or audio
// Representations), the first of the highest bandwidth; the MIME type is the set's, else the
// Representation's. False when there is none. Any thread.
bool chooseDashRepresentation(const DashPeriod& period, const DashAdaptationSet*& set, const DashRepresentation*& rep,
                              std::string& mimeType);

class DashStreamLoader final : public SegmentedStreamSource {
public:
    DashStreamLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData);
    ~DashStreamLoader() override;

    std::int32_t typeId() const override { return 10; }
    // Fetches the manifest, starts the segment download and opens the inner decoder. False
    // (logged) on any failure. Owner's thread.
    bool open(const std::string& location) override;
    void interruptRead() override;

    std::shared_ptr<DashSegmentStream> segmentStream() const { return m_segments; }

private:
    bool m_fail();
    bool m_streamBroken() const override;

    std::shared_ptr<const DashManifest> m_manifest;
    std::shared_ptr<DashSegmentStream> m_segments;
};

}  // namespace Corvelane::Audio
