// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VERILOXQUALI_QUALIRECORDS_H
#define VERILOXQUALI_QUALIRECORDS_H

/* The records and enumerations that cross the library's boundary, shared by the class
 * interface and the plain functions. Plain C: the plain functions' header compiles as C, and
 * the application reads qualiResults field by field, so order and widths are pinned (see
 * VxQuali.cpp). */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define VXQ_EXPORT __attribute__((visibility("default")))
#else
#define VXQ_EXPORT
#endif

typedef enum qualityType {
    lowRes = 0,
    mp3_64kbps = 1,
    mp3_96kbps = 2,
    mp3_128kbps = 3,
    mp3_192kbps = 4,
    mp3_256kbps = 5,
    mp3_320kbps = 6,
    cd = 7,
    semiHiRes88k = 8,
    hiRes88k = 9,
    semiHiRes96k = 10,
    hiRes96k = 11,
    semiHiRes192k = 12,
    hiRes192k = 13
} qualityType;

typedef enum bandwidthIssue { bwNone = 0, bwLossy = 1, bwUpsampled = 2, bwSemiHires = 3 } bandwidthIssue;

typedef enum channelIssue { chNone = 0, chMono = 1, chMuted = 2, chPhaseInverted = 3, chEmpty = 4 } channelIssue;

typedef enum dcIssueType { digitalSilence = 0, analogSilence = 1, startSilence = 2, endSilence = 3 } dcIssueType;

#define VXQ_SPECTRUM_BINS 512

typedef struct qualiResults {
    bool qualityIsOk;
    qualityType announcedQuality;
    qualityType equivalentQuality;
    bool bitResolutionIsOk;
    uint8_t usedBits;
    bool bandwidthIsOk;
    bool whiteNoise;
    bandwidthIssue bwIssue;
    int32_t detectedBandwidth;
    bool semiHires;
    float spectrumFrequencies[VXQ_SPECTRUM_BINS];
    float spectrumDb[VXQ_SPECTRUM_BINS];
    bool dcIsOk;
    int32_t dcNbIssues;
    bool channelIsOk;
    channelIssue chIssue;
    float lufs;
    float dbfs;
    bool analogClickIsOk;
    int32_t analogClickNbIssues;
    bool hardCutIsOk;
    bool isStartHardCut;
    bool isEndHardCut;
} qualiResults;

typedef struct dcIssue {
    uint32_t channel;
    uint32_t type; /* a dcIssueType */
    uint32_t startMs;
    uint32_t endMs;
} dcIssue;

typedef struct aclickIssue {
    uint32_t channel;
    uint32_t startMs;
    uint32_t endMs;
} aclickIssue;

/* One dropout, click or tick issue: no detector fills it. */
typedef struct artifactIssue {
    uint32_t channel;
    uint32_t startMs;
    uint32_t endMs;
} artifactIssue;

#endif
