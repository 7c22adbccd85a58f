// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/metadata/ArtistLookup.h"

#include "foundation/strings/Languages.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "streaming/net/HttpClient.h"

namespace Corvelane::Online {

namespace {

// Checks the input of an artist lookup step, builds its address and sends one GET whose reply
// handler takes over the record and the completion. The Wikipedia step reads the record's
// `wikiDataUrl`, so that must be filled in first. Slashes at the end of a service address are cut
// because each path added to it begins with one.
std::string withoutTrailingSlash(std::string address)
{
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

}  // namespace

void requestArtistRecord(Net::HttpClient& client, const std::string& serviceAddress, const std::string& token,
                         const std::shared_ptr<ArtistMetadata>& record, ArtistCompletion completion)
{
    // The null test comes before the name is read, so a missing record also ends in
    // completion(false).
    if (serviceAddress.empty() || !record || record->queryName.empty()) {
        completion(false);
        return;
    }
    client.sendGet(withoutTrailingSlash(serviceAddress) + "/api/metadata/artist/" + Util::percentEncode(record->queryName),
                   token, onArtistReply(record, std::move(completion)));
}

void requestWikipediaArticle(Net::HttpClient& client, const std::string& wikidataAddress,
                             const std::shared_ptr<ArtistMetadata>& record, ArtistCompletion completion,
                             std::string language)
{
    // A null record yields an empty id and so takes the same exit as an unusable Wikidata address.
    const std::string entityId = record ? wikidataEntityId(record->wikiDataUrl) : std::string();
    if (wikidataAddress.empty() || entityId.empty()) {
        completion(false);
        return;
    }
    if (language.empty())
        language = Util::preferredUiLanguage();
    if (language.empty())
        language = Util::currentLocaleId();
    client.get(withoutTrailingSlash(wikidataAddress) + "/wiki/Special:EntityData/" + entityId + ".json",
               onWikidataReply(record, std::move(completion), entityId, wikipediaSiteId(language)));
}

WikipediaGet wikipediaGetThrough(std::shared_ptr<Net::HttpClient> client)
{
    // The returned function shares ownership of the client, which therefore lives as long as a
    // copy of the function does.
    return [client = std::move(client)](const std::string& url, ArtistReplyHandler handler) {
        client->get(url, std::move(handler));
    };
}

}  // namespace Corvelane::Online
