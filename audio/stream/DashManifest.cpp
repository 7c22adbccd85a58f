// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/DashManifest.h"

#include <cctype>
#include <limits>

#include "audio/stream/IsoTime.h"
#include "platform/libxml2/XmlTree.h"

namespace Corvelane::Audio {

namespace {

// Turns the XML of a DASH manifest into a DashManifest, walking periods, adaptation sets and
// representations in document order. parseDashManifest drives one Reader, which fills what the
// levels have in common and keeps the first reason for a failure. A missing optional attribute is
// accepted, but a malformed number or duration fails the whole manifest. Each level is stored as
// written, and DashSegmentInfo::over later fills an inner element's gaps from the outer one.
constexpr const char* DashNamespace = "urn:mpeg:dash:schema:mpd:2011";

using Platform::XmlElement;

// Compares the local name and the namespace, so a prefix chosen by the document makes no
// difference and a foreign element of the same name is passed over.
bool isDash(const XmlElement& element, const char* name)
{
    return element.localName == name && element.namespaceUri == DashNamespace;
}

// Looks at direct children only and returns the first match in document order. The pointer leads
// into `element`, so it holds only while that tree stays alive and unchanged.
const XmlElement* firstChild(const XmlElement& element, const char* name)
{
    for (const auto& child : element.children)
        if (isDash(child, name))
            return &child;
    return nullptr;
}

// Holds the caller's error string by reference and must not outlive it. When one of its bool
// methods returns false, the reason is in that string.
class Reader {
public:
    explicit Reader(std::string& error) : m_error(error) {}

    // Returns false so that callers can write `return fail(...)`. A later message does not replace
    // an earlier one.
    bool fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
        return false;
    }

    bool unsignedValue(const std::string& text, std::uint64_t& value)
    {
        // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
        // even if it only has leading zeros. Signs and spaces fail the digit test below.
        if (text.empty() || text.size() > 20)
            return fail("a number does not parse: " + text);
        std::uint64_t n = 0;
        for (const char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return fail("a number does not parse: " + text);
            const std::uint64_t digit = std::uint64_t(c - '0');
            // The test comes before the multiplication, which would wrap silently. After
            // 1844674407370955161 a last digit of 5 still passes, while 6 is refused.
            if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return fail("a number is too large: " + text);
            n = n * 10 + digit;
        }
        value = n;
        return true;
    }

    bool optionalUnsigned(const XmlElement& element, const char* name, std::optional<std::uint64_t>& out)
    {
        // A missing attribute is a success that leaves `out` untouched. Callers rely on this to
        // tell "not given" from a given 0.
        const std::string* text = element.attribute(name);
        if (!text)
            return true;
        std::uint64_t value = 0;
        if (!unsignedValue(*text, value))
            return false;
        out = value;
        return true;
    }

    bool optionalDuration(const XmlElement& element, const char* name, std::optional<double>& out)
    {
        // As with numbers, a missing duration succeeds and stays unset, so only text that is
        // present can fail.
        const std::string* text = element.attribute(name);
        if (!text)
            return true;
        double seconds = 0;
        if (!parseIsoDuration(*text, seconds))
            return fail(std::string("the ") + name + " does not parse: " + *text);
        out = seconds;
        return true;
    }

    // The attribute names are parameters because Initialization uses sourceURL and range while
    // SegmentURL uses media and mediaRange. A missing attribute leaves an empty string, which
    // stands for the base URL or the whole resource.
    DashUrlElement urlElement(const XmlElement& element, const char* urlName, const char* rangeName)
    {
        DashUrlElement url;
        if (const std::string* value = element.attribute(urlName))
            url.url = *value;
        if (const std::string* value = element.attribute(rangeName))
            url.range = *value;
        return url;
    }

    bool segmentInfo(const XmlElement& element, DashSegmentInfo& info)
    {
        // Set even for an element without attributes, because over() treats an element that is not
        // present as a reason to take the outer one whole.
        info.present = true;
        if (!optionalUnsigned(element, "timescale", info.timescale) ||
            !optionalUnsigned(element, "duration", info.duration) ||
            !optionalUnsigned(element, "startNumber", info.startNumber))
            return false;
        if (const std::string* value = element.attribute("initialization"))
            info.initializationTemplate = *value;
        if (const std::string* value = element.attribute("media"))
            info.mediaTemplate = *value;
        if (const std::string* value = element.attribute("indexRange"))
            info.indexRange = *value;
        if (const XmlElement* init = firstChild(element, "Initialization"))
            info.initialization = urlElement(*init, "sourceURL", "range");
        if (const XmlElement* timeline = firstChild(element, "SegmentTimeline")) {
            std::vector<DashTimelineEntry> entries;
            for (const auto& s : timeline->children) {
                if (!isDash(s, "S"))
                    continue;
                // Checked before the entry is added, so the list stops at exactly MaxDashEntries.
                if (entries.size() >= MaxDashEntries)
                    return fail("the segment timeline has too many entries");
                DashTimelineEntry entry;
                std::optional<std::uint64_t> t, d;
                if (!optionalUnsigned(s, "t", t) || !optionalUnsigned(s, "d", d))
                    return false;
                // The duration must be above zero because SegmentTemplateStream divides by it when
                // it expands an open-ended repeat.
                if (!d || *d == 0)
                    return fail("a timeline entry without a duration");
                entry.t = t;
                entry.d = *d;
                if (const std::string* r = s.attribute("r")) {
                    // "-1" is the one negative value accepted, since unsignedValue refuses a minus
                    // sign. A count of 2 means three segments: the entry itself and two repeats.
                    if (*r == "-1") {
                        entry.r = -1;
                    } else {
                        std::uint64_t repeat = 0;
                        if (!unsignedValue(*r, repeat) || repeat > MaxDashEntries)
                            return fail("a timeline repeat count out of bounds: " + *r);
                        entry.r = std::int64_t(repeat);
                    }
                }
                entries.push_back(entry);
            }
            // A timeline element without entries is stored as an empty list, which still hides an
            // outer timeline in over().
            info.timeline = std::move(entries);
        }
        std::vector<DashUrlElement> urls;
        for (const auto& child : element.children) {
            if (!isDash(child, "SegmentURL"))
                continue;
            if (urls.size() >= MaxDashEntries)
                return fail("the segment list has too many entries");
            urls.push_back(urlElement(child, "media", "mediaRange"));
        }
        // Without any SegmentURL child the field stays unset, so that over() can take the outer
        // level's list.
        if (!urls.empty() || firstChild(element, "SegmentURL"))
            info.segmentUrls = std::move(urls);
        return true;
    }

    bool level(const XmlElement& element, DashLevel& out)
    {
        if (const XmlElement* base = firstChild(element, "BaseURL"))
            out.baseUrl = base->text;
        if (const std::string* value = element.attribute("mimeType"))
            out.mimeType = *value;
        if (const std::string* value = element.attribute("audioSamplingRate"))
            out.audioSamplingRate = *value;
        if (const XmlElement* channels = firstChild(element, "AudioChannelConfiguration"))
            if (const std::string* value = channels->attribute("value"))
                out.channelConfiguration = *value;
        // A missing element leaves its info with `present` false and is no error. The same goes
        // for the two below.
        if (const XmlElement* e = firstChild(element, "SegmentBase"); e && !segmentInfo(*e, out.segmentBase))
            return false;
        if (const XmlElement* e = firstChild(element, "SegmentList"); e && !segmentInfo(*e, out.segmentList))
            return false;
        if (const XmlElement* e = firstChild(element, "SegmentTemplate"); e && !segmentInfo(*e, out.segmentTemplate))
            return false;
        return true;
    }

    std::size_t counted = 0;

private:
    std::string& m_error;
};

}  // namespace

DashSegmentInfo DashSegmentInfo::over(const DashSegmentInfo& outer) const
{
    // An inner element that was never written adds nothing, so the outer one passes through,
    // including its own `present` flag.
    if (!present)
        return outer;
    DashSegmentInfo merged = *this;
    // A field is inherited whole or not at all: an inner timeline replaces the outer one and is
    // not joined to it. An outer timescale of 48000 with an inner duration of 96000 combine to
    // segments of 2 seconds.
    auto inherit = [](auto& field, const auto& from) {
        if (!field)
            field = from;
    };
    inherit(merged.timescale, outer.timescale);
    inherit(merged.duration, outer.duration);
    inherit(merged.startNumber, outer.startNumber);
    inherit(merged.initializationTemplate, outer.initializationTemplate);
    inherit(merged.mediaTemplate, outer.mediaTemplate);
    inherit(merged.initialization, outer.initialization);
    inherit(merged.indexRange, outer.indexRange);
    inherit(merged.timeline, outer.timeline);
    inherit(merged.segmentUrls, outer.segmentUrls);
    return merged;
}

// Writes straight into `manifest`, so after false it may hold whatever was read before the
// failure. Fields the document leaves out keep the values they had, such as the type "static".
bool parseDashManifest(const std::string& text, DashManifest& manifest, std::string& error)
{
    XmlElement root;
    if (!Platform::parseXmlTree(text, root, error))
        return false;
    if (!isDash(root, "MPD")) {
        error = "the document is no MPD";
        return false;
    }
    Reader read(error);
    if (const std::string* type = root.attribute("type"))
        manifest.type = *type;
    if (const std::string* start = root.attribute("availabilityStartTime")) {
        double seconds = 0;
        if (!parseIsoDateTime(*start, seconds))
            return read.fail("the availabilityStartTime does not parse: " + *start);
        manifest.availabilityStartTime = seconds;
    }
    if (!read.optionalDuration(root, "mediaPresentationDuration", manifest.mediaPresentationDuration) ||
        !read.optionalDuration(root, "timeShiftBufferDepth", manifest.timeShiftBufferDepth) ||
        !read.optionalDuration(root, "minimumUpdatePeriod", manifest.minimumUpdatePeriod))
        return false;
    if (const XmlElement* base = firstChild(root, "BaseURL"))
        manifest.baseUrl = base->text;
    std::size_t entries = 0;
    for (const auto& periodElement : root.children) {
        if (!isDash(periodElement, "Period"))
            continue;
        DashPeriod period;
        if (!read.level(periodElement, period) || !read.optionalDuration(periodElement, "duration", period.duration))
            return false;
        for (const auto& setElement : periodElement.children) {
            if (!isDash(setElement, "AdaptationSet"))
                continue;
            DashAdaptationSet set;
            if (!read.level(setElement, set))
                return false;
            for (const auto& repElement : setElement.children) {
                if (!isDash(repElement, "Representation"))
                    continue;
                // The count runs across all periods and sets together. It is raised before the
                // comparison, so 100000 representations pass and the next one fails.
                if (++entries > MaxDashEntries)
                    return read.fail("too many representations");
                DashRepresentation rep;
                if (!read.level(repElement, rep))
                    return false;
                if (const std::string* id = repElement.attribute("id"))
                    rep.id = *id;
                std::optional<std::uint64_t> bandwidth;
                if (!read.optionalUnsigned(repElement, "bandwidth", bandwidth))
                    return false;
                // Clamped before narrowing, which would otherwise wrap: 5000000000 is stored as
                // 4294967295. A missing bandwidth becomes 0.
                rep.bandwidth = std::uint32_t(std::min<std::uint64_t>(bandwidth.value_or(0), UINT32_MAX));
                set.representations.push_back(std::move(rep));
            }
            period.adaptationSets.push_back(std::move(set));
        }
        manifest.periods.push_back(std::move(period));
    }
    return true;
}

}  // namespace Corvelane::Audio
