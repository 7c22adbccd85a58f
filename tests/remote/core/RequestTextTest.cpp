// SPDX-License-Identifier: GPL-3.0-or-later
// Text that is not UTF-8 is refused by the request template itself, before any route reads
// it: every route the server serves answers 400 to it, and nothing reaches the library.

#include "remote/core/RequestText.h"

#include "tests/remote/routes/LibraryRemoteFixture.h"

#include <regex>

namespace TestFile_remote_core_RequestTextTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Each way a client's text can fail to be UTF-8, as it comes in a form field.
const std::vector<std::pair<const char*, std::string>> kBadTexts = {
    {"bytes that start no character", "bad%FF%FE"},
    {"a character cut short", "caf%C3"},
    {"an overlong slash", "%C0%AF"},
    {"a surrogate written out", "%ED%A0%80"},
    {"past the last character", "%F4%90%80%80"},
    {"half a pair in a JSON string", "%5B%22%5Cudc00%22%5D"},           // ["\udc00"]
    {"a high half without its low half", "%7B%22t%22%3A%22%5Cud800x%22%7D"},  // {"t":"\ud800x"}
};

// A path the pattern serves, its groups filled with a number or a word.
std::string samplePath(const std::string& pattern)
{
    for (const char* sample : {"3", "icon_1", "tidal"}) {
        std::string path = std::regex_replace(pattern, std::regex(R"(\([^)]*\))"), sample);
        if (!path.empty() && path.front() == '^') path.erase(0, 1);
        if (!path.empty() && path.back() == '$') path.pop_back();
        if (std::regex_match(path, std::regex(pattern))) return path;
    }
    ADD_FAILURE() << "no sample path for " << pattern;
    return "/";
}

class RequestTextTest : public LibraryRemoteFixture {};

}  // namespace

TEST(RequestText, FormsAndTheirJsonValuesAreCheckedWhole)
{
    for (const auto& [what, bad] : kBadTexts) {
        EXPECT_FALSE(Remote::formTextIsUtf8("title=" + bad)) << what;
        EXPECT_FALSE(Remote::formTextIsUtf8(bad + "=x")) << what;  // a field's name too
    }
    const std::vector<std::string> good = {
        "", "title=Caf%C3%A9+%E2%99%AB", "a&b=&=c", "tracks=%5B%22%5Cud83c%5Cudfb5%22%5D",  // ["\ud83c\udfb5"]
        "title=%5B%5C%5Cudc00%5D",  // "[\\udc00]": an escaped backslash, then plain letters
        "title=C%3A%5Cudc00",       // not JSON: the letters are the title
        "title=50%",                // a broken escape stays as it stands
    };
    for (const auto& text : good) EXPECT_TRUE(Remote::formTextIsUtf8(text)) << text;
}

TEST_F(RequestTextTest, EveryRouteRefusesTextThatIsNotUtf8AndStoresNothing)
{
    const auto routes = control->currentServer()->routes();
    ASSERT_GT(routes.size(), 100u);
    const std::string before = queryText(*database, "SELECT count(*) || ':' || coalesce(group_concat(title), '') "
                                                    "FROM playlists");
    std::size_t turn = 0;
    for (const auto& route : routes) {
        const auto& [what, bad] = kBadTexts[turn++ % kBadTexts.size()];
        const std::string path = samplePath(route.pattern);
        SCOPED_TRACE(route.method + " " + path + ": " + what);
        // In the body and in the query.
        const std::vector<std::vector<std::string>> requests = {
            {"--data", "title=" + bad + "&name=" + bad + "&uuid=x&command=initiate", url(path)},
            {url(path + "?token=" + token + "&folder=" + bad)},
        };
        for (auto args : requests) {
            args.insert(args.begin(), {"-X", route.method, "-H", "X-App-Auth: " + token});
            const auto reply = curl(args);
            EXPECT_EQ(reply.status, 400) << args.back();
            EXPECT_EQ(reply.body, "") << args.back();
        }
    }
    EXPECT_EQ(queryText(*database, "SELECT count(*) || ':' || coalesce(group_concat(title), '') FROM playlists"),
              before);

    // Whole characters from beyond ASCII go in and come back as they were sent.
    const auto created = send("POST", "/playlist/create", "title=Caf%C3%A9+%E2%99%AB+%F0%9F%8E%B5");
    EXPECT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(queryText(*database, "SELECT title FROM playlists ORDER BY playlist_id DESC LIMIT 1"),
              "Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB5");
}

}  // namespace TestFile_remote_core_RequestTextTest
