// SPDX-License-Identifier: GPL-3.0-or-later
// The Wikipedia replies of the artist details page: sections, section text, extract, images
// and image information, each handler either asking for the next page or reporting exactly
// once, and whatever biography it keeps free of scripts and attributes.

#include <memory>
#include <string>

#include "fuzz/support/FuzzTarget.h"
#include "library/metadata/BiographyHtml.h"
#include "library/metadata/WikipediaArticle.h"

CORVELANE_FUZZ_TARGET(wikipedia_article_reply)
{
    using namespace Corvelane::Online;
    auto record = std::make_shared<ArtistMetadata>();
    record->wikipediaUrl = "https://en.wikipedia.org/wiki/Ann";
    int calls = 0;
    int sent = 0;
    WikipediaPageContext context{record, [&](bool) { ++calls; }, "https://en.wikipedia.org", "Ann",
                                 [&](const std::string&, ArtistReplyHandler) { ++sent; }};
    const ArtistReplyHandler handlers[] = {
        onWikipediaSectionsReply(context), onWikipediaSectionTextReply(context), onWikipediaExtractReply(context, 7),
        onWikipediaImagesReply(context), onWikipediaImageInfoReply(record, context.completion)};
    for (const ArtistReplyHandler& handler : handlers) {
        const int before = calls + sent;
        handler(true, 200, size, data, {});
        if (calls + sent != before + 1)
            __builtin_trap();
        if (record->biography.find("<script") != std::string::npos)
            __builtin_trap();
    }
    const std::string clean = sanitiseBiographyHtml({reinterpret_cast<const char*>(data), size});
    // Only attribute-free tags survive: a '<' is always followed by a kept name.
    for (std::size_t at = clean.find('<'); at != std::string::npos; at = clean.find('<', at + 1)) {
        const std::size_t end = clean.find('>', at);
        if (end == std::string::npos || clean.find_first_of(" =\"'", at) < end)
            __builtin_trap();
    }
    if (clean.size() > MaxBiographyBytes)
        __builtin_trap();
    return 0;
}
