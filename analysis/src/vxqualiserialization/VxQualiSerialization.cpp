// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/vxqualiserialization/VxQualiSerialization.h"

#include "analysis/src/common/dspmath/DspMath.h"
#include "analysis/src/veriloxquali/VxQuali.h"

#include <string>

namespace vxq {

namespace {

using json = nlohmann::ordered_json;

// Issues grouped per channel: "channel<c+1>" holding "1", "2", ... in list order; a channel
// without issues gets no member.
template <class Issue, class Builder>
json issueChannel(const std::vector<Issue>& issues, int32_t channel, Builder build)
{
    json object = json::object();
    // Counts the matches of this channel only, not positions in the list: issues on channels 0, 1,
    // 0 give channel 0 the keys "1" and "2", and channel 1 the key "1".
    uint32_t counter = 0;
    for (const Issue& issue : issues)
        if (static_cast<int64_t>(issue.channel) == channel) object[std::to_string(++counter)] = build(issue);
    return object;
}

// A DC or click section: the verdict, and when it fails the record's count and the issues per
// channel.
template <class Issue, class ChannelBuilder>
json issueSection(bool isOk, int32_t count, uint32_t nbChannels, const std::vector<Issue>& issues,
                  ChannelBuilder channelObject)
{
    json section = json::object();
    section["isOk"] = isOk;
    // A passed section holds "isOk" alone, so readers must not expect "nbIssues" to be there with
    // a zero.
    if (isOk) return section;
    // Taken from the record, not recounted from the issues grouped below.
    section["nbIssues"] = count;
    for (uint32_t c = 0; c < nbChannels; ++c) {
        json object = channelObject(issues, static_cast<int32_t>(c));
        // Tested before the key is touched, since indexing with a new key would create the member.
        // A stereo stream with issues on index 1 only gets just "channel2".
        if (!object.empty()) section["channel" + std::to_string(c + 1)] = std::move(object);
    }
    return section;
}

// JSON has no infinity and the library would write null for one, so a level at or below
// kMinusInfDb becomes the text "-inf". Readers must accept a string or a number here.
json levelValue(float level)
{
    if (level <= kMinusInfDb) return "-inf";
    return static_cast<double>(level);
}

} // namespace

json getBitResolution(const qualiResults& r)
{
    json section = json::object();
    section["isOk"] = r.bitResolutionIsOk;
    if (!r.bitResolutionIsOk) {
        // Character i stands for bit i, so the lowest bit comes first, the reverse of usual binary
        // notation: a usedBits of 5 reads "10100000". Bits above the eighth are not shown.
        std::string bits(8, '0');
        for (int i = 0; i < 8; ++i)
            if (r.usedBits & (1u << i)) bits[static_cast<size_t>(i)] = '1';
        section["usedBits"] = bits;
    }
    return section;
}

json getDcIssue(const dcIssue& issue)
{
    // Indexed by the issue's numeric type, so the order of these names must follow those values:
    // type 2 gives "startSilence". A value of 4 or more gives an empty text instead of reading
    // past the table.
    static const char* const types[] = {"digitalSilence", "analogSilence", "startSilence", "endSilence"};
    json object = json::object();
    object["startMs"] = issue.startMs;
    object["endMs"] = issue.endMs;
    object["type"] = issue.type < 4 ? types[issue.type] : "";
    return object;
}

json getDcChannel(const std::vector<dcIssue>& issues, int32_t channel)
{
    return issueChannel(issues, channel, getDcIssue);
}

json getDc(uint32_t nbChannels, const qualiResults& r, const std::vector<dcIssue>& issues)
{
    // The same per-channel builder that the header offers on its own, so both give the same
    // grouping.
    return issueSection(r.dcIsOk, r.dcNbIssues, nbChannels, issues, getDcChannel);
}

json getBwResolution(const qualiResults& r)
{
    json section = json::object();
    section["isOk"] = r.bandwidthIsOk;
    if (!r.bandwidthIsOk) {
        // White noise is reported independently of bwIssue. The three flags below compare that one
        // field with different values, and a value matching none leaves only the detected
        // bandwidth.
        if (r.whiteNoise) section["whiteNoise"] = true;
        section["detectedBandwidth"] = r.detectedBandwidth;
        if (r.bwIssue == bwLossy) section["isLossy"] = true;
        if (r.bwIssue == bwUpsampled) section["isUpsampled"] = true;
        if (r.bwIssue == bwSemiHires) section["isSemiHires"] = true;
    }
    return section;
}

json getChannel(const qualiResults& r)
{
    json section = json::object();
    if (!r.channelIsOk) {
        static const char* const keys[] = {"", "isMono", "isMuted", "isPhaseInverted", "isEmpty"};
        const auto issue = static_cast<uint32_t>(r.chIssue);
        // The table is indexed by the issue's numeric value, so 2 gives "isMuted". Zero has no
        // key, and a negative value turns into a large unsigned one, so the range test drops both.
        if (issue >= 1 && issue <= 4) section[keys[issue]] = true;
    }
    // Written last, and ordered_json keeps the order of insertion, so a muted channel reads
    // {"isMuted":true,"isOk":false}, with the flag ahead of the verdict.
    section["isOk"] = r.channelIsOk;
    return section;
}

json getHdQuality(const qualiResults& r)
{
    json section = json::object();
    section["isOk"] = r.qualityIsOk;
    // The key names depend on the verdict: a reader finds "quality" on success, and on failure the
    // announced and equivalent pair instead.
    if (r.qualityIsOk) {
        section["quality"] = getQualityString(r.equivalentQuality);
    } else {
        section["announcedQuality"] = getQualityString(r.announcedQuality);
        section["equivalentQuality"] = getQualityString(r.equivalentQuality);
    }
    return section;
}

json getAnalogClickIssue(const aclickIssue& issue)
{
    json object = json::object();
    object["startMs"] = issue.startMs;
    object["endMs"] = issue.endMs;
    return object;
}

json getAnalogClickChannel(const std::vector<aclickIssue>& issues, int32_t channel)
{
    return issueChannel(issues, channel, getAnalogClickIssue);
}

json getAnalogClick(uint32_t nbChannels, const qualiResults& r, const std::vector<aclickIssue>& issues)
{
    return issueSection(r.analogClickIsOk, r.analogClickNbIssues, nbChannels, issues, getAnalogClickChannel);
}

json getHardCut(const qualiResults& r)
{
    json section = json::object();
    section["isOk"] = r.hardCutIsOk;
    if (!r.hardCutIsOk) {
        // The two flags are independent, so a stream cut at both ends carries both.
        if (r.isStartHardCut) section["isStartHardCut"] = true;
        if (r.isEndHardCut) section["isEndHardCut"] = true;
    }
    return section;
}

json getLoudness(const qualiResults& r)
{
    // The one section without "isOk": it reports two measured levels and no verdict.
    json section = json::object();
    section["LUFS"] = levelValue(r.lufs);
    section["dBFS"] = levelValue(r.dbfs);
    return section;
}

// Adds one member per enabled detector, in the order of these lines, which ordered_json keeps in
// the output. The switches are read as they stand at this call. Members already in the object
// stay, unless they have the same name. The parameter hides the json alias of this file, so its
// type is written out in full.
void VxQualiThread::serializeResults(nlohmann::ordered_json& json) const
{
    const qualiResults& r = m_results;
    if (m_bitResolutionEnabled) json["BitResolution"] = getBitResolution(r);
    if (m_dcDetectionEnabled) json["DC"] = getDc(nbChannels(), r, dcIssues());
    if (m_bandwidthEnabled) json["Bandwidth"] = getBwResolution(r);
    if (m_channelEnabled) json["Channel"] = getChannel(r);
    // Quality has no switch of its own: turning off any one of these three detectors removes the
    // section.
    if (m_bitResolutionEnabled && m_channelEnabled && m_bandwidthEnabled) json["Quality"] = getHdQuality(r);
    if (m_analogClickEnabled) json["AnalogClick"] = getAnalogClick(nbChannels(), r, analogClickIssues());
    if (m_hardCutEnabled) json["HardCut"] = getHardCut(r);
    if (m_loudnessEnabled) json["Loudness"] = getLoudness(r);
}

} // namespace vxq
