// SPDX-License-Identifier: GPL-3.0-or-later
// Track objects from stored documents and from remote clients, written back as read.

#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/JsonFuzz.h"
#include "fuzz/support/JsonOutput.h"
#include "library/tracks/Track.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(track_json)
{
    Fuzz::forEachJsonRecord(data, size, [](const Data::JsonValue& value) {
        for (const bool remote : {false, true}) {
            try {
                Data::Track track = remote ? Data::Track::fromRemoteJson(nullptr, value)
                                           : Data::Track::fromJson(nullptr, value);
                Fuzz::JsonOutput out;
                track.toJson(out.writer, false, false);
                Fuzz::JsonOutput reference;
                track.toJson(reference.writer, true, false);
            } catch (const std::exception&) {
            }
        }
    });
    return 0;
}
