// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata service's reply to a fingerprint lookup, read into candidate matches.

#include <string_view>

#include "fuzz/support/FuzzTarget.h"
#include "library/metadata/MetadataReplies.h"

CORVELANE_FUZZ_TARGET(metadata_fingerprint_reply)
{
    const auto reply =
        Corvelane::Online::parseFingerprintReply(std::string_view(reinterpret_cast<const char*>(data), size));
    // A reply that could not be read never yields candidates.
    if (!reply.problem.empty() && !reply.candidates.empty())
        __builtin_trap();
    return 0;
}
