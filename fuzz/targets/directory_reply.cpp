// SPDX-License-Identifier: GPL-3.0-or-later
// A reply of the radio and podcast directory read by every reader that takes one: a list page
// of each kind, a radio record, a play record, filter values of each kind, a feed with its
// episodes and an episode play target.

#include "streaming/client/ReplyJson.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/radio/DirectoryFilters.h"
#include "streaming/radio/DirectoryReading.h"
#include "streaming/radio/PodcastRecords.h"
#include "streaming/radio/RadioRecords.h"

#include <new>

using namespace Corvelane;
using namespace Corvelane::Streaming;

CORVELANE_FUZZ_TARGET(directory_reply)
{
    const char* text = reinterpret_cast<const char*>(data);
    try {
        for (const bool podcasts : {false, true}) readDirectoryPage(text, size, podcasts);
        {
            const ReplyDocument document(data, size);
            if (const Data::JsonValue* root = document.object()) {
                readRadioRecord(*root, 1234);
                readRadioRecord(*root, 18446744073709551615u);
            }
            readRadioPlay(document.object());
        }
        for (const auto kind : {RadioSelectionKind::place, RadioSelectionKind::language, RadioSelectionKind::genre}) {
            readFilterValuePage(text, size, kind, "", "https://p");
            readFilterValuePage(text, size, kind, "12", "https://p");
        }
        readFeed(text, size, 42);
        readEpisodePlay(text, size, "7001/9");
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
