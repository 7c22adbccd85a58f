// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VERILOXQUALI_C_H
#define VERILOXQUALI_C_H

/* The analysis as plain functions, for callers that cannot use the class. A handle comes from
 * vxqCreateInstance and lives until vxqDeleteInstance; the calling order is that of the class:
 * create, settings, one vxqProcess per block, vxqCheck, then the getters or the JSON, delete.
 * No exception leaves these functions. */

#include "analysis/src/veriloxquali/QualiRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* vxqHandle;

/* NULL for an unsupported description or when memory runs out. */
VXQ_EXPORT vxqHandle vxqCreateInstance(uint32_t nbChannels, uint32_t sampleRate, uint32_t bitsPerSample,
                                       uint64_t nbSamples);
/* A NULL handle is ignored. */
VXQ_EXPORT void vxqDeleteInstance(vxqHandle handle);
VXQ_EXPORT void* vxqCreateModel(const char* path); /* NULL */
VXQ_EXPORT void vxqLoadModel(void* model);         /* no effect */
VXQ_EXPORT void vxqDeleteModel(void* model);       /* no effect */
VXQ_EXPORT void vxqEnableBitResolution(vxqHandle handle, bool enable);
VXQ_EXPORT void vxqEnableChannel(vxqHandle handle, bool enable);
VXQ_EXPORT void vxqEnableDcDetection(vxqHandle handle, bool enable);
VXQ_EXPORT void vxqEnableBandwidth(vxqHandle handle, bool enable);
VXQ_EXPORT void vxqEnableLoudness(vxqHandle handle, bool enable);
VXQ_EXPORT void vxqEnableAnalogClick(vxqHandle handle, bool enable);
VXQ_EXPORT void vxqEnableDropout(vxqHandle handle, bool enable); /* no effect */
VXQ_EXPORT void vxqEnableClick(vxqHandle handle, bool enable);   /* no effect */
VXQ_EXPORT void vxqEnableTick(vxqHandle handle, bool enable);    /* no effect */
VXQ_EXPORT void vxqSetDropoutModel(vxqHandle handle, void* model); /* no effect */
VXQ_EXPORT void vxqSetClickModel(vxqHandle handle, void* model);   /* no effect */
VXQ_EXPORT void vxqSetTickModel(vxqHandle handle, void* model);    /* no effect */
/* 0 accepted, -1 refused (also when memory or a thread cannot be had). */
VXQ_EXPORT int32_t vxqProcess(vxqHandle handle, int32_t* samples, int32_t frames);
/* The object's record (it dies with the object), NULL while frames are missing. */
VXQ_EXPORT qualiResults* vxqCheck(vxqHandle handle);
VXQ_EXPORT const char* getVeriloxVersion(vxqHandle handle); /* "2.2.5" */
/* Copy into an array of the record's count: 0, or -1 when nothing is copied. */
VXQ_EXPORT int32_t vxqGetDCIssues(vxqHandle handle, dcIssue* issues);
VXQ_EXPORT int32_t vxqGetDropoutIssues(vxqHandle handle, artifactIssue* issues); /* -1 */
VXQ_EXPORT int32_t vxqGetClickIssues(vxqHandle handle, artifactIssue* issues);   /* -1 */
VXQ_EXPORT int32_t vxqGetTickIssues(vxqHandle handle, artifactIssue* issues);    /* -1 */
VXQ_EXPORT int32_t vxqGetAnalogClickIssues(vxqHandle handle, aclickIssue* issues);
/* Compact JSON, NUL-terminated, owned by the caller (release with free); NULL on failure. */
VXQ_EXPORT char* vxqGetResultsInJson(vxqHandle handle);

#ifdef __cplusplus
}
#endif

#endif
