// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HRA session and catalogue replies judged apart from the client, so that what the
// client does with a reply depends on a pure reading of its bytes (and the fuzz entries can
// feed them anything). Any thread.

#include "foundation/records/JsonTypes.h"
#include "streaming/client/StreamingServiceClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

struct SelectionItem;

// What a login reply grants. Failure: `line` is the log line, `detail` what the caller hears.
struct HraLoginOutcome {
    bool accepted = false;
    std::string detail;
    std::string line;
    std::string userId;
    std::string sessionId;
    std::string country;
    bool subscribed = false;
    std::optional<std::string> subscriptionName;
};
// `root` is the parsed body, nullptr when it is not a JSON object.
HraLoginOutcome hraReadLoginReply(const Data::JsonValue* root);

// What a keep-alive reply renews: nothing (with its line) or the session id and, when
// readable, the user id (a line says when it is not).
struct HraKeepAliveOutcome {
    std::optional<std::string> sessionId;
    std::optional<std::string> userId;
    bool userIdUnrecognized = false;
    std::vector<std::string> lines;
};
HraKeepAliveOutcome hraReadKeepAliveReply(const Data::JsonValue* root);

// The album entries of a quick-search "data" object: all counted, the first `limit` read.
StreamingServiceClient::SearchResults hraSearchResults(const Data::JsonValue& data, std::int64_t limit);

// Category objects: a member holding "prefix" is a category, one without is a group of them
// (one level only); each category needs "prefix" and `titleKey` as texts.
void hraReadCategoryObjects(const Data::JsonValue& root, const std::string& titleKey, std::uint32_t flags,
                            std::vector<SelectionItem>& items);
// A category list of kinds 0 to 3 from its enveloped reply; nothing when it is unusable (the
// log line, if any, in `line`).
std::optional<std::vector<SelectionItem>> hraCategoryList(std::uint32_t kind, bool playlistGenres,
                                                        const Data::JsonValue* root, std::string& line);

}  // namespace Corvelane::Streaming
