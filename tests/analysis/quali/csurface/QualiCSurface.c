// SPDX-License-Identifier: GPL-3.0-or-later
/* A whole analysis through the plain functions from a C program linked against
 * libVeriloxQuali.so alone: proves the surface is plain C and usable without the class.
 * Prints one line per check and "N passed, N failed" at the end; exits non-zero on a failure. */

#include "analysis/src/veriloxquali_wrapper/VeriloxQualiC.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Synthesises three seconds of stereo audio, feeds it block by block to one analysis handle, then
// reads back the verdict, the issue arrays and the JSON text. The order matters: the refused calls
// come before the real frames, so the full feed that follows also shows that they used up none of
// the announced length. The checks add to two shared counters, which decide the final exit status.
static int passed, failed;

// A failed check is counted and printed but does not stop the run, so main tests a pointer again
// before using it.
static void expect(int condition, const char* what)
{
    if (condition) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

int main(void)
{
    enum { rate = 44100, frames = 44100 * 3, block = 10000 };
    int32_t* samples = malloc(sizeof(int32_t) * frames * 2);
    if (!samples) return 2;
    /* Stereo: a 1 kHz tone on the left, a 300 Hz tone on the right, faded in and out to 0. */
    for (int f = 0; f < frames; ++f) {
        double gain = 1.0;
        // The ramps last 441 frames, 10 ms at this rate: frame 0 has gain 0, frame 220 about 0.5,
        // and the last frame is 0 again, as the hard cut check needs.
        if (f < 441) gain = f / 441.0;
        if (frames - 1 - f < 441) gain = (frames - 1 - f) / 441.0;
        double left = 0.3 * gain * sin(2 * M_PI * 1000.0 * f / rate);
        double right = 0.3 * gain * sin(2 * M_PI * 300.0 * f / rate);
        // The 16-bit value fills the upper half of the 32-bit sample: 9830 becomes 644218880.
        // Multiplying also holds for negative values, where a left shift is undefined in C.
        samples[2 * f] = (int32_t)lround(left * 32767) * 65536;
        samples[2 * f + 1] = (int32_t)lround(right * 32767) * 65536;
    }

    expect(vxqCreateInstance(7, rate, 16, frames) == NULL, "seven channels give a null handle");
    expect(vxqCreateInstance(2, 32000, 16, frames) == NULL, "32000 Hz gives a null handle");
    expect(vxqCreateInstance(2, rate, 8, frames) == NULL, "8 bits give a null handle");
    expect(vxqCreateModel("model") == NULL, "no model");
    vxqDeleteInstance(NULL);

    vxqHandle h = vxqCreateInstance(2, rate, 16, frames);
    expect(h != NULL, "a supported description gives a handle");
    if (!h) return 1;
    expect(strcmp(getVeriloxVersion(h), "2.2.5") == 0, "version 2.2.5");
    vxqEnableDropout(h, true);
    vxqEnableClick(h, true);
    vxqEnableTick(h, true);
    vxqSetClickModel(h, NULL);
    expect(vxqGetDropoutIssues(h, NULL) == -1, "no dropout issues");
    expect(vxqProcess(h, NULL, block) == -1, "a null block is refused");
    expect(vxqProcess(h, samples, -1) == -1, "a negative count is refused");
    expect(vxqCheck(h) == NULL, "no verdict before the frames are in");
    for (int f = 0; f < frames; f += block) {
        // 132300 frames make 13 full blocks and a last one of 2300; a full last block would read
        // beyond the buffer.
        int n = frames - f < block ? frames - f : block;
        expect(vxqProcess(h, samples + 2 * f, n) == 0, "a block is accepted");
    }
    expect(vxqProcess(h, samples, block) == -1, "a block past the end is refused");

    const qualiResults* r = vxqCheck(h);
    expect(r != NULL, "a verdict");
    if (!r) return 1;
    expect(r->channelIsOk && r->chIssue == chNone, "independent channels");
    expect(r->hardCutIsOk, "faded ends");
    expect(r->announcedQuality == cd, "announced Cd");
    // 20 * log10(0.3) is about -10.46 dB.
    expect(fabsf(r->dbfs - 20.0f * log10f(0.3f)) < 0.01f, "sample peak of the tones");
    expect(r->lufs < -10.0f && r->lufs > -14.0f, "loudness of two 0.3 tones");
    // 44100 / 1024 is about 43.07 Hz, the expected distance between bins.
    expect(r->spectrumFrequencies[1] > 43.0f && r->spectrumFrequencies[1] < 43.1f, "spectrum bins");

    aclickIssue clicks[4];
    expect(vxqGetAnalogClickIssues(h, NULL) == -1, "a null array copies nothing");
    expect(vxqGetAnalogClickIssues(h, clicks) == (r->analogClickNbIssues ? 0 : -1), "click copy follows the count");
    dcIssue dc[4];
    expect(vxqGetDCIssues(h, dc) == (r->dcNbIssues ? 0 : -1), "DC copy follows the count");

    char* first = vxqGetResultsInJson(h);
    char* second = vxqGetResultsInJson(h);
    expect(first && second && first != second, "two separate buffers");
    if (first && second) {
        size_t length = strlen(first);
        expect(strcmp(first, second) == 0, "the same text twice");
        // The length test comes first because length - 1 would wrap round on an empty text.
        expect(length > 2 && first[0] == '{' && first[length - 1] == '}', "one JSON object");
        expect(strchr(first, '\n') == NULL, "one line");
        expect(strstr(first, "\"Quality\":") != NULL, "a quality section");
        printf("%s\n", first);
    }
    // The caller owns both texts; free accepts a null one.
    free(first);
    free(second);
    vxqDeleteInstance(h);
    free(samples);
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
