// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/veriloxquali_wrapper/VeriloxQualiC.h"

#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>

namespace {
// Turns plain C calls into calls on the VeriloxQuali object that the handle points to.
// vxqCreateInstance hands out the object's own address as a void*, this helper casts it back, and
// vxqDeleteInstance deletes it. The object carries all state between calls, and the functions here
// keep none. Creating, processing, checking and writing JSON turn an exception into NULL or -1.
// The handle is used without a null test except on deletion, so a caller has to test the result of
// vxqCreateInstance first.
VeriloxQuali* object(vxqHandle handle) { return static_cast<VeriloxQuali*>(handle); }
} // namespace

extern "C" {

vxqHandle vxqCreateInstance(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample, uint64_t nbSamples)
{
    // A caller in C cannot catch: a refused description becomes a null handle.
    try {
        return VeriloxQuali::createRaw(nbChannels, sampleRate, bitsPerSample, nbSamples);
    } catch (...) {
        return nullptr;
    }
}

// Deleting a null pointer does nothing in C++, so the NULL of a failed creation may be passed
// here.
void vxqDeleteInstance(vxqHandle handle) { delete object(handle); }
void* vxqCreateModel(const char*) { return nullptr; }
void vxqLoadModel(void*) {}
void vxqDeleteModel(void*) {}
void vxqEnableBitResolution(vxqHandle handle, bool enable) { object(handle)->enableBitResolution(enable); }
void vxqEnableChannel(vxqHandle handle, bool enable) { object(handle)->enableChannel(enable); }
void vxqEnableDcDetection(vxqHandle handle, bool enable) { object(handle)->enableDcDetection(enable); }
void vxqEnableBandwidth(vxqHandle handle, bool enable) { object(handle)->enableBandwidth(enable); }
void vxqEnableLoudness(vxqHandle handle, bool enable) { object(handle)->enableLoudness(enable); }
void vxqEnableAnalogClick(vxqHandle handle, bool enable) { object(handle)->enableAnalogClick(enable); }
void vxqEnableDropout(vxqHandle, bool) {}
void vxqEnableClick(vxqHandle, bool) {}
void vxqEnableTick(vxqHandle, bool) {}
void vxqSetDropoutModel(vxqHandle, void*) {}
void vxqSetClickModel(vxqHandle, void*) {}
void vxqSetTickModel(vxqHandle, void*) {}

int32_t vxqProcess(vxqHandle handle, int32_t* samples, int32_t frames)
{
    // A thrown error and a refused block both come back as -1, so the caller cannot tell them
    // apart.
    try {
        return object(handle)->process(samples, frames);
    } catch (...) {
        return -1;
    }
}

qualiResults* vxqCheck(vxqHandle handle)
{
    // The verdict appends to the issue lists, which can run out of memory.
    try {
        return object(handle)->check();
    } catch (...) {
        return nullptr;
    }
}
const char* getVeriloxVersion(vxqHandle handle) { return object(handle)->getVersion(); }
int32_t vxqGetDCIssues(vxqHandle handle, dcIssue* issues) { return object(handle)->getDCIssues(issues); }
// Unlike the dropout, click and tick switches above, these three getters reach the object, so they
// need a live handle.
int32_t vxqGetDropoutIssues(vxqHandle handle, artifactIssue* issues) { return object(handle)->getDropoutIssues(issues); }
int32_t vxqGetClickIssues(vxqHandle handle, artifactIssue* issues) { return object(handle)->getClickIssues(issues); }
int32_t vxqGetTickIssues(vxqHandle handle, artifactIssue* issues) { return object(handle)->getTickIssues(issues); }
int32_t vxqGetAnalogClickIssues(vxqHandle handle, aclickIssue* issues)
{
    return object(handle)->getAnalogClickIssues(issues);
}

char* vxqGetResultsInJson(vxqHandle handle)
{
    try {
        nlohmann::ordered_json json;
        object(handle)->serializeResults(json);
        // An indent of -1 puts everything on one line, and false leaves UTF-8 text unescaped. The
        // strict handler throws on invalid UTF-8, which ends in the NULL below.
        const std::string text = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
        // Taken from the C allocator because the caller releases it with free. The extra byte is
        // already zero and ends the string: a text of 2 characters takes 3 bytes, and the copy
        // fills the first 2.
        char* buffer = static_cast<char*>(std::calloc(text.size() + 1, 1));
        if (!buffer) return nullptr;
        std::memcpy(buffer, text.data(), text.size());
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
