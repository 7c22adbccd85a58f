// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/WikipediaArticle.h"

#include "foundation/strings/HtmlText.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Strings.h"
#include "library/metadata/BiographyHtml.h"
#include "library/metadata/ReplyMembers.h"

#include <array>
#include <cctype>
#include <utility>

namespace Corvelane::Online {

namespace {

using namespace ArtistReply;

// The limit counts bytes, not characters, and covers the link's markup too, because the cut is
// made after the link has been put in.
constexpr std::size_t MaxLicenceBytes = 511;
constexpr const char* LicenceDeed = "https://creativecommons.org/licenses/by-sa/3.0/";
// The closing slash is part of the test: without it, a longer host name that merely begins the
// same way would also match.
constexpr std::string_view PictureHost = "https://upload.wikimedia.org/";

// The query goes in as it stands, so callers must have percent-encoded every value in it; the
// context's title already is.
std::string apiAddress(const WikipediaPageContext& context, const std::string& query)
{
    return context.base + "/w/api.php?" + query;
}

// Only A to Z change. The bytes of a multi-byte UTF-8 character all lie above that range and pass
// through whole, whatever the locale.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Strips spaces and newlines only. A text of nothing else becomes empty, which
// finishWikipediaBiography takes as no biography.
std::string trimmed(std::string text)
{
    const std::size_t first = text.find_first_not_of(" \n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
}

// Cut at `limit` bytes, never inside a character, nor inside the link.
std::string cutLicence(std::string text, std::size_t linkAt, std::size_t linkLength)
{
    if (text.size() <= MaxLicenceBytes)
        return text;
    // text[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
    // back, so a two-byte character at 510 and 511 goes as a whole and 510 bytes stay.
    std::size_t cut = MaxLicenceBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    // A cut inside the link would leave an anchor open in the page. With a link of 100 bytes at
    // 450, a cut at 511 falls inside it and moves back to 450; a cut exactly at the link's end
    // keeps it.
    if (linkAt != std::string::npos && cut > linkAt && cut < linkAt + linkLength)
        cut = linkAt;
    text.resize(cut);
    return text;
}

}  // namespace

std::string formatOneArgument(std::string_view format, std::string_view argument)
{
    const std::size_t at = format.find("%s");
    // Without a placeholder the argument is dropped, so a translation that lacks one gives a
    // licence line without its link.
    if (at == std::string_view::npos)
        return std::string(format);
    return std::string(format.substr(0, at)) + std::string(argument) + std::string(format.substr(at + 2));
}

std::optional<WikipediaArticleAddress> wikipediaArticleAddress(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    constexpr std::string_view domain = ".wikipedia.org";
    const std::size_t wiki = url.size() > 5 ? url.find("/wiki/") : std::string_view::npos;
    if (wiki == std::string_view::npos || url.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    const std::string_view host = url.substr(scheme.size(), wiki - scheme.size());
    // At least one character must stand before the domain, which also makes language[0] below a
    // valid read.
    if (host.size() <= domain.size() || host.substr(host.size() - domain.size()) != domain)
        return std::nullopt;
    const std::string_view language = host.substr(0, host.size() - domain.size());
    // The cast matters: islower is undefined for a negative char, which a byte above 0x7F can be.
    if (language.size() > 20 || !std::islower(static_cast<unsigned char>(language[0])))
        return std::nullopt;
    // Letters, digits and hyphens let "zh-min-nan" through. A dot, slash, colon or at sign fails,
    // so the text before the domain is one single host label: "en.m" is refused.
    for (char c : language)
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-')
            return std::nullopt;
    // Six is the length of "/wiki/". The query and fragment go before decoding, so
    // "Foo_Bar?x=1#Life" leaves "Foo_Bar", while an encoded question mark inside the title
    // survives.
    std::string_view title = url.substr(wiki + 6);
    title = title.substr(0, title.find_first_of("?#"));
    if (title.empty())
        return std::nullopt;
    // Decoding first keeps an encoded title from being encoded twice: "%26" becomes "&" and then
    // "%26" again, not "%2526". The base has no closing slash; apiAddress and the article link add
    // their own.
    return WikipediaArticleAddress{std::string(url.substr(0, wiki)), Util::percentEncode(Util::percentDecode(title))};
}

std::string biographySectionName(std::string_view base)
{
    std::string language = "en";
    const std::size_t dot = base.size() > 9 ? base.find('.', 9) : std::string_view::npos;
    if (dot != std::string_view::npos)
        language = std::string(base.substr(8, dot - 8));
    // These are compared with anchors that went through asciiLower, so ASCII letters must be
    // lower-case here, while other letters must have the case the anchor itself uses.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> names = {{
        {"fr", "biographie"},
        {"de", "leben"},
        {"es", "biographia"},
        {"ja", "\xE7\x94\x9F\xE6\xB6\xAF"},
        {"it", "biografia"},
        {"pt", "biografia"},
        {"pl", "\xC5\xBB" "yciorys"},
        {"ko", "\xEC\x83\x9D\xEC\x95\xA0"},
    }};
    // The codes in the table all have two letters; a longer one such as "simple" goes straight to
    // the English name.
    if (language.size() == 2)
        for (const auto& [code, name] : names)
            if (code == language)
                return std::string(name);
    return "biography";
}

void requestWikipediaBiography(const std::shared_ptr<ArtistMetadata>& record, ArtistCompletion completion,
                               WikipediaGet get)
{
    const auto address = record ? wikipediaArticleAddress(record->wikipediaUrl) : std::nullopt;
    // A null record, an address that is refused and an empty `get` all end here, before any
    // request is sent.
    if (!address || !get) {
        completion(false);
        return;
    }
    // Each handler of the chain carries its own copy of this context. The record is held weakly in
    // it, so a request under way does not keep a closed page's record alive.
    WikipediaPageContext context{record, std::move(completion), address->base, address->title, std::move(get)};
    const std::string url = apiAddress(context, "action=parse&page=" + context.title + "&format=json&prop=sections");
    context.get(url, onWikipediaSectionsReply(context));
}

ArtistReplyHandler onWikipediaSectionsReply(WikipediaPageContext context)
{
    // The completion is called once on each path: chainedHandler reports a lost record, a failed
    // transfer or a body that is no object, and the function below either completes or passes the
    // context on with one further request.
    return chainedHandler(context.record, context.completion,
                          [context](const std::shared_ptr<ArtistMetadata>&, const Value& document) {
                              const Value* parse = objectMember(document, "parse");
                              const Value* pageId = parse ? member(*parse, "pageid") : nullptr;
                              const Value* sections = parse ? arrayMember(*parse, "sections") : nullptr;
                              // The page id serves only the extract request, but it is demanded
                              // before the choice is made, so a reply without one fails even when
                              // it lists a fitting section.
                              if (!pageId || !pageId->IsInt64() || !sections) {
                                  context.completion(false);
                                  return;
                              }
                              const std::string name = biographySectionName(context.base);
                              std::optional<std::string> number;
                              // The first section whose anchor is similar enough decides, and the
                              // loop stops there even when that section has no usable number.
                              for (const Value& section : sections->GetArray()) {
                                  const Value* anchor = section.IsObject() ? stringMember(section, "anchor") : nullptr;
                                  // Anchors are capitalised ("Leben"); the similarity counts letter
                                  // case as an edit, which would leave every section unmatched.
                                  if (!anchor || Util::titleSimilarity(name, asciiLower(text(*anchor))) <= 0.9)
                                      continue;
                                  if (const Value* n = stringMember(section, "number"))
                                      number = text(*n);
                                  break;
                              }
                              // With no number, because nothing matched or the match had none, the
                              // article's extract is asked for instead. The page id goes along,
                              // since that reply files its pages by id.
                              if (number) {
                                  context.get(apiAddress(context, "action=parse&page=" + context.title +
                                                                      "&format=json&prop=text&section=" +
                                                                      Util::percentEncode(*number) +
                                                                      "&disableeditsection=true&disablestylededuplication=true"),
                                              onWikipediaSectionTextReply(context));
                              } else {
                                  context.get(apiAddress(context, "action=query&titles=" + context.title +
                                                                      "&format=json&prop=text"
                                                                      "&disableeditsection=true&disablestylededuplication=true"),
                                              onWikipediaExtractReply(context, pageId->GetInt64()));
                              }
                          });
}

ArtistReplyHandler onWikipediaSectionTextReply(WikipediaPageContext context)
{
    return chainedHandler(context.record, context.completion,
                          [context](const std::shared_ptr<ArtistMetadata>& record, const Value& document) {
                              const Value* parse = objectMember(document, "parse");
                              if (!parse) {
                                  context.completion(false);
                                  return;
                              }
                              const Value* html = nullptr;
                              if (const Value* textObject = objectMember(*parse, "text"))
                                  html = stringMember(*textObject, "*");
                              // A reply without the text is no failure: the biography stays as it
                              // was and the step goes on to the picture.
                              if (html) {
                                  std::string biography =
                                      trimmed(sanitiseBiographyHtml({html->GetString(), html->GetStringLength()}));
                                  // One opening tag goes, and only at the very start: "<p>Born"
                                  // becomes "Born". A text that is just the tag is left alone by
                                  // the size test.
                                  if (biography.size() > 3 && biography.compare(0, 3, "<p>") == 0)
                                      biography.erase(0, 3);
                                  record->biography = std::move(biography);
                              }
                              finishWikipediaBiography(context);
                          });
}

ArtistReplyHandler onWikipediaExtractReply(WikipediaPageContext context, std::int64_t pageId)
{
    return chainedHandler(context.record, context.completion,
                          [context, pageId](const std::shared_ptr<ArtistMetadata>& record, const Value& document) {
                              const Value* query = objectMember(document, "query");
                              if (!query) {
                                  context.completion(false);
                                  return;
                              }
                              const Value* pages = objectMember(*query, "pages");
                              // The pages object is keyed by the id in decimal. The temporary
                              // string lives until the end of this statement, which is as long as
                              // the lookup needs it.
                              const Value* page = pages ? objectMember(*pages, std::to_string(pageId).c_str()) : nullptr;
                              if (const Value* extract = page ? stringMember(*page, "extract") : nullptr)
                                  record->biography = trimmed(
                                      sanitiseBiographyHtml({extract->GetString(), extract->GetStringLength()}));
                              finishWikipediaBiography(context);
                          });
}

void finishWikipediaBiography(const WikipediaPageContext& context)
{
    // Only the weak reference arrives here, so the record is locked again, and kept for the rest
    // of the function.
    auto record = context.record.lock();
    if (!record) {
        context.completion(false);
        return;
    }
    if (!record->biography.empty() && !record->wikipediaUrl.empty()) {
        const std::string article = context.base + "/wiki/" + context.title;
        std::string link = "<a href=\"";
        link += LicenceDeed;
        link += "\">";
        link += Util::escapeHtml(Util::localizedString("WikipediaLicenseLinkTitle"));
        link += "</a>";
        // The translation is text: only its one placeholder is read, and what it says is escaped.
        const std::string holder = Util::escapeHtml(Util::localizedString("WikipediaLicenseHolder"));
        // The position is taken in the escaped text, the one the link goes into. Nothing before
        // the placeholder changes when it is replaced, so this is also where the link starts in
        // the finished line.
        const std::size_t linkAt = holder.find("%s");
        // The link goes in after the escaping; the other way round its own markup would show as
        // text.
        const std::string licence = cutLicence(formatOneArgument(holder, link), linkAt, link.size());
        std::string& biography = record->biography;
        biography += "\n<p><a href=\"";
        biography += Util::escapeHtml(article);
        biography += "\">";
        biography += Util::escapeHtml(Util::localizedString("WikipediaReadMore"));
        biography += "</a> <small>";
        biography += licence;
        biography += "</small></p>";
    }
    // The picture is asked for even when no biography was found, so a missing text does not cost
    // the page its image.
    requestWikipediaPicture(record, context);
}

void requestWikipediaPicture(const std::shared_ptr<ArtistMetadata>&, const WikipediaPageContext& context)
{
    // Section 0 is the part above the first heading, so only the lead's images are listed.
    context.get(apiAddress(context, "action=parse&page=" + context.title + "&format=json&prop=images&section=0"),
                onWikipediaImagesReply(context));
}

ArtistReplyHandler onWikipediaImagesReply(WikipediaPageContext context)
{
    return chainedHandler(context.record, context.completion,
                          [context](const std::shared_ptr<ArtistMetadata>&, const Value& document) {
                              const Value* parse = objectMember(document, "parse");
                              if (!parse) {
                                  context.completion(false);
                                  return;
                              }
                              const Value* images = arrayMember(*parse, "images");
                              // An article without images has still finished its step: the
                              // biography may be in, so this reports success.
                              if (!images || images->Empty() || !(*images)[0].IsString()) {
                                  context.completion(true);
                                  return;
                              }
                              // The list gives bare file names, while a title query needs the
                              // namespace in front. The whole is encoded afterwards because file
                              // names may hold spaces or ampersands.
                              const std::string file = "File:" + text((*images)[0]);
                              // "%7C" is an encoded "|", which separates the two properties asked
                              // for: the address and the licence data.
                              context.get(apiAddress(context, "action=query&titles=" + Util::percentEncode(file) +
                                                                  "&format=json&prop=imageinfo&iiprop=url%7Cextmetadata"),
                                          onWikipediaImageInfoReply(context.record, context.completion));
                          });
}

ArtistReplyHandler onWikipediaImageInfoReply(std::weak_ptr<ArtistMetadata> record, ArtistCompletion completion)
{
    return chainedHandler(std::move(record), completion,
                          [completion](const std::shared_ptr<ArtistMetadata>& strong, const Value& document) {
                              const Value* query = objectMember(document, "query");
                              if (!query) {
                                  completion(false);
                                  return;
                              }
                              const Value* pages = objectMember(*query, "pages");
                              // MediaWiki files a title that has no page on the wiki asked under a
                              // negative id, which is how a picture kept on Wikimedia Commons
                              // comes back. A file with a page of its own on that wiki is not
                              // looked at.
                              const Value* file = pages ? objectMember(*pages, "-1") : nullptr;
                              const Value* info = file ? arrayMember(*file, "imageinfo") : nullptr;
                              const Value* first = info && !info->Empty() && (*info)[0].IsObject() ? &(*info)[0] : nullptr;
                              const Value* meta = first ? objectMember(*first, "extmetadata") : nullptr;
                              const Value* copyrighted = meta ? objectMember(*meta, "Copyrighted") : nullptr;
                              const Value* value = copyrighted ? stringMember(*copyrighted, "value") : nullptr;
                              if (value) {
                                  const std::string lower = asciiLower(text(*value));
                                  // `value` was reached through `first`, so `first` cannot be null
                                  // here.
                                  const Value* url = stringMember(*first, "url");
                                  // The page later downloads the address: only the encyclopaedia's own
                                  // file host is taken.
                                  if (lower == "false" && url && text(*url).compare(0, PictureHost.size(), PictureHost) == 0)
                                      strong->pictureUrl = text(*url);
                              }
                              completion(true);
                          });
}

}  // namespace Corvelane::Online
