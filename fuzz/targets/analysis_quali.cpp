// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis library driven by arbitrary descriptions and blocks: a description (channel
// count, rate, depth, length and detector switches, valid or not), then blocks of any frame
// count (zero and negative included) with arbitrary sample words, then the verdict, the issue
// copies and the JSON document.

#include "analysis/src/veriloxquali/VeriloxQuali.h"
#include "analysis/src/veriloxquali_wrapper/VeriloxQualiC.h"
#include "fuzz/support/FuzzTarget.h"

#include <cstdlib>
#include <cstring>
#include <vector>

CORVELANE_FUZZ_TARGET(analysis_quali)
{
    if (size < 6) return 0;
    static const uint32_t rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 32000, 0};
    static const uint32_t depths[] = {16, 24, 32, 8};
    const uint32_t channels = data[0] % 8;
    const uint32_t rate = rates[data[1] % 8];
    const uint32_t bits = depths[data[2] % 4];
    const uint64_t frames = static_cast<uint64_t>(data[3]) | static_cast<uint64_t>(data[4]) << 8;
    const uint8_t switches = data[5];
    vxqHandle handle = vxqCreateInstance(channels, rate, bits, frames);
    if (!handle) return 0;
    vxqEnableBitResolution(handle, switches & 1);
    vxqEnableChannel(handle, switches & 2);
    vxqEnableDcDetection(handle, switches & 4);
    vxqEnableBandwidth(handle, switches & 8);
    vxqEnableLoudness(handle, switches & 16);
    vxqEnableAnalogClick(handle, switches & 32);
    static_cast<VeriloxQuali*>(handle)->enableHardCut(switches & 64);

    size_t at = 6;
    std::vector<int32_t> block;
    while (at + 2 <= size) {
        int16_t count;
        std::memcpy(&count, data + at, 2);
        at += 2;
        const size_t words = count > 0 ? static_cast<size_t>(count) * channels : 0;
        block.assign(words, 0);
        // Sample words from the input, repeated when it runs short.
        const size_t available = size - at;
        for (size_t i = 0; i < words && available >= 4; ++i) std::memcpy(&block[i], data + at + (4 * i) % (available & ~size_t{3}), 4);
        at += std::min(available, words * 4);
        vxqProcess(handle, count > 0 ? block.data() : (count == 0 ? nullptr : block.data()), count);
    }
    if (const qualiResults* r = vxqCheck(handle)) {
        std::vector<dcIssue> dc(static_cast<size_t>(r->dcNbIssues > 0 ? r->dcNbIssues : 0));
        std::vector<aclickIssue> clicks(static_cast<size_t>(r->analogClickNbIssues > 0 ? r->analogClickNbIssues : 0));
        vxqGetDCIssues(handle, dc.data());
        vxqGetAnalogClickIssues(handle, clicks.data());
    }
    std::free(vxqGetResultsInJson(handle));
    vxqDeleteInstance(handle);
    return 0;
}
