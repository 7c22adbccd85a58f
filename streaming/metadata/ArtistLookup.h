// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first two steps of an artist details page's online lookups: the metadata service's
// artist record, then the Wikipedia article that the artist's Wikidata entity names. Every
// outside address is a setting; a step whose address is not set, or whose input is not
// usable, reports false at once. Each step ends in exactly one call of its completion, on
// the HTTP client's completion queue (or inline when it sends nothing).

#include <memory>
#include <string>

#include "library/metadata/ArtistMetadata.h"
#include "library/metadata/WikipediaArticle.h"

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Online {

// GET <serviceAddress>/api/metadata/artist/<percent-encoded queryName>; `token`, when not
// empty, goes out as a bearer authorisation.
void requestArtistRecord(Net::HttpClient& client, const std::string& serviceAddress, const std::string& token,
                         const std::shared_ptr<ArtistMetadata>& record, ArtistCompletion completion);

// GET <wikidataAddress>/wiki/Special:EntityData/<entity id>.json for the entity the record's
// `wikiDataUrl` names (only its id is taken from it, never its host). `language` picks the
// article; empty: the interface language, else the locale.
void requestWikipediaArticle(Net::HttpClient& client, const std::string& wikidataAddress,
                             const std::shared_ptr<ArtistMetadata>& record, ArtistCompletion completion,
                             std::string language = {});

// The Wikipedia steps' requests through `client` (see requestWikipediaBiography).
WikipediaGet wikipediaGetThrough(std::shared_ptr<Net::HttpClient> client);

}  // namespace Corvelane::Online
