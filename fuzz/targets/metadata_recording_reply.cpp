// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata service's reply to a recording lookup, read into candidate matches.

#include <string_view>

#include "fuzz/support/FuzzTarget.h"
#include "library/metadata/MetadataReplies.h"

CORVELANE_FUZZ_TARGET(metadata_recording_reply)
{
    const auto reply = Corvelane::Online::parseRecordingReply(
        std::string_view(reinterpret_cast<const char*>(data), size), "0f3c2b1a-5d4e-4f6a-8b7c-9d0e1f2a3b4c");
    for (const auto& match : reply.candidates)
        if (match.recordingMbid.empty())
            __builtin_trap();
    return 0;
}
