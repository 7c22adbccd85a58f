// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last two steps of an artist details page's online lookups, over the artist's Wikipedia
// article: the biography (the section named for it in the article's language, else the
// article's extract), made safe to show and followed by a read-more link and a licence line;
// then the lead picture, kept only when its file states that it is not copyrighted. The
// handlers send the next request themselves through `get`, and the step ends in exactly one
// call of its completion.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/metadata/ArtistMetadata.h"

namespace Corvelane::Online {

// Sends a GET to `url` and hands the reply to `handler` (the HTTP client's completion queue).
using WikipediaGet = std::function<void(const std::string& url, ArtistReplyHandler handler)>;

struct WikipediaPageContext {
    std::weak_ptr<ArtistMetadata> record;
    ArtistCompletion completion;
    std::string base;   // "https://<language>.wikipedia.org"
    std::string title;  // percent-encoded
    WikipediaGet get;
};

struct WikipediaArticleAddress {
    std::string base;
    std::string title;
};

// The base and title of an article address. The address comes from an outside reply: only
// https on a "<language>.wikipedia.org" host is taken, and the title is decoded and encoded
// again so that it cannot add parameters to the requests it goes into.
std::optional<WikipediaArticleAddress> wikipediaArticleAddress(std::string_view wikipediaUrl);
// The biography section's anchor for the article's language, taken from its host.
std::string biographySectionName(std::string_view base);

// Starts the biography step for the record's `wikipediaUrl`; reports false at once when the
// address is not one of a Wikipedia article.
void requestWikipediaBiography(const std::shared_ptr<ArtistMetadata>& record, ArtistCompletion completion,
                               WikipediaGet get);

ArtistReplyHandler onWikipediaSectionsReply(WikipediaPageContext context);
ArtistReplyHandler onWikipediaSectionTextReply(WikipediaPageContext context);
ArtistReplyHandler onWikipediaExtractReply(WikipediaPageContext context, std::int64_t pageId);
// Adds the read-more link and the licence line to a biography found, then asks for the picture.
void finishWikipediaBiography(const WikipediaPageContext& context);

void requestWikipediaPicture(const std::shared_ptr<ArtistMetadata>& record, const WikipediaPageContext& context);
ArtistReplyHandler onWikipediaImagesReply(WikipediaPageContext context);
ArtistReplyHandler onWikipediaImageInfoReply(std::weak_ptr<ArtistMetadata> record, ArtistCompletion completion);

// `format` with its first "%s" replaced by `argument`; nothing else in it is read.
std::string formatOneArgument(std::string_view format, std::string_view argument);

}  // namespace Corvelane::Online
