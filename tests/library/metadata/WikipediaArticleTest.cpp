// SPDX-License-Identifier: GPL-3.0-or-later
// The biography and picture steps of the artist details lookups, driven with canned replies:
// the requests each reply leads to, what the record holds, and one completion per step.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/strings/LocalizedString.h"
#include "library/metadata/WikipediaArticle.h"

namespace TestFile_library_metadata_WikipediaArticleTest {

using namespace Corvelane::Online;

namespace {

// Records every request and answers it later with the body the test gives.
struct FakeWeb {
    // Keeps answered requests too, so a test can compare the whole chain at its end, while pending
    // shrinks with each answer.
    std::vector<std::string> urls;
    std::deque<ArtistReplyHandler> pending;
    // One entry per call. Comparing the whole vector reveals a second completion as well as a
    // missing or wrong one.
    std::vector<bool> completions;

    // The returned function holds a pointer to this object, which therefore has to stay in place
    // while requests are made. It stores the handler and does not call it, which lets a test act
    // between a request and its reply.
    WikipediaGet get()
    {
        return [this](const std::string& url, ArtistReplyHandler handler) {
            urls.push_back(url);
            pending.push_back(std::move(handler));
        };
    }
    ArtistCompletion completion()
    {
        return [this](bool found) { completions.push_back(found); };
    }
    // Answers the oldest request; false when none waits.
    bool answer(const std::string& body, bool ok = true)
    {
        if (pending.empty())
            return false;
        // The handler is taken off the queue before it runs, because it may send the next request
        // and so add to pending during the call.
        auto handler = std::move(pending.front());
        pending.pop_front();
        // A failed request is passed on as not ok with status 0. The body goes as a pointer with
        // its length.
        handler(ok, ok ? 200 : 0, body.size(), reinterpret_cast<const std::uint8_t*>(body.data()), {});
        return true;
    }
};

const std::string Api = "https://de.wikipedia.org/w/api.php?";

// The returned pointer is the caller's. One test resets it between request and reply to see what
// happens once the record has been let go.
std::shared_ptr<ArtistMetadata> artist(const std::string& url = "https://de.wikipedia.org/wiki/Ann_Example")
{
    auto record = std::make_shared<ArtistMetadata>();
    record->wikipediaUrl = url;
    return record;
}

// The leading 7 is no object and has to be passed over. "Leben" occurs twice and the first one
// counts, so the next request asks for section 2. The numbers are strings here, and a section
// number given as an integer is not accepted.
const std::string Sections =
    R"({"parse": {"pageid": 77, "sections": [7, {"anchor": "Werke", "number": "1"},
        {"anchor": "Leben", "number": "2"}, {"anchor": "Leben", "number": "3"}]}})";

}  // namespace

TEST(WikipediaArticle, OnlyWikipediaArticleAddressesAreTaken)
{
    struct Case {
        const char* url;
        std::optional<std::pair<std::string, std::string>> parts;
    };
    // Taken are https addresses with a lower-case language label directly before wikipedia.org and
    // a title after /wiki/. The title goes into a query string later, so "&" and "=" become %26
    // and %3D; left plain, they would add a parameter of their own. An existing %2F is not encoded
    // twice, and the fragment after "#" is dropped.
    const Case cases[] = {
        {"https://de.wikipedia.org/wiki/Ann_Example", {{"https://de.wikipedia.org", "Ann_Example"}}},
        {"https://en.wikipedia.org/wiki/AC%2FDC", {{"https://en.wikipedia.org", "AC%2FDC"}}},
        {"https://en.wikipedia.org/wiki/A&action=delete#x", {{"https://en.wikipedia.org", "A%26action%3Ddelete"}}},
        {"https://zh-yue.wikipedia.org/wiki/X", {{"https://zh-yue.wikipedia.org", "X"}}},
        {"http://en.wikipedia.org/wiki/X", std::nullopt},
        {"https://127.0.0.1/wiki/X", std::nullopt},
        {"https://en.wikipedia.org.evil.example/wiki/X", std::nullopt},
        {"https://evil.example/x.wikipedia.org/wiki/X", std::nullopt},
        {"https://commons.wikimedia.org/wiki/X", std::nullopt},
        {"https://EN.wikipedia.org/wiki/X", std::nullopt},
        {"https://en.wikipedia.org/wiki/", std::nullopt},
        {"https://en.wikipedia.org/X", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parts = wikipediaArticleAddress(c.url);
        ASSERT_EQ(parts.has_value(), c.parts.has_value()) << c.url;
        if (parts) {
            EXPECT_EQ(parts->base, c.parts->first) << c.url;
            EXPECT_EQ(parts->title, c.parts->second) << c.url;
        }
    }
    // The names are lower case while the article's anchor is "Leben", so the comparison has to
    // ignore case. The "simple" label shares the English name.
    EXPECT_EQ(biographySectionName("https://de.wikipedia.org"), "leben");
    EXPECT_EQ(biographySectionName("https://fr.wikipedia.org"), "biographie");
    EXPECT_EQ(biographySectionName("https://simple.wikipedia.org"), "biography");
    EXPECT_EQ(biographySectionName("https://en.wikipedia.org"), "biography");
}

TEST(WikipediaArticle, TheSectionIsCleanedSignedAndFollowedByThePicture)
{
    FakeWeb web;
    auto record = artist();
    // Starts a chain of four requests: section list, section text, image names, image information.
    // Each is sent only once the reply before it is in, so the answers below have to come in this
    // order.
    requestWikipediaBiography(record, web.completion(), web.get());
    ASSERT_TRUE(web.answer(Sections));
    // The heading, the script with its content, the onclick attribute and the javascript link have
    // to go, while the words "Ann sang." stay. The opening paragraph tag goes as well, which is
    // why the expected biography begins with bare text.
    ASSERT_TRUE(web.answer(R"({"parse": {"text": {"*":
        "<h2><span>Leben</span></h2>\n<p onclick=\"x()\">Ann <a href=\"javascript:evil()\">sang</a>.<script>steal()</script></p>"}}})"));
    EXPECT_TRUE(web.completions.empty()) << "the picture step ends the chain";
    ASSERT_TRUE(web.answer(R"({"parse": {"images": ["Ann Müller, 1990.jpg", "Other.jpg"]}})"));
    // MediaWiki uses the key -1 for a page that the wiki asked does not hold itself, as with files
    // from the shared repository.
    ASSERT_TRUE(web.answer(R"({"query": {"pages": {"-1": {"imageinfo": [{"url": "https://upload.wikimedia.org/a.jpg",
        "extmetadata": {"Copyrighted": {"value": "False"}}}]}}}})"));
    // Nothing is waiting any more: the image information was the last request.
    EXPECT_FALSE(web.answer("{}"));

    // The file name is encoded byte by byte, so "ü" becomes its two UTF-8 bytes, %C3%BC. The "|"
    // between the two iiprop values is encoded as %7C.
    EXPECT_EQ(web.urls, (std::vector<std::string>{
                            Api + "action=parse&page=Ann_Example&format=json&prop=sections",
                            Api + "action=parse&page=Ann_Example&format=json&prop=text&section=2"
                                  "&disableeditsection=true&disablestylededuplication=true",
                            Api + "action=parse&page=Ann_Example&format=json&prop=images&section=0",
                            Api + "action=query&titles=File%3AAnn%20M%C3%BCller%2C%201990.jpg&format=json"
                                  "&prop=imageinfo&iiprop=url%7Cextmetadata",
                        }));
    using Corvelane::Util::localizedString;
    // A second paragraph links back to the article and names the licence. Its wording is fetched
    // through localizedString as in the code under test, so the check holds in whichever language
    // is active.
    EXPECT_EQ(record->biography, "Ann sang.</p>\n<p><a href=\"https://de.wikipedia.org/wiki/Ann_Example\">" +
                                     localizedString("WikipediaReadMore") + "</a> <small>" +
                                     formatOneArgument(localizedString("WikipediaLicenseHolder"),
                                                       "<a href=\"https://creativecommons.org/licenses/by-sa/3.0/\">" +
                                                           localizedString("WikipediaLicenseLinkTitle") + "</a>") +
                                     "</small></p>");
    EXPECT_EQ(record->pictureUrl, "https://upload.wikimedia.org/a.jpg");
    // Four replies, but one completion for the whole chain.
    EXPECT_EQ(web.completions, (std::vector<bool>{true}));
}

TEST(WikipediaArticle, RepliesThatEndTheStepEarly)
{
    struct Case {
        const char* what;
        std::vector<std::string> replies;  // answered in order
        std::size_t requests;              // sent in all
        std::vector<bool> completions;
        std::string biography;
    };
    // The anchor fits, but the number is an integer and not a string, so no section is found and
    // the lookup falls back to the article's extract.
    const std::string noSection = R"({"parse": {"pageid": 77, "sections": [{"anchor": "Leben", "number": 2}]}})";
    // The request count includes the first one, for the sections. A reply of the wrong shape ends
    // the chain with false. A missing section text or an image list without a usable name does
    // not: those end with true. In the last case the biography is already stored when the images
    // reply fails, and it stays although false is reported.
    const Case cases[] = {
        {"a page id with a fraction is not an integer", {R"({"parse": {"pageid": 77.5, "sections": []}})"}, 1, {false}, ""},
        {"no sections array", {R"({"parse": {"pageid": 77}})"}, 1, {false}, ""},
        {"HTML where JSON is due", {"<html>busy</html>"}, 1, {false}, ""},
        {"truncated JSON", {R"({"parse": {"pageid": 77, "sect)"}, 1, {false}, ""},
        {"a number that is not a string asks for the extract",
         {noSection, R"({"query": {"pages": {"77": {"extract": "<p>Ext<img src=x onerror=y()>ract</p>"}}}})",
          R"({"parse": {"images": []}})"},
         3, {true}, "<p>Extract</p>"},
        {"extract reply without query", {noSection, R"({"batchcomplete": ""})"}, 2, {false}, ""},
        {"section text without text: no biography, still the picture",
         {Sections, R"({"parse": {}})", R"({"parse": {"images": [3]}})"}, 3, {true}, ""},
        {"section text without parse", {Sections, R"({"error": {"code": "x"}})"}, 2, {false}, ""},
        {"images reply without parse", {Sections, R"({"parse": {"text": {"*": "<p>x</p>"}}})", "{}"}, 3, {false}, "x</p>"},
    };
    for (const Case& c : cases) {
        FakeWeb web;
        auto record = artist();
        requestWikipediaBiography(record, web.completion(), web.get());
        for (const std::string& reply : c.replies)
            ASSERT_TRUE(web.answer(reply)) << c.what;
        // The replies given must be exactly as many as the requests sent; a handler still waiting
        // would mean a further request.
        EXPECT_TRUE(web.pending.empty()) << c.what;
        EXPECT_EQ(web.urls.size(), c.requests) << c.what;
        EXPECT_EQ(web.completions, c.completions) << c.what;
        // Looks at the first line only, since the read-more paragraph begins after the newline.
        // Without a newline, find returns npos and substr gives the whole text.
        EXPECT_EQ(record->biography.substr(0, record->biography.find('\n')), c.biography) << c.what;
        // The first-line comparison would also accept a text that starts with a newline, so an
        // empty biography is checked in full.
        if (c.biography.empty()) {
            EXPECT_EQ(record->biography, "") << c.what << ": no read-more line without a biography";
        }
    }
    {
        FakeWeb web;
        requestWikipediaBiography(artist("https://evil.example/wiki/X"), web.completion(), web.get());
        // An address that is refused completes with false at once, before any request goes out.
        EXPECT_TRUE(web.urls.empty());
        EXPECT_EQ(web.completions, (std::vector<bool>{false}));
    }
    {
        // A record let go before the reply is left alone.
        FakeWeb web;
        auto record = artist();
        requestWikipediaBiography(record, web.completion(), web.get());
        // Drops the test's own reference while the sections request is still waiting. The reply
        // then has no record to fill: no second request follows, and the completion still comes,
        // with false.
        record.reset();
        ASSERT_TRUE(web.answer(Sections));
        EXPECT_EQ(web.urls.size(), 1u);
        EXPECT_EQ(web.completions, (std::vector<bool>{false}));
    }
}

TEST(WikipediaArticle, ThePictureIsTakenOnlyWhenFreeAndFromTheFileHost)
{
    struct Case {
        const char* what;
        std::string info;
        std::string picture;
    };
    const auto info = [](const std::string& key, const std::string& value, const std::string& url) {
        return R"({"query": {"pages": {")" + key + R"(": {"imageinfo": [{"url": ")" + url +
               R"(", "extmetadata": {"Copyrighted": {"value": ")" + value + R"("}}}]}}}})";
    };
    const std::string file = "https://upload.wikimedia.org/p.jpg";
    // A picture is taken when the value reads "false" in whatever case, the page key is -1 and the
    // address is https on upload.wikimedia.org. Each later case breaks one of these conditions. An
    // empty or absent value does not count as free.
    const Case cases[] = {
        {"false in capitals", info("-1", "FALSE", file), file},
        {"true", info("-1", "True", file), ""},
        {"empty value", info("-1", "", file), ""},
        {"keyed by its page id", info("123", "false", file), ""},
        {"another host", info("-1", "false", "https://tracker.example/p.jpg"), ""},
        {"plain http on the file host", info("-1", "false", "http://upload.wikimedia.org/p.jpg"), ""},
        {"no Copyrighted object", R"({"query": {"pages": {"-1": {"imageinfo": [{"url": "x", "extmetadata": {}}]}}}})", ""},
    };
    for (const Case& c : cases) {
        FakeWeb web;
        auto record = artist();
        // Enters the chain at the picture step, with the address already split into base and
        // title, so two replies are enough.
        WikipediaPageContext context{record, web.completion(), "https://de.wikipedia.org", "Ann_Example", web.get()};
        requestWikipediaPicture(record, context);
        ASSERT_TRUE(web.answer(R"({"parse": {"images": ["P.jpg"]}})")) << c.what;
        ASSERT_TRUE(web.answer(c.info)) << c.what;
        EXPECT_EQ(record->pictureUrl, c.picture) << c.what;
        // A picture that is turned down is a normal outcome and still completes with true.
        EXPECT_EQ(web.completions, (std::vector<bool>{true})) << c.what;
    }
    // A failed image information request reports false; the biography stays.
    FakeWeb web;
    auto record = artist();
    record->biography = "kept";
    WikipediaPageContext context{record, web.completion(), "https://de.wikipedia.org", "Ann_Example", web.get()};
    requestWikipediaPicture(record, context);
    ASSERT_TRUE(web.answer(R"({"parse": {"images": ["P.jpg"]}})"));
    // Here the request itself fails, which is reported as false, unlike a picture that was
    // received and refused. What an earlier step stored must survive it.
    ASSERT_TRUE(web.answer("", false));
    EXPECT_EQ(web.completions, (std::vector<bool>{false}));
    EXPECT_EQ(record->biography, "kept");
}

TEST(WikipediaArticle, TheLicenceFormatReadsOnlyItsOnePlaceholder)
{
    // The first %s is replaced and the rest is copied as it stands, a second %s included. The text
    // is not handled as a printf format, where %n and %d would ask for arguments that nobody
    // passed.
    EXPECT_EQ(formatOneArgument("under %s, %n %s %d", "<a>"), "under <a>, %n %s %d");
    // Without a placeholder the argument is dropped and not appended.
    EXPECT_EQ(formatOneArgument("no placeholder", "<a>"), "no placeholder");
}

}  // namespace TestFile_library_metadata_WikipediaArticleTest
