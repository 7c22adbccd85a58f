// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/DashRepresentationStreams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "audio/stream/UrlResolution.h"

namespace Corvelane::Audio {

namespace {

// A number of whole segments since a start, never negative.
std::int64_t segmentsSince(double seconds, double segmentDuration)
{
    // Written as negated comparisons so that NaN also gives 0, as do a zero duration and a time
    // before the start.
    if (!(segmentDuration > 0) || !(seconds > 0))
        return 0;
    const double count = std::floor(seconds / segmentDuration);
    // Converting a double beyond the integer's range is undefined, so large counts are capped
    // first. In the ordinary case 25 seconds of 10-second segments give 2.
    return count >= 9.0e18 ? std::numeric_limits<std::int64_t>::max() : std::int64_t(count);
}

}  // namespace

// Looks at the representation first, then the set, then the period. Where one level has several
// kinds, the list wins over the template and the template over the base.
SegmentAddressing segmentAddressingOf(const DashRepresentation& rep, const DashAdaptationSet& set,
                                      const DashPeriod& period)
{
    if (rep.segmentList.present)
        return SegmentAddressing::segmentList;
    if (rep.segmentTemplate.present)
        return SegmentAddressing::segmentTemplate;
    if (rep.segmentBase.present || rep.baseUrl)
        return SegmentAddressing::singleSegment;
    // The casts give the set and the period one common pointer type, which the braced list needs.
    for (const DashLevel* level : {static_cast<const DashLevel*>(&set), static_cast<const DashLevel*>(&period)}) {
        if (level->segmentList.present)
            return SegmentAddressing::segmentList;
        if (level->segmentTemplate.present)
            return SegmentAddressing::segmentTemplate;
        if (level->segmentBase.present)
            return SegmentAddressing::singleSegment;
    }
    // makeRepresentationStream turns this result into a null pointer.
    return SegmentAddressing::undefined;
}

std::string resolveDashBaseUrl(const DashManifest& manifest, const DashPeriod& period, const DashAdaptationSet& set,
                               const DashRepresentation& rep)
{
    std::string base = resolveWebReference(manifest.location, manifest.location);
    // Goes from the outermost level inwards, each BaseURL resolving against the result so far, and
    // a level without one passes that result on. An empty result ends in an empty return, which
    // the RepresentationStream constructor answers with an exception.
    for (const std::optional<std::string>* level : {&manifest.baseUrl, &period.baseUrl, &set.baseUrl, &rep.baseUrl}) {
        if (base.empty())
            return {};
        if (*level)
            base = resolveWebReference(base, **level);
    }
    return base;
}

// Copies the text between "$" marks and replaces what they enclose:
// "$RepresentationID$/$Number%05d$.m4s" with id "a1" and number 42 gives "a1/00042.m4s". An
// unknown name, a bad format or a value the caller did not supply gives nullopt, not a partly
// filled address.
std::optional<std::string> substituteDashTemplate(const std::string& pattern, const std::string& id,
                                                  std::uint32_t bandwidth, std::optional<std::uint64_t> number,
                                                  std::optional<std::uint64_t> time)
{
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('$', at);
        if (open == std::string::npos) {
            out += pattern.substr(at);
            break;
        }
        out += pattern.substr(at, open - at);
        const std::size_t close = pattern.find('$', open + 1);
        // An opening "$" without a closing one makes the whole pattern invalid.
        if (close == std::string::npos)
            return std::nullopt;
        const std::string token = pattern.substr(open + 1, close - open - 1);
        at = close + 1;
        // "$$" encloses nothing and stands for a literal "$".
        if (token.empty()) {
            out += '$';
            continue;
        }
        // Without a "%" the position is npos, and substr then takes the whole token as the name.
        const std::size_t percent = token.find('%');
        const std::string name = token.substr(0, percent);
        std::size_t width = 0;
        if (percent != std::string::npos) {
            // Only "%0<width>d" is a format here.
            const std::string format = token.substr(percent);
            // The shortest accepted format has four characters, such as "%01d", so "%5d" is
            // refused.
            if (format.size() < 4 || format[1] != '0' || format.back() != 'd')
                return std::nullopt;
            // Reads the digits between the "0" and the final "d". The limit is tested after each
            // digit, so a long run of digits cannot overflow the width.
            for (std::size_t i = 2; i + 1 < format.size(); ++i) {
                if (format[i] < '0' || format[i] > '9')
                    return std::nullopt;
                width = width * 10 + std::size_t(format[i] - '0');
                if (width > 32)
                    return std::nullopt;
            }
        }
        std::string value;
        if (name == "RepresentationID") {
            if (percent != std::string::npos)
                return std::nullopt;
            value = id;
        } else if (name == "Number" && number) {
            // A known name whose value is missing falls through to the final refusal. An
            // initialization template that uses $Number$ or $Time$ therefore gives no address.
            value = std::to_string(*number);
        } else if (name == "Bandwidth") {
            value = std::to_string(bandwidth);
        } else if (name == "Time" && time) {
            value = std::to_string(*time);
        } else {
            return std::nullopt;
        }
        // The width is a minimum: 7 at width 3 becomes "007", while 1234 stays as it is.
        if (value.size() < width)
            value.insert(0, width - value.size(), '0');
        out += value;
    }
    return out;
}

RepresentationStream::RepresentationStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                                           const DashAdaptationSet& set, const DashRepresentation& rep)
    : m_manifest(std::move(manifest)), m_period(period), m_set(set), m_rep(rep)
{
    // Uses m_manifest because the parameter was moved from in the initializer list and is empty by
    // now.
    m_baseUrl = resolveDashBaseUrl(*m_manifest, period, set, rep);
    if (m_baseUrl.empty())
        throw std::runtime_error("a BaseURL of the manifest is no http or https address");
}

std::optional<DashSegmentRef> RepresentationStream::m_resolve(const std::string& reference,
                                                              const std::string& range) const
{
    // An empty reference means the base URL itself. A reference that does not resolve gives
    // nullopt, so callers never receive a segment with an empty address.
    const std::string url = reference.empty() ? m_baseUrl : resolveWebReference(m_baseUrl, reference);
    if (url.empty())
        return std::nullopt;
    return DashSegmentRef{url, range};
}

std::optional<DashSegmentRef> RepresentationStream::m_resolve(const DashUrlElement& element) const
{
    return m_resolve(element.url, element.range);
}

// The oldest segment still inside the time-shift window, counted from 0 at the availability start.
// With 100 seconds gone, 4-second segments and a 30-second window, (100 - 4 - 30) / 4 gives 16.
std::int64_t RepresentationStream::firstSegmentNumber(double now) const
{
    if (m_manifest->type != "dynamic")
        return 0;
    const double d = averageSegmentDuration();
    const double a = m_manifest->availabilityStartTime.value_or(0);
    return segmentsSince(now - d - a - m_manifest->timeShiftBufferDepth.value_or(0), d);
}

// One segment duration is taken off because a segment counts only once it has been produced in
// full: 100 seconds of 4-second segments give 96 / 4 = 24.
std::int64_t RepresentationStream::currentSegmentNumber(double now) const
{
    if (m_manifest->type != "dynamic")
        return 0;
    const double d = averageSegmentDuration();
    return segmentsSince(now - d - m_manifest->availabilityStartTime.value_or(0), d);
}

std::int64_t RepresentationStream::lastSegmentNumber(double now) const
{
    if (m_manifest->type != "dynamic")
        return 0;
    const double d = averageSegmentDuration();
    // Looks no further ahead than the manifest's next update. If that falls 95 seconds after the
    // availability start while 100 have passed, the result is 91 / 4 rounded down, 22. Without an
    // update period the fetch time itself is the limit.
    const double known = std::min(now, m_manifest->fetchTime + m_manifest->minimumUpdatePeriod.value_or(0));
    return segmentsSince(known - d - m_manifest->availabilityStartTime.value_or(0), d);
}

SegmentTemplateStream::SegmentTemplateStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                                             const DashAdaptationSet& set, const DashRepresentation& rep)
    : RepresentationStream(std::move(manifest), period, set, rep)
{
    // Merges from the inside out, so a field of the representation wins over the set's, and the
    // set's over the period's.
    m_template = rep.segmentTemplate.over(set.segmentTemplate.over(period.segmentTemplate));
    if (!m_template.present)
        throw std::runtime_error("SegmentTemplateStream: no SegmentTemplate found");
    // A timescale of 0 is raised to 1, since durations are divided by it.
    m_timescale = std::max<std::uint64_t>(m_template.timescale.value_or(1), 1);
    m_startNumber = m_template.startNumber.value_or(1);
    if (m_template.timeline && !m_template.timeline->empty()) {
        const auto& entries = *m_template.timeline;
        // The period's own duration comes first, and the whole presentation's stands in when it is
        // missing.
        const std::optional<double> periodSeconds =
            period.duration ? period.duration : m_manifest->mediaPresentationDuration;
        std::uint64_t end = 0;  // of the previous entry
        double totalDuration = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const DashTimelineEntry& s = entries[i];
            // A missing start continues from the end of the entry before.
            const std::uint64_t start = s.t.value_or(end);
            std::uint64_t repeats = 0;
            if (s.r >= 0) {
                repeats = std::uint64_t(s.r);
            } else {
                // Repeats up to the next entry's start, or to the end of the period.
                std::optional<double> until;
                if (i + 1 < entries.size() && entries[i + 1].t)
                    until = double(*entries[i + 1].t);
                else if (periodSeconds)
                    until = *periodSeconds * double(m_timescale);
                // Without a known limit, or with one not past the start, the entry counts as a
                // single segment.
                if (until && *until > double(start)) {
                    // The segments must cover the stretch up to `until`: from 0 to 10 with a
                    // duration of 4, ceil(2.5) - 1 gives 2 repeats and the starts 0, 4 and 8. As
                    // `until` lies past the start, the count cannot be negative.
                    const double count = std::ceil((*until - double(start)) / double(s.d)) - 1;
                    // Checked while still a double, because converting a value too large for the
                    // integer would be undefined.
                    if (count > double(MaxDashEntries))
                        throw std::runtime_error("SegmentTemplateStream: the timeline lists too many segments");
                    repeats = std::uint64_t(count);
                }
            }
            // Bounds the whole timeline before anything is added, so a short manifest cannot
            // expand into an unlimited list.
            if (m_startTimes.size() + repeats + 1 > MaxDashEntries)
                throw std::runtime_error("SegmentTemplateStream: the timeline lists too many segments");
            for (std::uint64_t k = 0; k <= repeats; ++k)
                m_startTimes.push_back(start + k * s.d);
            end = start + (repeats + 1) * s.d;
            totalDuration += double(repeats + 1) * double(s.d);
        }
        // Each entry adds at least one start time, so the divisor is not zero. Three segments of
        // 96000, 96000 and 48000 ticks at a timescale of 48000 average 240000 / 144000, about 1.67
        // seconds.
        m_averageDuration = totalDuration / (double(m_startTimes.size()) * double(m_timescale));
    } else if (m_template.duration) {
        m_averageDuration = double(*m_template.duration) / double(m_timescale);
    }
    // size and the segment numbers divide by this average, so a template without a usable duration
    // is refused here.
    if (!(m_averageDuration > 0))
        throw std::runtime_error("SegmentTemplateStream: no segment duration");
    // mediaSegment dereferences the template without a check of its own and relies on this one.
    if (!m_template.mediaTemplate)
        throw std::runtime_error("SegmentTemplateStream: no media template");
}

std::optional<DashSegmentRef> SegmentTemplateStream::initializationSegment() const
{
    // The template attribute takes precedence over an Initialization element. If its substitution
    // fails, the element is not tried instead.
    if (m_template.initializationTemplate) {
        const auto url = substituteDashTemplate(*m_template.initializationTemplate, m_rep.id, m_rep.bandwidth,
                                                std::nullopt, std::nullopt);
        return url ? m_resolve(*url) : std::nullopt;
    }
    if (m_template.initialization)
        return m_resolve(*m_template.initialization);
    return std::nullopt;
}

// `n` counts from 0, and the start number is added only for $Number$: with a start number of 1,
// segment 0 is requested as 1. With a timeline, numbers past its end give nullopt. Without one
// there is no upper bound here and no value for $Time$.
std::optional<DashSegmentRef> SegmentTemplateStream::mediaSegment(std::uint64_t n) const
{
    std::optional<std::uint64_t> time;
    if (!m_startTimes.empty()) {
        if (n >= m_startTimes.size())
            return std::nullopt;
        time = m_startTimes[n];
    }
    const auto url = substituteDashTemplate(*m_template.mediaTemplate, m_rep.id, m_rep.bandwidth, m_startNumber + n, time);
    return url ? m_resolve(*url) : std::nullopt;
}

std::uint64_t SegmentTemplateStream::size() const
{
    if (!m_startTimes.empty())
        return m_startTimes.size();
    // Without a timeline, a presentation that is not static has no known end. The same holds below
    // for a static one without a duration.
    if (m_manifest->type != "static")
        return Unbounded;
    const std::optional<double> seconds = m_period.duration ? m_period.duration : m_manifest->mediaPresentationDuration;
    if (!seconds)
        return Unbounded;
    // Rounds up so that a shorter last segment counts: 61 seconds of 2-second segments give 31.
    // The small subtraction keeps a quotient that rounding error has put just above 30 from
    // becoming 31.
    const double count = std::ceil(*seconds / m_averageDuration - 1e-9);
    // Capped before the conversion, which is undefined for a double outside the integer's range.
    return count <= 0 ? 0 : count >= double(Unbounded) ? Unbounded : std::uint64_t(count);
}

// A timeline lists its segments itself, so the clock does not matter: the first is 0, and the
// current and last are both the final entry. With 5 start times that is 4.
std::int64_t SegmentTemplateStream::firstSegmentNumber(double now) const
{
    return m_startTimes.empty() ? RepresentationStream::firstSegmentNumber(now) : 0;
}

std::int64_t SegmentTemplateStream::currentSegmentNumber(double now) const
{
    return m_startTimes.empty() ? RepresentationStream::currentSegmentNumber(now)
                                : std::int64_t(m_startTimes.size()) - 1;
}

std::int64_t SegmentTemplateStream::lastSegmentNumber(double now) const
{
    return m_startTimes.empty() ? RepresentationStream::lastSegmentNumber(now) : std::int64_t(m_startTimes.size()) - 1;
}

SegmentListStream::SegmentListStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                                     const DashAdaptationSet& set, const DashRepresentation& rep)
    : RepresentationStream(std::move(manifest), period, set, rep)
{
    // Inherits field by field as the template stream does, so a representation can give its own
    // segment URLs and take the timescale from the set.
    m_list = rep.segmentList.over(set.segmentList.over(period.segmentList));
    if (!m_list.present)
        throw std::runtime_error("SegmentListStream: no SegmentList found");
    const std::uint64_t timescale = std::max<std::uint64_t>(m_list.timescale.value_or(1), 1);
    // The duration is optional here because the list itself names the segments. Without one,
    // m_averageDuration keeps its initial value.
    if (m_list.duration && *m_list.duration > 0)
        m_averageDuration = double(*m_list.duration) / double(timescale);
}

std::optional<DashSegmentRef> SegmentListStream::initializationSegment() const
{
    return m_list.initialization ? m_resolve(*m_list.initialization) : std::nullopt;
}

std::optional<DashSegmentRef> SegmentListStream::mediaSegment(std::uint64_t n) const
{
    // `n` is an index into the list as written, with no start number added. A missing list and an
    // index past the end both give nullopt.
    if (!m_list.segmentUrls || n >= m_list.segmentUrls->size())
        return std::nullopt;
    return m_resolve((*m_list.segmentUrls)[std::size_t(n)]);
}

std::uint64_t SegmentListStream::size() const
{
    return m_list.segmentUrls ? m_list.segmentUrls->size() : 0;
}

SingleSegmentStream::SingleSegmentStream(std::shared_ptr<const DashManifest> manifest, const DashPeriod& period,
                                         const DashAdaptationSet& set, const DashRepresentation& rep)
    : RepresentationStream(std::move(manifest), period, set, rep)
{
    m_base = rep.segmentBase.over(set.segmentBase.over(period.segmentBase));
    // With no BaseURL at any level the base would be the manifest's own address, and the manifest
    // would be read as media.
    if (!rep.baseUrl && !set.baseUrl && !period.baseUrl && !m_manifest->baseUrl)
        throw std::runtime_error("SingleSegmentStream: no BaseURL names the segment");
}

std::optional<DashSegmentRef> SingleSegmentStream::initializationSegment() const
{
    if (!m_base.initialization)
        return std::nullopt;
    const auto init = m_resolve(*m_base.initialization);
    // An initialization range inside the segment itself comes with the segment.
    if (init && init->url == m_baseUrl)
        return std::nullopt;
    return init;
}

std::optional<DashSegmentRef> SingleSegmentStream::mediaSegment(std::uint64_t) const
{
    // The number is ignored: each call gives the whole resource at the base URL, the empty range
    // meaning no limit.
    return DashSegmentRef{m_baseUrl, {}};
}

// Picks the stream class by addressing. Null means that no level says how segments are found,
// while a kind that is named but incomplete makes the constructor throw std::runtime_error, which
// passes through to the caller.
std::shared_ptr<RepresentationStream> makeRepresentationStream(std::shared_ptr<const DashManifest> manifest,
                                                               const DashPeriod& period, const DashAdaptationSet& set,
                                                               const DashRepresentation& rep)
{
    switch (segmentAddressingOf(rep, set, period)) {
    case SegmentAddressing::segmentTemplate:
        return std::make_shared<SegmentTemplateStream>(std::move(manifest), period, set, rep);
    case SegmentAddressing::segmentList:
        return std::make_shared<SegmentListStream>(std::move(manifest), period, set, rep);
    case SegmentAddressing::singleSegment:
        return std::make_shared<SingleSegmentStream>(std::move(manifest), period, set, rep);
    case SegmentAddressing::undefined:
        break;
    }
    return nullptr;
}

}  // namespace Corvelane::Audio
