// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/JsonAccess.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/records/SearchJson.h"

#include "foundation/strings/LocalizedString.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestFile_foundation_records_RecordJsonTest {

using namespace Corvelane::Data;
using Corvelane::Streaming::Service;

namespace {

// Checks the JSON text of navigation items, source list entries, search records and device models,
// and how strictly the readers take it back. Writers are compared with exact text, so member order
// and left-out members are part of what is tested. The write helper runs one writer on a fresh
// buffer, parse turns text into a document, and readError reduces a failed read to its message.
// Readers raise for a bad required member but fall back quietly for a bad optional one. The last
// tests cover records and raw texts written into a document that is already open.
template <typename Record, typename WriteFn>
std::string write(const Record& record, WriteFn fn)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    fn(record, writer);
    // Complete means that one root value was written and everything opened was closed, so a writer
    // that forgets its EndObject fails here even if the text is not compared.
    EXPECT_TRUE(writer.IsComplete());
    return std::string(buffer.GetString(), buffer.GetSize());
}

rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document doc;
    // The iterative parser does not recurse, so the deeply nested text used below gets through
    // parsing and the refusal has to come from the record reader itself.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The runtime error text a reader raises, or "" when it reads.
template <typename ReadFn>
std::string readError(const std::string& text, ReadFn fn)
{
    // Parsing stays outside the try, and the handler takes runtime errors only; another kind of
    // exception leaves the helper and fails the test. Since "" means success, an expected message
    // must not be empty.
    const auto doc = parse(text);
    try {
        fn(doc);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

NavItem albumDetails12()
{
    NavItem item;
    item.viewType = NavViewType::albumDetails;
    item.integerId = 12;
    return item;
}

}  // namespace

TEST(NavItemJson, WritesExactCompactText)
{
    // Sets each optional member and picks awkward values: quotes that need escaping, a letter
    // outside ASCII and the smallest 64-bit integer, which would lose digits if it passed through
    // a double.
    NavItem full;
    full.isChildOfPrevnavItem = true;
    full.name = "Blue \"Train\"";
    full.rootName = "My Music";
    full.viewType = NavViewType::localGenresBrowse;
    full.service = Service::HRA;
    full.integerId = std::numeric_limits<int64_t>::min();
    full.stringId = "é/1";
    full.otherStringId = "x";
    full.option = true;
    full.scrollState = NavScrollState{5, 7};

    NavItem badService = albumDetails12();
    // 9 is a value without a service word. The member counts as set, so the key is still written,
    // but with an empty text.
    badService.service = static_cast<Service>(9);

    struct Case {
        const char* name;
        NavItem item;
        std::string text;
    };
    // Empty name, stringId and otherStringId are written all the same, while rootName, service and
    // the scroll members appear only when set. NavScrollState{5, 7} comes out as firstVisibleItem
    // 5 and expandedItem 7.
    const std::vector<Case> cases{
        {"unset members left out", albumDetails12(),
         R"({"isChildOfPrevnavItem":false,"name":"","viewType":"albumDetails","integerId":12,)"
         R"("stringId":"","otherStringId":"","option":false})"},
        {"every member, expandedItem before firstVisibleItem", full,
         R"({"isChildOfPrevnavItem":true,"name":"Blue \"Train\"","viewType":"localGenresBrowse",)"
         R"("integerId":-9223372036854775808,"stringId":"é/1","otherStringId":"x","option":true,)"
         R"("rootName":"My Music","service":"hrastreaming","expandedItem":7,"firstVisibleItem":5})"},
        {"a service without a word is written empty", badService,
         R"({"isChildOfPrevnavItem":false,"name":"","viewType":"albumDetails","integerId":12,)"
         R"("stringId":"","otherStringId":"","option":false,"service":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = write(c.item, navItemToJson);
        EXPECT_EQ(text, c.text);
        // Of the three cases only the one with every member set passes this test, so it alone is
        // read back and compared as a whole.
        if (c.item.service && c.item.service == Service::HRA) {
            EXPECT_EQ(navItemFromJson(parse(text)), c.item);
        }
    }
}

TEST(NavItemJson, ReadsByTheRules)
{
    // Kept without braces so that a case can append optional members after a comma. otherStringId
    // is missing on purpose: the writer puts it in, but the reader does not require it.
    const std::string required =
        R"("isChildOfPrevnavItem":false,"name":"n","viewType":"albumsList","integerId":3,"stringId":"s","option":false)";
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const NavItem&)> check;
    };
    // Words are matched by exact case: "albumslist" becomes the empty view type and "Qobuz" leaves
    // the service unset. The scroll state needs two whole numbers; with one missing or 1.5 in
    // place of one, neither is kept. Negative values such as -1 are accepted.
    const std::vector<Case> cases{
        {"required only: defaults elsewhere", "{" + required + "}",
         [](const NavItem& i) {
             EXPECT_EQ(i.viewType, NavViewType::albumsList);
             EXPECT_EQ(i.integerId, 3);
             EXPECT_EQ(i.otherStringId, "");
             EXPECT_FALSE(i.service);
             EXPECT_FALSE(i.scrollState);
         }},
        {"unknown viewType reads as empty",
         R"({"isChildOfPrevnavItem":true,"name":"","viewType":"albumslist","integerId":0,"stringId":"","option":true})",
         [](const NavItem& i) {
             EXPECT_EQ(i.viewType, NavViewType::empty);
             EXPECT_TRUE(i.isChildOfPrevnavItem);
             EXPECT_TRUE(i.option);
         }},
        {"service with a capital letter stays unset", "{" + required + R"(,"service":"Qobuz"})",
         [](const NavItem& i) { EXPECT_FALSE(i.service); }},
        {"service not a string stays unset", "{" + required + R"(,"service":2})",
         [](const NavItem& i) { EXPECT_FALSE(i.service); }},
        {"service word", "{" + required + R"(,"service":"tidal"})",
         [](const NavItem& i) { EXPECT_EQ(i.service, Service::TIDAL); }},
        {"only one scroll member leaves the state unset", "{" + required + R"(,"firstVisibleItem":4})",
         [](const NavItem& i) { EXPECT_FALSE(i.scrollState); }},
        {"scroll member with a fraction leaves it unset",
         "{" + required + R"(,"firstVisibleItem":4,"expandedItem":1.5})",
         [](const NavItem& i) { EXPECT_FALSE(i.scrollState); }},
        {"both scroll members", "{" + required + R"(,"firstVisibleItem":4,"expandedItem":-1})",
         [](const NavItem& i) { EXPECT_EQ(i.scrollState, (NavScrollState{4, -1})); }},
        {"optional texts of the wrong type stay empty",
         "{" + required + R"(,"otherStringId":5,"rootName":null})",
         [](const NavItem& i) {
             EXPECT_EQ(i.otherStringId, "");
             EXPECT_EQ(i.rootName, "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(navItemFromJson(parse(c.text)));
    }
}

TEST(NavItemJson, MissingOrMistypedRequiredMembersRaiseJsonIssue)
{
    // Nothing is converted to fit: 0 is not a boolean, "true" is not one either, and 1.5 is not an
    // integer. 9223372036854775808 is one more than a signed 64-bit integer holds, so it is
    // refused instead of wrapping. An unknown view type word would be read, but the number 4 is an
    // error.
    const std::vector<std::string> bad{
        R"({"name":"x"})",
        R"({"isChildOfPrevnavItem":false,"name":"n","viewType":"empty","integerId":1.5,"stringId":"","option":false})",
        R"({"isChildOfPrevnavItem":false,"name":"n","viewType":"empty","integerId":9223372036854775808,"stringId":"","option":false})",
        R"({"isChildOfPrevnavItem":0,"name":"n","viewType":"empty","integerId":1,"stringId":"","option":false})",
        R"({"isChildOfPrevnavItem":false,"name":"n","viewType":"empty","integerId":1,"stringId":"","option":"true"})",
        R"({"isChildOfPrevnavItem":false,"name":"n","viewType":4,"integerId":1,"stringId":"","option":false})",
        R"({"isChildOfPrevnavItem":false,"name":"n","viewType":"empty","integerId":1,"option":false})",
        R"([1,2])",
        R"("text")",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readError(text, navItemFromJson), "JSON issue");
    }
}

TEST(SourceListItemJson, WritesExactCompactText)
{
    // The text of a NavItem with nothing set, where the view type is empty and the id -1. make
    // leaves navItem alone, so this same text stands inside each expected entry.
    const std::string nav =
        R"({"isChildOfPrevnavItem":false,"name":"","viewType":"empty","integerId":-1,"stringId":"","otherStringId":"","option":false})";
    auto make = [](SourceListKind kind, std::optional<Service> service, SourceListIcon icon) {
        SourceListItem item;
        item.displayName = "D";
        item.type = kind;
        item.service = service;
        item.icon = icon;
        return item;
    };
    auto withButton = make(SourceListKind::myMusic, std::nullopt, SourceListIcon::playlists);
    withButton.accessoryButton = SourceListAccessoryButton::plus;
    withButton.specialType = SourceListSpecialType::playlistShortcut;
    withButton.expanded = true;
    // The child is there to be lost: the expected text has no children member, and the entry read
    // back must have none.
    withButton.children.push_back(make(SourceListKind::history, std::nullopt, SourceListIcon::none));

    struct Case {
        const char* name;
        SourceListItem item;
        std::string text;
    };
    // remoteIcon is derived while writing. The favorite icon decides before the kind does, a
    // streaming entry uses its service word with a capital, as in tidal to sourceTidal, and a
    // streaming entry without a service gets no such member. An icon of none is left out, whereas
    // a specialType of none is written.
    const std::vector<Case> cases{
        {"streaming TIDAL without icon", make(SourceListKind::streaming, Service::TIDAL, SourceListIcon::none),
         R"({"displayName":"D","type":"streaming","service":"tidal","expanded":false,"navItem":)" + nav +
             R"(,"specialType":"none","remoteIcon":"sourceTidal"})"},
        {"favorite icon whatever the kind", make(SourceListKind::radios, std::nullopt, SourceListIcon::favorite),
         R"({"displayName":"D","type":"radios","expanded":false,"navItem":)" + nav +
             R"(,"specialType":"none","icon":"favorite","remoteIcon":"sourceFavorite"})"},
        {"history without icon has no remote icon", make(SourceListKind::history, std::nullopt, SourceListIcon::none),
         R"({"displayName":"D","type":"history","expanded":false,"navItem":)" + nav + R"(,"specialType":"none"})"},
        {"streaming without service has no remote icon",
         make(SourceListKind::streaming, std::nullopt, SourceListIcon::none),
         R"({"displayName":"D","type":"streaming","expanded":false,"navItem":)" + nav + R"(,"specialType":"none"})"},
        {"local library", make(SourceListKind::localLibrary, std::nullopt, SourceListIcon::none),
         R"({"displayName":"D","type":"localLibrary","expanded":false,"navItem":)" + nav +
             R"(,"specialType":"none","remoteIcon":"sourceLibrary"})"},
        {"HRA streaming", make(SourceListKind::streaming, Service::HRA, SourceListIcon::none),
         R"({"displayName":"D","type":"streaming","service":"hrastreaming","expanded":false,"navItem":)" + nav +
             R"(,"specialType":"none","remoteIcon":"sourceHrastreaming"})"},
        {"playlists icon, accessory, children never written", withButton,
         R"({"displayName":"D","type":"myMusic","expanded":true,"navItem":)" + nav +
             R"(,"specialType":"playlistShortcut","icon":"playlists","remoteIcon":"sourcePlaylist","accessoryButton":"plus"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = write(c.item, sourceListItemToJson);
        EXPECT_EQ(text, c.text);
        // Round trip: the same entry without children; remoteIcon plays no part in reading.
        const auto back = sourceListItemFromJson(parse(text));
        // Compared member by member because children do not survive the trip: withButton goes in
        // with one child and comes back with none.
        EXPECT_EQ(back.displayName, c.item.displayName);
        EXPECT_EQ(back.type, c.item.type);
        EXPECT_EQ(back.service, c.item.service);
        EXPECT_EQ(back.expanded, c.item.expanded);
        EXPECT_EQ(back.navItem, c.item.navItem);
        EXPECT_EQ(back.specialType, c.item.specialType);
        EXPECT_EQ(back.icon, c.item.icon);
        EXPECT_EQ(back.accessoryButton, c.item.accessoryButton);
        EXPECT_TRUE(back.children.empty());
    }
}

TEST(SourceListItemJson, ReadsNamesChildrenAndErrors)
{
    const std::string nav =
        R"({"isChildOfPrevnavItem":false,"name":"","viewType":"empty","integerId":-1,"stringId":"","option":false})";
    // Builds an entry with the required members only; extra has to begin with its own comma.
    // expanded is not among them, so the reader must do without it.
    auto entry = [&](const std::string& type, const std::string& extra) {
        return R"({"displayName":"D","type":")" + type + R"(","navItem":)" + nav + R"(,"specialType":"none")" +
               extra + "}";
    };
    EXPECT_EQ(sourceListItemFromJson(parse(entry("radios", ""))).type, SourceListKind::radios);
    // An unknown type word falls back to playQueue, whereas a type that is not a string raises, as
    // a case below shows.
    EXPECT_EQ(sourceListItemFromJson(parse(entry("radio", ""))).type, SourceListKind::playQueue);
    // "Favorite" with a capital is not the icon word and reads as none. The unknown accessory word
    // "minus" beside it must not raise either.
    EXPECT_EQ(sourceListItemFromJson(parse(entry("radios", R"(,"icon":"Favorite","accessoryButton":"minus")"))).icon,
              SourceListIcon::none);
    // The number 1 is not taken as true; a mistyped optional member gives its default without an
    // error.
    EXPECT_FALSE(sourceListItemFromJson(parse(entry("radios", R"(,"expanded":1)"))).expanded);

    const auto tree = sourceListItemFromJson(
        parse(entry("myMusic", R"(,"children":[)" + entry("history", "") + "," +
                                   entry("streaming", R"(,"service":"qobuz","children":[)" + entry("podcasts", "") + "]") +
                                   "]")));
    // Stops the test if a child is missing, since the lines below index into the list.
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].type, SourceListKind::history);
    EXPECT_EQ(tree.children[1].service, Service::Qobuz);
    ASSERT_EQ(tree.children[1].children.size(), 1u);
    EXPECT_EQ(tree.children[1].children[0].type, SourceListKind::podcasts);

    // Deep nesting is refused rather than recursed without bound.
    std::string deep = entry("history", "");
    // Each turn wraps the text so far as the single child of a new entry, which makes 201 entries
    // in one another. The test fixes that this depth is refused, not where the limit lies.
    for (int i = 0; i < 200; ++i)
        deep = entry("myMusic", R"(,"children":[)" + deep + "]");

    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // The message tells which reader refused. An array as navItem fails the entry's own check with
    // "JSON error"; the object {"name":"x"} passes that check and fails inside the navigation
    // reader with "JSON issue". One bad child discards the valid sibling before it too, so no
    // partial tree is returned.
    const std::vector<Case> cases{
        {"displayName missing", R"({"type":"radios","navItem":)" + nav + R"(,"specialType":"none"})", "JSON error"},
        {"type not a string", R"({"displayName":"D","type":3,"navItem":)" + nav + R"(,"specialType":"none"})",
         "JSON error"},
        {"navItem not an object", R"({"displayName":"D","type":"radios","navItem":[],"specialType":"none"})",
         "JSON error"},
        {"specialType missing", R"({"displayName":"D","type":"radios","navItem":)" + nav + "}", "JSON error"},
        {"navItem's own error passes through",
         R"({"displayName":"D","type":"radios","navItem":{"name":"x"},"specialType":"none"})", "JSON issue"},
        {"a child that is not an object", entry("myMusic", R"(,"children":[3])"), "JSON error"},
        {"a bad child stops the whole read", entry("myMusic", R"(,"children":[)" + entry("history", "") + R"(,{}])"),
         "JSON error"},
        {"not an object", "[]", "JSON error"},
        {"nesting beyond the limit", deep, "JSON error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError(c.text, sourceListItemFromJson), c.error);
    }
}

TEST(SearchJson, QueryWritesAndReads)
{
    // The numbers are written in the order given, without sorting.
    EXPECT_EQ(write(SearchQuery{"miles davis", {6000, 5000}}, searchQueryToJson),
              R"({"query":"miles davis","activeSources":[6000,5000]})");
    EXPECT_EQ(write(SearchQuery{"", {}}, searchQueryToJson), R"({"query":"","activeSources":[]})");
    // Negative sources are written with their sign, but the reader skips -1, as the first case
    // below shows, so this query would come back without its source.
    EXPECT_EQ(write(SearchQuery{"x", {-1}}, searchQueryToJson), R"({"query":"x","activeSources":[-1]})");

    struct Case {
        const char* name;
        std::string text;
        SearchQuery expected;
    };
    // An element counts if it is a whole number from 0 to 4294967295; others are skipped without
    // an error. The value is then stored as a signed 32-bit number, so 4294967295 becomes -1,
    // while 4294967296 is already out of range and dropped.
    const std::vector<Case> cases{
        {"only qualifying sources kept", R"({"query":"a","activeSources":[6000,-1,"5000",5000.5]})", {"a", {6000}}},
        {"no sources", R"({"query":"a"})", {"a", {}}},
        {"sources not an array", R"({"query":"a","activeSources":6000})", {"a", {}}},
        {"above the unsigned range skipped", R"({"query":"a","activeSources":[4294967296,5002]})", {"a", {5002}}},
        {"above the signed range wraps", R"({"query":"a","activeSources":[4294967295]})", {"a", {-1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(searchQueryFromJson(parse(c.text)), c.expected);
    }
    // The query text is required even when the sources are valid, and a number in its place is not
    // converted.
    for (const std::string text : {R"({"activeSources":[]})", R"({"query":5})", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readError(text, searchQueryFromJson), "JSON error");
    }
}

TEST(SearchJson, ResultAndDeviceModelTexts)
{
    SearchResultItem album;
    album.type = SearchResultType::album;
    album.objectSource = ObjectSource::library;
    album.hitScore = 0.5;
    album.title = "Kind of Blue";
    album.subtitle = "Miles Davis";
    album.localId = 42;

    // localId, title and subtitle stay unset here on purpose: the expected text still has "id":0
    // and two empty texts, so these members are not optional in the output.
    SearchResultItem track;
    track.type = SearchResultType::track;
    track.objectSource = ObjectSource::streamingTemp;
    track.artistIsComposer = true;
    track.hitScore = 2;
    track.imageId = -3;
    track.imageUrl = "https://x/y.jpg";
    track.streamingId = "12345";
    track.streamingService = Service::TIDAL;
    track.isMqa = true;
    track.isHires = true;

    // JSON has no notation for a value that is not a number, so the score must come out as 0.0 and
    // leave the rest of the record as it was.
    SearchResultItem notANumber = album;
    notANumber.hitScore = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        SearchResultItem result;
        std::string text;
    };
    // The album shows which members vanish when unset: artistIsComposer, the two image members and
    // the two streaming ones. A score of 2 is written as 2.0, so it stays recognisable as a
    // floating-point number.
    const std::vector<Case> cases{
        {"library album: optional members left out", album,
         R"({"type":"album","objectSource":"library","hitScore":0.5,"title":"Kind of Blue","subtitle":"Miles Davis",)"
         R"("id":42,"isMqa":false,"isHires":false})"},
        {"TIDAL track: every member", track,
         R"({"type":"track","objectSource":"streamingTemp","artistIsComposer":true,"hitScore":2.0,"title":"",)"
         R"("subtitle":"","imageId":-3,"imageUrl":"https://x/y.jpg","id":0,"streamingId":"12345",)"
         R"("streamingService":"tidal","isMqa":true,"isHires":true})"},
        {"a score that is not a number stays valid JSON", notANumber,
         R"({"type":"album","objectSource":"library","hitScore":0.0,"title":"Kind of Blue","subtitle":"Miles Davis",)"
         R"("id":42,"isMqa":false,"isHires":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.result, searchResultToJson), c.text);
    }

    EXPECT_EQ(write(DeviceModelEntry{"DAC 1", "https://x/dac.png", true}, deviceModelEntryToJson),
              R"({"name":"DAC 1","imageUrl":"https://x/dac.png","hasRecommendedSettings":true})");
    EXPECT_EQ(write(DeviceModelEntry{}, deviceModelEntryToJson),
              R"({"name":"","imageUrl":"","hasRecommendedSettings":false})");
}

// Writers write where the writer stands, so records nest inside a caller's document.
TEST(RecordJson, WritesInsideALargerDocument)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("history");
    writer.StartArray();
    // Two records in a row show that the writer places the comma between them; a record writer
    // must leave exactly one finished value behind and close nothing of the caller's.
    navItemToJson(albumDetails12(), writer);
    navItemToJson(albumDetails12(), writer);
    writer.EndArray();
    writer.Key("models");
    writer.StartArray();
    deviceModelEntryToJson(DeviceModelEntry{"a", "b", false}, writer);
    writer.EndArray();
    writer.EndObject();
    ASSERT_TRUE(writer.IsComplete());
    const auto doc = parse(buffer.GetString());
    // Indexing a value that is not an array is an assertion failure inside rapidjson, so the type
    // is checked first. The reader then gets a value from the middle of the document and not a
    // root.
    ASSERT_TRUE(doc["history"].IsArray());
    EXPECT_EQ(navItemFromJson(doc["history"][1]), albumDetails12());
}

TEST(SourceListItemJson, SpecialRootNames)
{
    // The expected names are localized texts, so they are loaded anew instead of relying on what
    // an earlier test in the process left behind.
    Corvelane::Util::reloadLocalizedStringsForTesting();
    struct Case {
        uint32_t key;
        std::string name;
    };
    // The thousands choose the root, and for local roots the rest is ignored, so 2003 still gives
    // "My Music". In the 5000 range the rest names the service: 5000, 5001 and 5002 have names and
    // 5007 has none. Keys without a root, up to the largest 32-bit value, give an empty name
    // instead of an error.
    const std::vector<Case> cases{
        {2003, "My Music"},      // the sub-id is ignored for local roots
        {3000, "Radios"},
        {4000, "Podcasts"},
        {6000, "Local Library"},
        {5000, "Qobuz"},
        {5001, "HRA-Streaming"},
        {5002, "TIDAL"},
        {5007, ""},
        {1000, ""},
        {0, ""},
        {4294967295u, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceListSpecialItemName(c.key), c.name) << c.key;
}

// A plain text filled in place sits in the document as a written text would: after its key,
// between array elements, at the top, and empty, with the writer going on after it.
TEST(RecordJson, PlainTextsFilledInPlaceReadLikeWrittenOnes)
{
    // The size is announced first and the characters are then copied to the returned place, with
    // no escaping. Exactly that many must be filled in, and before the writer is used again,
    // because a growing buffer may move. A text with quotes or control characters would break the
    // document.
    const auto fill = [](JsonWriter& writer, std::string_view text) {
        char* out = writeJsonPlainText(writer, text.size());
        std::copy(text.begin(), text.end(), out);
    };
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writeJsonKey(writer, "imageData");
    // Uses the characters +, / and =, which Base64 data contains and JSON takes without escaping.
    fill(writer, "QUJD+/==");
    writeJsonKey(writer, "list");
    writer.StartArray();
    fill(writer, "");
    fill(writer, "x");
    // A normal value after two filled ones shows that the writer counted both, the empty one too;
    // otherwise the comma before 3 would be missing or misplaced.
    writer.Int(3);
    writer.EndArray();
    writer.EndObject();
    ASSERT_TRUE(writer.IsComplete());
    EXPECT_EQ(std::string(buffer.GetString()), R"({"imageData":"QUJD+/==","list":["","x",3]})");

    rapidjson::StringBuffer alone;
    JsonWriter top(alone);
    // Here the text is the whole document, so it must also count as the root for IsComplete to
    // hold.
    fill(top, "abc");
    EXPECT_TRUE(top.IsComplete());
    EXPECT_EQ(std::string(alone.GetString()), "\"abc\"");
}

// Texts from file names and tags may be in another encoding; the document must stay JSON.
TEST(RecordJson, InvalidUtf8IsWrittenAsLatin1)
{
    NavItem item = albumDetails12();
    // The byte E9 alone is not valid UTF-8. Read as Latin-1 it is é, written as the two bytes C3
    // A9, so the name comes back in a different form from the one stored.
    item.name = "Caf\xe9";
    // The length keeps the zero byte in the text; it must survive writing and reading instead of
    // ending the string after "a".
    item.stringId = std::string("a\0b", 3);
    const auto text = write(item, navItemToJson);
    rapidjson::Document doc;
    // The encoding flag makes the parser reject invalid UTF-8, which it otherwise lets through.
    // The shared parse helper does not set it, so this test parses on its own.
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
    ASSERT_FALSE(doc.HasParseError()) << text;
    const auto back = navItemFromJson(doc);
    EXPECT_EQ(back.name, "Caf\xc3\xa9");
    EXPECT_EQ(back.stringId, std::string("a\0b", 3));
}

}  // namespace TestFile_foundation_records_RecordJsonTest
