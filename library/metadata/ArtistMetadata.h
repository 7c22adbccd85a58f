// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record an artist details page fills from online sources, one step after the other: the
// metadata service's artist record, then the artist's Wikipedia article named by Wikidata.
// Each step's reply handler writes the record and ends in exactly one call of the step's
// completion; handlers hold only weak references, so a reply that arrives after the page let
// the record go changes nothing and reports false.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Online {

enum class ArtistType : std::int32_t { Person = 1, Group = 2, Other = 3, Character = 4, Orchestra = 5, Choir = 6 };

// Exact, case-sensitive reply texts; any other text gives no value.
std::optional<ArtistType> artistTypeFromString(std::string_view text);

struct ArtistMetadata {
    std::string name;
    std::string sortName;
    ArtistType type = ArtistType::Person;
    std::string area;
    std::int64_t beginDate = 0;
    // How many numbers the date text gave: 1 to 3; 0 when it did not start with one; -1 when
    // it was empty.
    std::int32_t beginDatePrecision = 0;
    std::int64_t endDate = 0;
    std::int32_t endDatePrecision = 0;
    bool ended = false;
    std::string beginArea;
    std::string endArea;
    std::string biography;
    std::string pictureUrl;
    std::string queryName;
    std::string wikiDataUrl;
    std::string wikipediaUrl;
};

using ArtistCompletion = std::function<void(bool found)>;
// The HTTP client's completion: (ok, status, body length, body, response headers).
using ArtistReplyHandler = std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                              const std::map<std::string, std::string>& headers)>;

// The handler of the metadata service's artist reply.
ArtistReplyHandler onArtistReply(std::weak_ptr<ArtistMetadata> record, ArtistCompletion completion);

// The Wikidata entity id named by an entity page address ("…/wiki/Q1234"): "Q" and digits
// only; empty otherwise.
std::string wikidataEntityId(std::string_view wikiDataUrl);
// The Wikipedia site id for a language or locale text ("pt-BR", "fr_CH" → "ptwiki", "frwiki").
std::string wikipediaSiteId(std::string_view languageOrLocale);
// The handler of the entity data reply: picks the article in `siteId`, else the English
// one, else the first listed.
ArtistReplyHandler onWikidataReply(std::weak_ptr<ArtistMetadata> record, ArtistCompletion completion,
                                   std::string entityId, std::string siteId);

}  // namespace Corvelane::Online
