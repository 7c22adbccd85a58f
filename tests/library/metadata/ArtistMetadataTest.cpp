// SPDX-License-Identifier: GPL-3.0-or-later
// The artist details steps' reply handlers: what each writes into the record, and that each
// reports exactly once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/metadata/ArtistMetadata.h"

namespace TestFile_library_metadata_ArtistMetadataTest {

using namespace Corvelane::Online;

namespace {

// A record, and the completion calls of the handlers bound to it.
struct Delivery {
    // The test holds the only owning pointer to the record, so a test can let the record go while
    // a handler bound to it is still alive.
    std::shared_ptr<ArtistMetadata> record = std::make_shared<ArtistMetadata>();
    // One entry per completion call, in order. Comparing the whole vector with a one-element
    // vector checks the value and the number of calls together: no call or a second call fails
    // just as a wrong value does.
    std::vector<bool> calls;
    ArtistCompletion completion()
    {
        // The callback captures this, so the Delivery must outlive each handler built from it and
        // must stay at the same address.
        return [this](bool found) { calls.push_back(found); };
    }
    // Plays the network layer by calling the handler directly and synchronously. The status stays
    // 200 even when ok is false, so that case tests the ok flag alone.
    static void send(const ArtistReplyHandler& handler, const std::string& body, bool ok = true)
    {
        // The body goes over as a pointer and a length. It may be a temporary of the caller, so
        // the bytes are only good for the duration of this call.
        handler(ok, 200, body.size(), reinterpret_cast<const std::uint8_t*>(body.data()), {});
    }
};

}  // namespace

// Matching is case-sensitive, and an unknown or empty text gives nullopt rather than a default
// type. Which type the record then shows is covered by the "letters" row of the next test.
TEST(ArtistMetadataTest, TypesAreExactReplyTexts)
{
    EXPECT_EQ(artistTypeFromString("Orchestra"), ArtistType::Orchestra);
    EXPECT_EQ(artistTypeFromString("Choir"), ArtistType::Choir);
    EXPECT_EQ(artistTypeFromString("orchestra"), std::nullopt);
    EXPECT_EQ(artistTypeFromString(""), std::nullopt);
}

TEST(ArtistMetadataTest, ArtistReplyFillsTheRecord)
{
    struct Case {
        const char* name;
        std::string body;
        bool found;
        ArtistType type;
        // Dates are seconds from 1970-01-01, negative before it. "1965" means 1 January 1965,
        // which is 1826 days earlier: -1826 * 86400 = -157766400.
        std::int64_t begin;
        // Counts the date parts that were read: 1 for a year, 2 for year and month, 3 for a full
        // date. An empty text gives -1, while a missing date or one made of letters gives 0, so 0
        // and -1 must not be treated alike.
        std::int32_t beginPrecision;
        bool ended;
        std::int64_t end;
        // Follows the same scale as the begin date: "1970-09" becomes 1 September 1970, 243 days
        // or 20995200 seconds, with precision 2. In "ended_as_text" the flag is a string and not a
        // boolean, so the artist counts as not ended and the end date beside it is left out too.
        std::int32_t endPrecision;
    };
    // Odd optional fields don't make a reply unusable: each row has a name and so reports true.
    // "choir" in lower case is no known type and leaves the record at Person, and a leading UTF-8
    // byte order mark is skipped before parsing.
    const std::vector<Case> cases = {
        {"year_only", R"({"name": "N", "type": "Group", "beginDate": "1965"})", true, ArtistType::Group, -157766400, 1,
         false, 0, 0},
        {"full_date_and_end", R"({"name": "N", "type": "Person", "beginDate": "1942-11-27", "ended": true,
          "endDate": "1970-09"})", true, ArtistType::Person, -855100800, 3, true, 20995200, 2},
        {"empty_date", R"({"name": "N", "type": "Orchestra", "beginDate": ""})", true, ArtistType::Orchestra, 0, -1,
         false, 0, 0},
        {"letters", R"({"name": "N", "type": "choir", "beginDate": "circa"})", true, ArtistType::Person, 0, 0, false, 0, 0},
        {"ended_without_end", R"({"name": "N", "type": "Group", "ended": true})", true, ArtistType::Group, 0, 0, true, 0, 0},
        {"ended_as_text", R"({"name": "N", "type": "Group", "ended": "true", "endDate": "1999"})", true,
         ArtistType::Group, 0, 0, false, 0, 0},
        {"byte_order_mark", "\xEF\xBB\xBF{\"name\": \"N\", \"type\": \"Other\"}", true, ArtistType::Other, 0, 0, false, 0,
         0},
    };
    for (const Case& c : cases) {
        Delivery d;
        Delivery::send(onArtistReply(d.record, d.completion()), c.body);
        EXPECT_EQ(d.calls, std::vector<bool>{c.found}) << c.name;
        EXPECT_EQ(d.record->name, "N") << c.name;
        EXPECT_EQ(d.record->type, c.type) << c.name;
        EXPECT_EQ(d.record->beginDate, c.begin) << c.name;
        EXPECT_EQ(d.record->beginDatePrecision, c.beginPrecision) << c.name;
        EXPECT_EQ(d.record->ended, c.ended) << c.name;
        EXPECT_EQ(d.record->endDate, c.end) << c.name;
        EXPECT_EQ(d.record->endDatePrecision, c.endPrecision) << c.name;
    }
    // The plain text fields are copied as they come. The reply carries "name" twice, and the first
    // value must win.
    Delivery d;
    Delivery::send(onArtistReply(d.record, d.completion()),
                   R"({"name": "N", "type": "Group", "sortName": "S", "area": "A", "beginArea": "B", "endArea": "E",
                       "wikiDataUrl": "https://wd.test/wiki/Q42", "name": "second"})");
    EXPECT_EQ(d.record->name, "N");
    EXPECT_EQ(d.record->sortName, "S");
    EXPECT_EQ(d.record->area, "A");
    EXPECT_EQ(d.record->beginArea, "B");
    EXPECT_EQ(d.record->endArea, "E");
    EXPECT_EQ(d.record->wikiDataUrl, "https://wd.test/wiki/Q42");
}

// Anything but a usable reply, or a record the page let go, reports false once and writes
// nothing.
TEST(ArtistMetadataTest, UnusableRepliesReportFalseOnceAndWriteNothing)
{
    // In order: no name, a name that is a number, an array at the top level, JSON cut off in the
    // middle, a page that is not JSON, and an empty body. The first row has otherwise good fields,
    // which shows that the name is checked before anything is written.
    const std::vector<std::string> bodies = {
        R"({"type": "Group", "sortName": "S", "area": "A", "beginDate": "1999"})",
        R"({"name": 7, "type": "Group"})",
        R"([{"name": "N", "type": "Group"}])",
        R"({"name": "N", "type": "Gro)",
        "<html>502</html>",
        "",
    };
    for (const std::string& body : bodies) {
        Delivery d;
        Delivery::send(onArtistReply(d.record, d.completion()), body);
        EXPECT_EQ(d.calls, std::vector<bool>{false}) << body;
        EXPECT_EQ(d.record->name, "") << body;
        EXPECT_EQ(d.record->sortName, "") << body;
        EXPECT_EQ(d.record->beginDatePrecision, 0) << body;
    }
    // The body is one that would be accepted, so only the ok flag can cause the false result.
    Delivery failed;
    Delivery::send(onArtistReply(failed.record, failed.completion()), R"({"name": "N", "type": "Group"})", false);
    EXPECT_EQ(failed.calls, std::vector<bool>{false});
    EXPECT_EQ(failed.record->name, "");
    Delivery released;
    const ArtistReplyHandler handler = onArtistReply(released.record, released.completion());
    // A weak pointer watches the record without keeping it alive. The handler still exists when
    // expired() is checked at the end, so a handler that held a shared pointer would fail there.
    std::weak_ptr<ArtistMetadata> weak = released.record;
    released.record.reset();
    // The reply arrives after the record is gone. The completion must still run, with false, or
    // whoever waits for this step would never hear of it.
    Delivery::send(handler, R"({"name": "N", "type": "Group"})");
    EXPECT_EQ(released.calls, std::vector<bool>{false});
    EXPECT_TRUE(weak.expired());
}

// An id is accepted only if it makes up the whole rest after "/wiki/": "Q12/../x" gives an empty
// text and is not cut down to "Q12". The site id is the language before "-" or "_" plus "wiki", so
// "pt-BR" gives "ptwiki" and an empty language gives the bare "wiki".
TEST(ArtistMetadataTest, EntityIdsAndSiteIds)
{
    EXPECT_EQ(wikidataEntityId("https://www.wikidata.test/wiki/Q1234"), "Q1234");
    EXPECT_EQ(wikidataEntityId("https://www.wikidata.test/wiki/Q12/../x"), "");
    EXPECT_EQ(wikidataEntityId("https://www.wikidata.test/wiki/"), "");
    EXPECT_EQ(wikidataEntityId("https://www.wikidata.test/entity/Q1"), "");
    EXPECT_EQ(wikidataEntityId("/wiki"), "");
    EXPECT_EQ(wikipediaSiteId("pt-BR"), "ptwiki");
    EXPECT_EQ(wikipediaSiteId("fr_CH"), "frwiki");
    EXPECT_EQ(wikipediaSiteId("ja"), "jawiki");
    EXPECT_EQ(wikipediaSiteId(""), "wiki");
}

TEST(ArtistMetadataTest, SitelinkChoice)
{
    struct Case {
        const char* name;
        std::string sitelinks;
        const char* site;
        bool found;
        const char* url;
    };
    // The order of choice is the requested site, then "enwiki", then the first entry in reply
    // order. An English entry that is not an object is passed over for the first one, but if the
    // first is unusable as well, or the chosen url is not text, the result is false and no address
    // is written.
    const std::vector<Case> cases = {
        {"own_language", R"({"enwiki": {"url": "en"}, "frwiki": {"url": "fr"}})", "frwiki", true, "fr"},
        {"english_next", R"({"dewiki": {"url": "de"}, "enwiki": {"url": "en"}})", "frwiki", true, "en"},
        {"first_listed", R"({"dewiki": {"url": "de"}, "itwiki": {"url": "it"}})", "frwiki", true, "de"},
        {"bare_wiki_falls_to_english", R"({"dewiki": {"url": "de"}, "enwiki": {"url": "en"}})", "wiki", true, "en"},
        {"english_as_text_passed_over", R"({"dewiki": {"url": "de"}, "enwiki": "en"})", "frwiki", true, "de"},
        {"first_as_text", R"({"dewiki": "de"})", "frwiki", false, ""},
        {"empty", R"({})", "frwiki", false, ""},
        {"url_not_text", R"({"frwiki": {"url": 5}})", "frwiki", false, ""},
    };
    for (const Case& c : cases) {
        Delivery d;
        d.record->wikipediaUrl = "";
        Delivery::send(onWikidataReply(d.record, d.completion(), "Q42", c.site),
                       R"({"entities": {"Q42": {"sitelinks": )" + c.sitelinks + "}}}");
        EXPECT_EQ(d.calls, std::vector<bool>{c.found}) << c.name;
        EXPECT_EQ(d.record->wikipediaUrl, c.url) << c.name;
    }
    // The reply is well formed but describes Q7 while Q42 was asked for. The handler looks up the
    // id it was bound to and doesn't fall back on another entity.
    Delivery other;
    Delivery::send(onWikidataReply(other.record, other.completion(), "Q42", "enwiki"),
                   R"({"entities": {"Q7": {"sitelinks": {"enwiki": {"url": "en"}}}}})");
    EXPECT_EQ(other.calls, std::vector<bool>{false});
    EXPECT_EQ(other.record->wikipediaUrl, "");
}

}  // namespace TestFile_library_metadata_ArtistMetadataTest
