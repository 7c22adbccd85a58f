// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The segments of one DASH Representation, one class per kind of addressing: a segment
// template (numbered or timed), a segment list, or a single segment (SegmentBase or a bare
// BaseURL). Every address is resolved against the chain of BaseURLs from the manifest's own
// location down to the Representation, and kept only when it leads to http or https.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/stream/DashManifest.h"

namespace Corvelane::Audio {

struct DashSegmentRef {
    std::string url;
    std::string range;  // "first-last", or empty for the whole resource
};

enum class SegmentAddressing { singleSegment = 0, segmentList = 1, segmentTemplate = 2, undefined = 3 };

// The kind of addressing that applies to `rep`: its own SegmentList, SegmentTemplate, then a
// SegmentBase or BaseURL of its own, then the adaptation set's, then the period's.
SegmentAddressing segmentAddressingOf(const DashRepresentation& rep, const DashAdaptationSet& set,
                                      const DashPeriod& period);

// The base URL of `rep`: the manifest's location with every BaseURL on the way down resolved
// in turn; empty when one of them leads elsewhere than http or https.
std::string resolveDashBaseUrl(const DashManifest& manifest, const DashPeriod& period, const DashAdaptationSet& set,
                               const DashRepresentation& rep);

// A template with $RepresentationID$, $Number$, $Bandwidth$ and $Time$ (each with an
// optional "%0<width>d") and "$$" filled in; empty when it names anything else or is
// malformed. Any thread.
std::optional<std::string> substituteDashTemplate(const std::string& pattern, const std::string& id,
                                                  std::uint32_t bandwidth, std::optional<std::uint64_t> number,
                                                  std::optional<std::uint64_t> time);

class RepresentationStream {
public:
    // The count standing for "no end" (a live template).
    static constexpr std::uint64_t Unbounded = 4294967294u;

    virtual ~RepresentationStream() = default;
    virtual SegmentAddressing addressing() const = 0;
    virtual std::optional<DashSegmentRef> initializationSegment() const = 0;
    // The n-th media segment from the first one the stream has (numbers count from 0).
    virtual std::optional<DashSegmentRef> mediaSegment(std::uint64_t n) const = 0;
    virtual std::uint64_t size() const { return Unbounded; }
    virtual double averageSegmentDuration() const { return 1.0; }
    // Live presentations: the oldest segment still available, the one being made, and the
    // newest the last manifest fetch can know of, at `now` (seconds since 1970); 0 for
    // static presentations. Never negative.
    virtual std::int64_t firstSegmentNumber(double now) const;
    virtual std::int64_t currentSegmentNumber(double now) const;
    virtual std::int64_t lastSegmentNumber(double now) const;

protected:
    RepresentationStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                         const DashAdaptationSet& set, const DashRepresentation& rep);
    std::optional<DashSegmentRef> m_resolve(const DashUrlElement& element) const;
    std::optional<DashSegmentRef> m_resolve(const std::string& reference, const std::string& range = {}) const;

    std::shared_ptr<const DashManifest> m_manifest;
    const DashPeriod& m_period;
    const DashAdaptationSet& m_set;
    const DashRepresentation& m_rep;
    std::string m_baseUrl;
};

class SegmentTemplateStream final : public RepresentationStream {
public:
    // Throws std::runtime_error when there is no SegmentTemplate at any level, no usable
    // segment duration, or the timeline expands past MaxDashEntries segments.
    SegmentTemplateStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                          const DashAdaptationSet& set, const DashRepresentation& rep);

    SegmentAddressing addressing() const override { return SegmentAddressing::segmentTemplate; }
    std::optional<DashSegmentRef> initializationSegment() const override;
    std::optional<DashSegmentRef> mediaSegment(std::uint64_t n) const override;
    std::uint64_t size() const override;
    double averageSegmentDuration() const override { return m_averageDuration; }
    std::int64_t firstSegmentNumber(double now) const override;
    std::int64_t currentSegmentNumber(double now) const override;
    std::int64_t lastSegmentNumber(double now) const override;

    const std::vector<std::uint64_t>& startTimes() const { return m_startTimes; }

private:
    DashSegmentInfo m_template;
    std::uint64_t m_timescale = 1;
    std::uint64_t m_startNumber = 1;
    std::vector<std::uint64_t> m_startTimes;
    double m_averageDuration = 0;
};

class SegmentListStream final : public RepresentationStream {
public:
    // Throws std::runtime_error when there is no SegmentList at any level.
    SegmentListStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                      const DashAdaptationSet& set, const DashRepresentation& rep);

    SegmentAddressing addressing() const override { return SegmentAddressing::segmentList; }
    std::optional<DashSegmentRef> initializationSegment() const override;
    std::optional<DashSegmentRef> mediaSegment(std::uint64_t n) const override;
    std::uint64_t size() const override;
    double averageSegmentDuration() const override { return m_averageDuration; }

private:
    DashSegmentInfo m_list;
    double m_averageDuration = 1.0;
};

class SingleSegmentStream final : public RepresentationStream {
public:
    // Throws std::runtime_error when no BaseURL at any level names the segment.
    SingleSegmentStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                        const DashAdaptationSet& set, const DashRepresentation& rep);

    SegmentAddressing addressing() const override { return SegmentAddressing::singleSegment; }
    std::optional<DashSegmentRef> initializationSegment() const override;
    // The one segment, whatever `n` is.
    std::optional<DashSegmentRef> mediaSegment(std::uint64_t n) const override;
    std::uint64_t size() const override { return 1; }
    std::int64_t firstSegmentNumber(double) const override { return 0; }
    std::int64_t currentSegmentNumber(double) const override { return 0; }
    std::int64_t lastSegmentNumber(double) const override { return 0; }

private:
    DashSegmentInfo m_base;
};

// The stream of `rep`'s addressing; empty for `undefined`. Throws as the constructors do.
std::shared_ptr<RepresentationStream> makeRepresentationStream(std::shared_ptr<const DashManifest> manifest,
                                                               const DashPeriod& period, const DashAdaptationSet& set,
                                                               const DashRepresentation& rep);

}  // namespace Corvelane::Audio
