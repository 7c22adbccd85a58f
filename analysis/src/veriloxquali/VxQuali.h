// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one implementation of VeriloxQuali. VxQualiThread checks the description, converts each
// block to floats once (interleaved and one plane per channel), runs the bit-resolution detector in the caller's thread and the six
// float detectors on one worker thread per block (joined before process returns), and at check
// collects the verdicts and classifies the stream's quality.

#include "analysis/src/aclick/Aclick.h"
#include "analysis/src/bandwidth/Bandwidth.h"
#include "analysis/src/bitresolution/BitResolution.h"
#include "analysis/src/channel/Channel.h"
#include "analysis/src/dcdetection/DcDetection.h"
#include "analysis/src/hardcut/HardCut.h"
#include "analysis/src/loudness/Loudness.h"
#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <map>
#include <memory>
#include <vector>

namespace vxq {

class VxQualiThread {
public:
    explicit VxQualiThread(const wavHeaderInfo_t& header);
    // Throws std::runtime_error for an unsupported description.
    void init();
    // 0 accepted, -1 refused; throws std::runtime_error when the float buffer cannot be had.
    int32_t prepare_process(const int32_t* samples, int32_t frames);
    void getFloatSamples(const int32_t* samples, int32_t frames);
    void thread1_process();
    qualiResults* check();
    qualityType getEquivalentCdMp3Quality(int32_t bandwidth) const;

    void enableBitResolution(bool e) { m_bitResolutionEnabled = e; }
    void enableChannel(bool e) { m_channelEnabled = e; }
    void enableDcDetection(bool e) { m_dcDetectionEnabled = e; }
    void enableBandwidth(bool e) { m_bandwidthEnabled = e; }
    void enableLoudness(bool e) { m_loudnessEnabled = e; }
    void enableAnalogClick(bool e) { m_analogClickEnabled = e; }
    void enableHardCut(bool e) { m_hardCutEnabled = e; }
    void setDcStartSilenceMinLengthMs(float ms) { m_dc.setStartSilenceMinLengthMs(ms); }
    void setDcEndSilenceMinLengthMs(float ms) { m_dc.setEndSilenceMinLengthMs(ms); }
    void setDcStartEndRmsThresholdDb(float dB) { m_dc.setStartEndRmsThresholdDb(dB); }
    void setFileCorrupted(bool corrupted) { m_header.fileCorrupted = corrupted; }
    bool isFileCorruted() const { return m_header.fileCorrupted; }
    int32_t getAnalogClickIssues(aclickIssue* issues) const;
    int32_t getDCIssues(dcIssue* issues) const;

    const qualiResults& results() const { return m_results; }
    const std::vector<dcIssue>& dcIssues() const { return m_dc.issues(); }
    const std::vector<aclickIssue>& analogClickIssues() const { return m_aclick.issues(); }
    uint32_t nbChannels() const { return m_header.nbChannels; }
    bool isBitResolutionEnabled() const { return m_bitResolutionEnabled; }
    bool isChannelEnabled() const { return m_channelEnabled; }
    bool isDcDetectionEnabled() const { return m_dcDetectionEnabled; }
    bool isBandwidthEnabled() const { return m_bandwidthEnabled; }
    bool isLoudnessEnabled() const { return m_loudnessEnabled; }
    bool isAnalogClickEnabled() const { return m_analogClickEnabled; }
    bool isHardCutEnabled() const { return m_hardCutEnabled; }
    void serializeResults(nlohmann::ordered_json& json) const;

    // How often the float buffer was (re)allocated, for the tests of its sizing.
    uint32_t blockFrames() const { return m_blockFrames; }
    uint32_t bufferAllocations() const { return m_bufferAllocations; }

private:
    bool hiResAnnounced() const;
    qualityType announcedQuality() const;

    wavHeaderInfo_t m_header;
    BitResolution m_bitResolution;
    Channel m_channel;
    DcDetection m_dc;
    Bandwidth m_bandwidth;
    Loudness m_loudness;
    Aclick m_aclick;
    HardCut m_hardCut;
    uint32_t m_blockFrames = 0;
    // 64-bit: a 32-bit count would never reach an nbSamples past 2^32 frames.
    uint64_t m_framesProcessed = 0;
    // The block as floats twice: interleaved for the DC and hard-cut detectors, which walk
    // frames, and one plane per channel (channel c from c * m_blockFrames) for the others: the
    // click and bandwidth detectors copy runs from it into frames of their own, the loudness
    // filters read it straight into their blocks, the channel peaks run over it in lanes.
    static constexpr uint32_t kMaxChannels = 6;
    std::unique_ptr<float[]> m_floatBuffer;
    std::unique_ptr<float[]> m_planeBuffer;
    uint32_t m_bufferAllocations = 0;
    qualiResults m_results{};
    // The verdict is taken once; a later check hands out the same record, so the DC issues are
    // not appended twice and the counts stay those of the lists.
    bool m_checked = false;
    std::vector<uint32_t> m_supportedSampleRates{44100, 48000, 88200, 96000, 176400, 192000};
    std::vector<uint32_t> m_supportedBitsPerSample{16, 24, 32};
    std::map<qualityType, int32_t> m_bandwidthLimits;
    bool m_bitResolutionEnabled = true;
    bool m_channelEnabled = true;
    bool m_dcDetectionEnabled = true;
    bool m_bandwidthEnabled = true;
    bool m_loudnessEnabled = true;
    bool m_analogClickEnabled = true;
    bool m_hardCutEnabled = true;
};

class VxQuali final : public VeriloxQuali {
public:
    explicit VxQuali(const wavHeaderInfo_t& header) : m_thread(header) {}
    ~VxQuali() override;

    void enableBitResolution(bool e) override { m_thread.enableBitResolution(e); }
    void enableChannel(bool e) override { m_thread.enableChannel(e); }
    void enableDcDetection(bool e) override { m_thread.enableDcDetection(e); }
    void enableBandwidth(bool e) override { m_thread.enableBandwidth(e); }
    void enableLoudness(bool e) override { m_thread.enableLoudness(e); }
    void enableAnalogClick(bool e) override { m_thread.enableAnalogClick(e); }
    void enableHardCut(bool e) override { m_thread.enableHardCut(e); }
    void enableDropout(bool) override {}
    void enableClick(bool) override {}
    void enableTick(bool) override {}
    void setDcStartSilenceMinLengthMs(float ms) override { m_thread.setDcStartSilenceMinLengthMs(ms); }
    void setDcEndSilenceMinLengthMs(float ms) override { m_thread.setDcEndSilenceMinLengthMs(ms); }
    void setDcStartEndRmsThresholdDb(float dB) override { m_thread.setDcStartEndRmsThresholdDb(dB); }
    void setDropoutModel(void*) override {}
    void setClickModel(void*) override {}
    void setTickModel(void*) override {}
    int32_t process(int32_t* samples, int32_t frames) override;
    qualiResults* check() override { return m_thread.check(); }
    const char* getVersion() override { return "2.2.5"; }
    int32_t getDCIssues(dcIssue* issues) override { return m_thread.getDCIssues(issues); }
    int32_t getDropoutIssues(artifactIssue*) override { return -1; }
    int32_t getClickIssues(artifactIssue*) override { return -1; }
    int32_t getTickIssues(artifactIssue*) override { return -1; }
    int32_t getAnalogClickIssues(aclickIssue* issues) override { return m_thread.getAnalogClickIssues(issues); }
    void setFileCorrupted(bool corrupted) override { m_thread.setFileCorrupted(corrupted); }
    bool isFileCorruted() const override { return m_thread.isFileCorruted(); }
    void serializeResults(nlohmann::ordered_json& json) const override;

    void init() { m_thread.init(); }
    const VxQualiThread& engine() const { return m_thread; }

private:
    VxQualiThread m_thread;
};

const char* getQualityString(qualityType quality);

} // namespace vxq
