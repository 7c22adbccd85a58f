// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The analysis interface of libVeriloxQuali: one object analyses one PCM stream. Create it
// with the stream description, choose the detectors, feed the blocks in stream order, call
// check once every frame is in, then read the record or the issue lists. One caller at a time
// per object; distinct objects are independent. Nothing in the library logs.

#include "analysis/src/veriloxquali/QualiRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>

// The stream description, copied into the object at creation.
struct wavHeaderInfo_t {
    wavHeaderInfo_t() = default;
    wavHeaderInfo_t(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample, uint64_t nbSamples)
        : nbChannels(nbChannels),
          sampleRate(sampleRate),
          bitsPerSample(bitsPerSample),
          nbSamples(nbSamples),
          fileCorrupted(bitsPerSample == 4294967295u)
    {
    }
    uint32_t nbChannels = 0;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint64_t nbSamples = 0; // frames per channel the caller will feed
    bool fileCorrupted = false;
};

class VXQ_EXPORT VeriloxQuali {
public:
    virtual ~VeriloxQuali();

    virtual void enableBitResolution(bool enable) = 0;
    virtual void enableChannel(bool enable) = 0;
    virtual void enableDcDetection(bool enable) = 0;
    virtual void enableBandwidth(bool enable) = 0;
    virtual void enableLoudness(bool enable) = 0;
    virtual void enableAnalogClick(bool enable) = 0;
    virtual void enableHardCut(bool enable) = 0;
    virtual void enableDropout(bool enable) = 0; // no effect
    virtual void enableClick(bool enable) = 0;   // no effect
    virtual void enableTick(bool enable) = 0;    // no effect
    // The DC detector's settings: after creation, before the first block.
    virtual void setDcStartSilenceMinLengthMs(float ms) = 0;
    virtual void setDcEndSilenceMinLengthMs(float ms) = 0;
    virtual void setDcStartEndRmsThresholdDb(float dB) = 0;
    virtual void setDropoutModel(void* model) = 0; // no effect
    virtual void setClickModel(void* model) = 0;   // no effect
    virtual void setTickModel(void* model) = 0;    // no effect
    // One block of frames x nbChannels interleaved, left-justified signed 32-bit samples:
    // 0 accepted (taken whole), -1 refused (null pointer, negative count, stream complete).
    // Throws std::runtime_error when the float buffer cannot be allocated.
    virtual int32_t process(int32_t* samples, int32_t frames) = 0;
    // The verdict once nbSamples frames are in, null before. Later calls give the same record.
    virtual qualiResults* check() = 0;
    virtual const char* getVersion() = 0;
    // Copy the issues into an array holding the record's count: 0, or -1 when nothing copied.
    virtual int32_t getDCIssues(dcIssue* issues) = 0;
    virtual int32_t getDropoutIssues(artifactIssue* issues) = 0; // -1
    virtual int32_t getClickIssues(artifactIssue* issues) = 0;   // -1
    virtual int32_t getTickIssues(artifactIssue* issues) = 0;    // -1
    virtual int32_t getAnalogClickIssues(aclickIssue* issues) = 0;
    virtual void setFileCorrupted(bool corrupted) = 0;
    virtual bool isFileCorruted() const = 0;
    virtual void serializeResults(nlohmann::ordered_json& json) const = 0;

    // Throw std::runtime_error for an unsupported description.
    static std::shared_ptr<VeriloxQuali> create(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample,
                                                uint64_t nbSamples);
    static VeriloxQuali* createRaw(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample,
                                   uint64_t nbSamples);
    static void* newModel(const char* path); // null
    static void loadModel(void* model);      // no effect
    static void deleteModel(void* model);    // no effect
};
