// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/remote/core/RemoteFixture.h"

#include "library/db/LibraryDatabase.h"
#include "remote/core/PairedDeviceTable.h"
#include "remote/core/RemoteSecrets.h"
#include "tests/support/SourceTree.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace TestFile_remote_core_RemoteServerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Drives a running remote server over HTTP with curl and compares statuses, bodies and headers
// with what the control object behind it reports. Most tests first move the start-up phase to 3,
// because pairing, login and the token routes answer 503 before that, then pair a device, log it
// in and send the token in X-App-Auth. The control object, secret store, port and preferences come
// from the fixture and are shared by the steps of a test, so the order of requests matters: a
// pairing has to be initiated before its code can be sent, and a restart ends earlier tokens.
class RemoteServerTest : public RemoteFixture {};

// A path that the pattern matches: groups filled with a sample, anchors dropped.
std::string samplePath(const std::string& pattern)
{
    // The group's own spelling is matched as literal text, so "^/view/sort/([0-9]+)/bake$" becomes
    // "^/view/sort/3/bake$" here and loses its anchors below. A group written in a way these two
    // expressions do not cover would stay in the path with its parentheses.
    std::string path = std::regex_replace(pattern, std::regex(R"(\(\[0-9\]\+\))"), "3");
    path = std::regex_replace(path, std::regex(R"(\(\[a-zA-Z0-9_\]\+\))"), "icon_1");
    if (!path.empty() && path.front() == '^') path.erase(0, 1);
    // Tested apart from "^" because some patterns, such as "^/file", have no closing anchor.
    if (!path.empty() && path.back() == '$') path.pop_back();
    return path;
}

}  // namespace

TEST_F(RemoteServerTest, VersionAndStartupPhaseAnswerEveryoneInEveryPhase)
{
    for (const int phase : {0, 2, 3}) {
        control->setStartupPhase(phase);
        // The query is there to show that the route is matched on the path alone.
        const auto version = curl({url("/version?x=1")});
        EXPECT_EQ(version.status, 200);
        EXPECT_EQ(version.body, "{\"Major\":4,\"Minor\":1,\"BugFix\":0}");
        // The line end is part of the searched text, so a charset or other parameter after the
        // type would fail here.
        EXPECT_NE(version.headers.find("Content-Type: application/json\r\n"), std::string::npos);
        const auto startup = curl({url("/startup/phase")});
        EXPECT_EQ(startup.body, std::string("{\"startupPhase\":\"") +
                                    (phase == 0 ? "initializing" : phase == 2 ? "starting" : "started") + "\"}");
    }
    // Other methods of the public paths are answered 404 to anyone; other paths are not
    // public, so an unpaired client learns only that it is not logged in.
    for (const auto& [args, status] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"-X", "POST", url("/version")}, 404},
             {{url("/version/")}, 401},
             {{url("/Version")}, 401},
             {{"-I", url("/startup/phase")}, 404}}) {
        // "-I" makes curl send HEAD, which the path answers like the other methods it does not
        // take.
        const auto reply = curl(args);
        // A connection that closes with no reply shows up in curl's own exit status, so it is told
        // apart from a reply with the wrong status.
        EXPECT_EQ(reply.exitStatus, 0) << args.back();
        EXPECT_EQ(reply.status, status) << args.back();
    }
}

TEST_F(RemoteServerTest, UnknownRoutesAnswer404AfterTheTokenCheck)
{
    control->setStartupPhase(3);
    // The token has to be fetched in phase 3, since login answers 503 earlier. The rows below then
    // move the phase themselves.
    const std::string token = pairAndLogin("dev-unknown");
    struct Case {
        const char* method;
        const char* path;
        int phase;
        bool withToken;
        int status;
    };
    // The phase is judged before the token: without a token the same unknown path gives 401 in
    // phase 3 but 503 in phase 0. A 404 for a path that is not public is therefore told only to a
    // client that is logged in.
    const std::vector<Case> cases = {
        // A page no route serves, and a served path asked with a method it does not take.
        {"GET", "/settings/local/page", 3, true, 404},
        {"GET", "/settings/local/page", 3, false, 401},
        {"GET", "/transport/volume", 3, true, 404},
        {"GET", "/transport/volume", 3, false, 401},
        {"PUT", "/playqueue", 3, true, 404},
        {"GET", "/no/such/thing", 3, true, 404},
        // Before the start-up has finished no token is accepted, as on the token routes.
        {"GET", "/no/such/thing", 2, true, 503},
        {"GET", "/no/such/thing", 0, false, 503},
        // The public paths need no token for their answer.
        {"DELETE", "/remote/login", 3, false, 404},
        {"POST", "/iconlist", 3, false, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " in phase " + std::to_string(c.phase) +
                     (c.withToken ? " with the token" : " without a token"));
        control->setStartupPhase(c.phase);
        std::vector<std::string> args{"-X", c.method, url(c.path)};
        if (c.withToken) args.insert(args.begin(), {"-H", "X-App-Auth: " + token});
        const auto reply = curl(args);
        EXPECT_EQ(reply.exitStatus, 0) << "no answer";
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, "");
        if (c.status == 404) {
            // The server's usual bare status.
            EXPECT_NE(reply.headers.find("HTTP/1.1 404 Not Found\r\n"), std::string::npos) << reply.headers;
            EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos) << reply.headers;
        }
    }
}

TEST_F(RemoteServerTest, TokenRoutesAnswer503BeforeTheStartAnd401WithoutAValidToken)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("dev-1");
    ASSERT_EQ(token.size(), 16u);
    struct Case {
        int phase;
        std::string header;
        int status;
    };
    // The rows run in order with one token from phase 3. It is refused with 503 in phases 0 and 2
    // and accepted again in the last rows, so a phase that goes back suspends a token without
    // dropping it. The differing spellings of the header name show that its case does not matter.
    const std::vector<Case> cases = {
        {0, "", 503}, {0, "X-App-Auth: nope", 503}, {0, "X-App-Auth: " + token, 503},
        {2, "", 503}, {2, "X-App-Auth: nope", 503}, {2, "x-app-auth: " + token, 503},
        // An accepted token reaches the route, which knows no page 1.
        {3, "", 401}, {3, "X-App-Auth: nope", 401}, {3, "x-app-auth: " + token, 404},
        {3, "X-APP-AUTH: " + token, 404},
    };
    for (const auto& c : cases) {
        control->setStartupPhase(c.phase);
        // The 404 of this route is what tells an accepted token from a refused one, as the token
        // check itself answers 401 or 503.
        std::vector<std::string> args{url("/view/header/1")};
        if (!c.header.empty()) args.insert(args.begin(), {"-H", c.header});
        const auto reply = curl(args);
        SCOPED_TRACE(std::to_string(c.phase) + " " + c.header);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, "");
    }
}

TEST_F(RemoteServerTest, EveryRouteIsRegisteredAndNoPathMatchesTwoRoutesOfOneMethod)
{
    const auto table = Remote::remoteRouteTable();
    // A route added to or removed from the table has to change this number as well.
    ASSERT_EQ(table.size(), 77u);
    std::set<std::pair<std::string, std::string>> seen;
    // The insertion reports false when the same method and pattern are already in the set, which
    // is how a double registration is found.
    for (const auto& route : table) EXPECT_TRUE(seen.insert({route.method, route.pattern}).second) << route.pattern;

    for (const auto& route : table) {
        const std::string path = samplePath(route.pattern);
        for (const auto& other : table) {
            // Comparing addresses skips just the route itself; both loops must go by reference for
            // this to work. Routes of different methods may share a path, as the method then
            // decides between them.
            if (&other == &route || other.method != route.method) continue;
            // This finds overlaps between patterns that differ as text, which the set above cannot
            // see. For example "/view/filters/3/rule/3" must match the rule's own pattern and not
            // the one ending in "rule/availableCriteria".
            EXPECT_FALSE(std::regex_match(path, std::regex(other.pattern))) << path << " also matches " << other.pattern;
        }
    }

    control->setStartupPhase(3);
    const std::string token = pairAndLogin("dev-routes");
    // Built routes answer an empty request on their own; the rest are stand-ins.
    const std::map<std::string, int> built = {{"^/view/stack$", 400},
                                              {"^/view/header/([0-9]+)$", 404},
                                              {"^/view/vignettesViewType/([0-9]+)$", 400},
                                              {"^/view/item$", 400},
                                              {"^/view/item/scrollposition$", 400},
                                              {"^/view/sort/([0-9]+)$", 404},
                                              {"^/view/sort/([0-9]+)/revert$", 404},
                                              {"^/view/sort/([0-9]+)/bake$", 404},
                                              {"^/view/filters/([0-9]+)$", 404},
                                              {"^/file", 400},  // no "url"
                                              {"^/sourcelist$", 200},
                                              {"^/iconlist$", 200},
                                              {"^/icon/([a-zA-Z0-9_]+)$", 400},  // "icon_1" is no icon
                                              {"^/search/newquery$", 400},
                                              {"^/search/setsources$", 400},
                                              {"^/search/savequery", 400},
                                              {"^/search/pastqueries$", 200},
                                              {"^/search/allsources$", 200},
                                              {"^/view/filters/([0-9]+)/rulesCompound$", 400},
                                              {"^/view/filters/([0-9]+)/filter/availableCriteria$", 404},
                                              {"^/view/filters/([0-9]+)/addFilter$", 404},
                                              {"^/view/filters/([0-9]+)/filter/([0-9]+)$", 404},
                                              {"^/view/filters/([0-9]+)/filter/([0-9]+)/criteria$", 400},
                                              {"^/view/filters/([0-9]+)/filter/([0-9]+)/selectedValues$", 404},
                                              {"^/view/filters/([0-9]+)/rule/([0-9]+)$", 404},
                                              {"^/view/filters/([0-9]+)/rule/availableCriteria$", 404},
                                              {"^/view/filters/([0-9]+)/addRule$", 404},
                                              {"^/view/filters/([0-9]+)/rule/([0-9]+)/criteria$", 400},
                                              {"^/view/filters/([0-9]+)/rule/([0-9]+)/values$", 400},
                                              {"^/playqueue/reorder$", 400},
                                              {"^/playqueue/tracks$", 400},
                                              {"^/playqueue$", 503},  // no player here
                                              {"^/playqueue/add/viewitem$", 400},
                                              {"^/playqueue/add/tracks$", 400},
                                              {"^/playlist/tracks/add$", 400},
                                              {"^/transport/play$", 200},
                                              {"^/transport/pause$", 200},
                                              {"^/transport/stop$", 200},
                                              {"^/transport/next$", 200},
                                              {"^/transport/previous$", 200},
                                              {"^/transport/seek", 400},
                                              {"^/transport/volume$", 400},
                                              {"^/transport/mute$", 400},
                                              {"^/transport/shuffle$", 400},
                                              {"^/transport/repeat", 400},
                                              {"^/transport/playqueue/seek", 400},
                                              {"^/transport/waveform", 200},
                                              {"^/undo/actions", 200},
                                              {"^/undo/undo", 400},
                                              {"^/undo/redo", 400},
                                              {"^/audioanalysis/signalaudit$", 409},  // no player here
                                              {"^/audioanalysis/signalaudit/results$", 409},
                                              {"^/audioanalysis/signalaudit/help$", 200},
                                              {"^/favorites/track$", 400},
                                              {"^/favorites/album$", 400},
                                              {"^/favorites/artist$", 400},
                                              {"^/favorites/playlist$", 400},
                                              {"^/playlist/list$", 400},  // no library here
                                              {"^/playlist/move$", 400},
                                              {"^/playlist/create$", 400},
                                              {"^/playlist$", 400},
                                              {"^/playlist/rename$", 400},
                                              {"^/playlist/description$", 400},
                                              {"^/playlist/viewtype$", 400},
                                              {"^/playlist/tracks$", 400},
                                              {"^/playlist/tracks/reorder", 400}};
    for (const auto& route : table) {
        // Pairing, login and the two public paths have tests of their own and follow other rules
        // than the token routes.
        if (route.pattern.rfind("^/remote/", 0) == 0 || route.pattern == "^/version$" ||
            route.pattern == "^/startup/phase$")
            continue;
        // No body or query is sent, so the statuses in the map are what a route says when its
        // parameters are missing or its sample number names nothing.
        const auto reply = curl({"-X", route.method, "-H", "X-App-Auth: " + token, url(samplePath(route.pattern))});
        auto found = built.find(route.pattern);
        if (found == built.end()) found = built.find(route.method + " " + route.pattern);
        EXPECT_EQ(reply.status, found == built.end() ? 501 : found->second) << route.method << " " << route.pattern;
    }
    // Whole-path matches although some patterns have no "$"; no route for the wrong method:
    // those are answered as unknown routes.
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "/transport/seeking"}, {"GET", "/files"}, {"GET", "/transport/play"}, {"PUT", "/playqueue"},
             {"POST", "/playbackevents"}}) {
        const auto reply = curl({"-X", method, "-H", "X-App-Auth: " + token, url(path)});
        EXPECT_EQ(reply.status, 404) << method << " " << path;
    }
}

// docs/architecture.md lists the running server's routes between two marker lines, in the
// order they are registered; on a difference the test writes the list as it should read.
TEST_F(RemoteServerTest, TheArchitectureDocumentListsEveryRouteTheServerServes)
{
    // A built route takes over its stand-in: one row, where the stand-in was registered, with
    // the built route's token rule.
    std::vector<Remote::RemoteRoute> rows;
    for (const auto& route : control->currentServer()->routes()) {
        // In a Markdown table this character ends a cell, so a pattern holding it would shift the
        // columns.
        ASSERT_EQ(route.pattern.find('|'), std::string::npos) << route.pattern << " would break the table";
        // Both method and pattern have to agree, because one path may be served under several
        // methods and each needs its own row.
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const Remote::RemoteRoute& row) {
            return row.method == route.method && row.pattern == route.pattern;
        });
        if (same == rows.end())
            rows.push_back(route);
        else
            same->takesToken = route.takesToken;
    }
    std::string expected;
    for (const auto& row : rows)
        expected += "| " + row.method + " | `" + row.pattern + "` | " + (row.takesToken ? "required" : "not read") + " |\n";
    const std::string document = Testing::readFile(Testing::sourceDir() + "/docs/architecture.md");
    // The header rows belong to the searched text, so a change to the column titles fails the
    // assertion below and not the comparison.
    const std::string begin = "<!-- route table: begin -->\n| method | path | X-App-Auth |\n|---|---|---|\n";
    const std::string end = "<!-- route table: end -->\n";
    const auto first = document.find(begin);
    const auto last = document.find(end);
    ASSERT_NE(first, std::string::npos) << "docs/architecture.md has no line \"<!-- route table: begin -->\" and header";
    ASSERT_NE(last, std::string::npos) << "docs/architecture.md has no line \"<!-- route table: end -->\"";
    // What remains between the header and the end marker is the rows alone. They are compared as
    // exact text, so their order, spacing and last line break count too.
    const std::string listed = document.substr(first + begin.size(), last - first - begin.size());
    if (listed != expected) {
        // Both markers and the header are written along with the rows, so the file can replace the
        // whole section of the document as it is.
        std::ofstream("/tmp/cvl-architecture-routes.md") << begin << expected << end;
        FAIL() << "docs/architecture.md's route table differs from the server's routes; the table as it should "
                  "read is in /tmp/cvl-architecture-routes.md";
    }
}

TEST_F(RemoteServerTest, PairingAndLoginFollowTheirTables)
{
    control->setStartupPhase(2);
    // The request is complete and answers 204 in phase 3 further down, so the 503 comes from the
    // phase.
    EXPECT_EQ(post("/remote/pairing", "command=initiate&uuid=u1&name=Phone").status, 503);
    EXPECT_EQ(post("/remote/login", "uuid=u1&key=k").status, 503);
    control->setStartupPhase(3);

    struct Case {
        std::string body;
        int status;
        std::string replyBody;
    };
    // No row may leave a pairing pending, since the last one depends on there being none. It also
    // shows the line between the two kinds of refusal: a request that cannot be read gets 400,
    // while a readable one with a code that does not fit gets 200 and a false result.
    const std::vector<Case> malformed = {
        {"uuid=u1", 400, ""},                                 // no command
        {"command=initiate", 400, ""},                        // no uuid
        {"command=initiate&uuid=", 400, ""},                  // empty uuid
        {"command=Initiate&uuid=u1&name=x", 400, ""},         // command is case-sensitive
        {"command=initiate&uuid=u1", 400, ""},                // no name
        {"command=request&uuid=u1&userkey=", 400, ""},        // empty code
        {"command=request&uuid=u1&userkey=abc", 400, ""},     // no digits
        {"command=request&uuid=u1&userkey=99999999999", 400, ""},  // out of range
        {"command=request&uuid=u1&userkey=123456", 200, "{\"result\":false}"},  // nothing pending
    };
    for (const auto& c : malformed) {
        const auto reply = post("/remote/pairing", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.replyBody) << c.body;
    }

    // The alert shows the code on this computer; the reply is 204.
    EXPECT_EQ(post("/remote/pairing", "command=initiate&uuid=u1&name=Phone").status, 204);
    // Read while the pairing is pending; the reply to the device carries no code, so the test
    // takes it from the control object.
    const int code = control->pendingPairingCode();
    EXPECT_TRUE(wasRecorded("alert " + Remote::pairingCodeText(code)));
    // The right code from another device is refused; the right device with blanks and the
    // code pairs; the same request again is refused (the pairing is over).
    EXPECT_EQ(post("/remote/pairing", "command=request&uuid=u2&userkey=" + std::to_string(code)).body,
              "{\"result\":false}");
    // "%20%20" decodes to two blanks in front of the digits.
    const auto paired = post("/remote/pairing", "command=request&uuid=u1&userkey=%20%20" + std::to_string(code));
    ASSERT_EQ(paired.status, 200);
    EXPECT_TRUE(std::regex_match(paired.body, std::regex(R"(\{"result":true,"key":"[0-9a-f]{4}(:[0-9a-f]{4}){3}"\})")))
        << paired.body;
    EXPECT_NE(paired.headers.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(post("/remote/pairing", "command=request&uuid=u1&userkey=" + std::to_string(code)).body,
              "{\"result\":false}");
    // The alert may close some time after the reply has arrived, so the test waits for it. Its
    // opening is expected to be on record as soon as the 204 is there.
    pumpUntil([&] { return wasRecorded("alert closed"); });
    // The key is four groups of four digits and three colons, 19 characters, and the body ends
    // with a quote and a brace after it. Counting 19 + 2 = 21 from the end finds its start.
    const std::string key = paired.body.substr(paired.body.size() - 21, 19);

    // The table lives in the secret store as one secret.
    EXPECT_EQ(secrets->lookup(Remote::PairedDeviceTable::kAccount), "{\"u1\":\"" + key + "\"}");

    // Login: wrong key, upper-case key, malformed, then two logins with only the second valid.
    std::string upper = key;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A key can by chance consist of decimal digits alone; upper-casing then changes nothing and
    // the login rightly succeeds. The token it creates does not disturb the checks below, since
    // the later logins replace it.
    EXPECT_EQ(post("/remote/login", "uuid=u1&key=" + upper).status, upper == key ? 200 : 401);
    // The key is good but belongs to u1, so a key counts only together with its own device.
    EXPECT_EQ(post("/remote/login", "uuid=u9&key=" + key).status, 401);
    EXPECT_EQ(post("/remote/login", "uuid=u1").status, 400);
    const auto first = post("/remote/login", "uuid=u1&key=" + key);
    const auto second = post("/remote/login", "uuid=u1&key=" + key + "&supportsViewReload=True");
    ASSERT_TRUE(std::regex_match(second.body, std::regex(R"(\{"token":"[0-9a-f]{16}"\})"))) << second.body;
    // The text before the token, {"token":", is 10 characters long, and the token itself is 16.
    const std::string firstToken = first.body.substr(10, 16), secondToken = second.body.substr(10, 16);
    EXPECT_NE(firstToken, secondToken);
    const auto server = control->currentServer();
    // A device holds one token at a time: the second login ended the first one's token.
    EXPECT_FALSE(server->checkRemoteAuthToken(firstToken));
    EXPECT_EQ(server->checkRemoteAuthToken(secondToken), std::make_pair(secondToken, true));
    control->setStartupPhase(2);
    // Going back to phase 2 refuses the token, but the server still knows whose it is. The lookup
    // of the client does not depend on the phase, while the token check does.
    EXPECT_FALSE(server->checkRemoteAuthToken(secondToken));
    EXPECT_EQ(server->findClientByToken(secondToken), "u1");
    control->setStartupPhase(3);

    // Pairing again replaces the key: the old one no longer logs in.
    const std::string token = pairAndLogin("u1");
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(post("/remote/login", "uuid=u1&key=" + key).status, 401);
}

TEST_F(RemoteServerTest, NoCodePairingOnlyWhenTheSettingAllowsIt)
{
    control->setStartupPhase(3);
    // Required: "canNoCode" changes nothing.
    EXPECT_EQ(post("/remote/pairing", "command=initiate&uuid=n1&name=P&canNoCode=TRUE").status, 204);
    // The server is not restarted, so the changed setting has to take effect on the next request.
    Util::UserDefaults::setInteger("PairingCodeRequiredForRemoteDevice", 0);
    // This request has no name, which is a 400 when a code is required. Without a code it pairs at
    // once and the key is in the reply.
    const auto direct = post("/remote/pairing", "command=initiate&uuid=n2&canNoCode=TRUE");
    EXPECT_EQ(direct.status, 200);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the body and leaves the key open.
    EXPECT_EQ(direct.body.rfind("{\"result\":true,\"key\":\"", 0), 0u) << direct.body;
    // A value of "yes" does not count as consent, so this device is sent through the alert like
    // one that left the field out.
    EXPECT_EQ(post("/remote/pairing", "command=initiate&uuid=n3&name=P&canNoCode=yes").status, 204);
    // The user chose not to require codes: any request pairs.
    EXPECT_EQ(post("/remote/pairing", "command=request&uuid=n4&userkey=1").body.rfind("{\"result\":true", 0), 0u);
}

TEST_F(RemoteServerTest, APendingPairingEndsAfterTooManyWrongCodes)
{
    control->setStartupPhase(3);
    ASSERT_EQ(post("/remote/pairing", "command=initiate&uuid=g1&name=Guess").status, 204);
    const int code = control->pendingPairingCode();
    // The guesses are the five codes after the right one, wrapped to stay below 1000000, so none
    // of them can be right by chance. With the code 999998 they are 999999, 0, 1, 2 and 3.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(post("/remote/pairing", "command=request&uuid=g1&userkey=" + std::to_string((code + 1 + attempt) % 1000000))
                      .body,
                  "{\"result\":false}");
    // The fifth wrong code ends the pairing itself, before the right one is tried.
    EXPECT_FALSE(control->pairingPending());
    // The right code comes too late: the address that guessed is refused for a while.
    const auto late = post("/remote/pairing", "command=request&uuid=g1&userkey=" + std::to_string(code));
    EXPECT_EQ(late.status, 429);
    EXPECT_EQ(late.body, "");
    EXPECT_NE(late.headers.find("Retry-After: 120\r\n"), std::string::npos) << late.headers;
    pumpUntil([&] { return wasRecorded("alert closed"); });
    // The wait above reports nothing to the test, so the condition is checked once more here.
    EXPECT_TRUE(wasRecorded("alert closed"));
}

TEST_F(RemoteServerTest, CancellingTheAlertEndsThePairing)
{
    control->setStartupPhase(3);
    ASSERT_EQ(post("/remote/pairing", "command=initiate&uuid=c1&name=P").status, 204);
    // The code has to be read before the cancelling, while there is still a pairing it belongs to.
    const int code = control->pendingPairingCode();
    // Stops the test here if the alert left no callback, so that an empty one is not called.
    ASSERT_TRUE(alertCancel);
    alertCancel();
    // Even the right code from the right device fails now, with the same reply as a wrong code.
    EXPECT_EQ(post("/remote/pairing", "command=request&uuid=c1&userkey=" + std::to_string(code)).body,
              "{\"result\":false}");
}

namespace {

// Sets both times so that the outcome does not depend on the speed of the machine: the lifetime is
// over almost at once, and the interval between two initiates is far longer than the test runs.
class ShortPairingTest : public RemoteFixture {
protected:
    void configure(Remote::RemoteServerOptions& options) override
    {
        options.pairingLifetime = std::chrono::milliseconds(1);
        options.initiateInterval = std::chrono::seconds(60);
    }
};

}  // namespace

TEST_F(ShortPairingTest, AnExpiredPairingIsRefusedAndInitiateIsRateLimited)
{
    control->setStartupPhase(3);
    ASSERT_EQ(post("/remote/pairing", "command=initiate&uuid=e1&name=P").status, 204);
    const int code = control->pendingPairingCode();
    // 20 ms is well past the lifetime of 1 ms, so the right code below arrives too late.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(post("/remote/pairing", "command=request&uuid=e1&userkey=" + std::to_string(code)).body,
              "{\"result\":false}");
    // A second alert so soon is refused.
    EXPECT_EQ(post("/remote/pairing", "command=initiate&uuid=e2&name=P").status, 429);
}

TEST_F(RemoteServerTest, ForgettingPairedDevicesEndsTheirTokens)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("f1");
    // The 404 comes from the route itself and proves that the token was accepted before the
    // devices are forgotten.
    EXPECT_EQ(curl({"-H", "X-App-Auth: " + token, url("/view/header/1")}).status, 404);
    control->forgetPairedDevices();
    EXPECT_EQ(curl({"-H", "X-App-Auth: " + token, url("/view/header/1")}).status, 401);
    // The secret is gone altogether; an empty table is not left in the store.
    EXPECT_EQ(secrets->lookup(Remote::PairedDeviceTable::kAccount), std::nullopt);
}

TEST_F(RemoteServerTest, StopAndRestartGiveANewServerWithNoTokens)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("r1");
    const auto before = control->currentServer();
    control->startServer();  // running: nothing happens
    // Comparing the servers themselves shows that the second start neither replaced nor restarted
    // the running one.
    EXPECT_EQ(control->currentServer(), before);
    control->stopServer();
    EXPECT_EQ(control->currentServer(), nullptr);
    EXPECT_EQ(curl({url("/version")}).exitStatus, 7);  // refused: nothing listens
    control->startServer();
    // The new server may listen on another port, so the fixture's port has to be set again before
    // the next request.
    port = control->currentServer()->port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(control->currentServer()->tokenCount(), 0u);
    // A 401 and not a 503 also shows that the phase outlived the restart: it belongs to the
    // control object, while the tokens went with the old server.
    EXPECT_EQ(curl({"-H", "X-App-Auth: " + token, url("/view/header/1")}).status, 401);
    EXPECT_EQ(control->startupPhase(), 3);
}

TEST_F(RemoteServerTest, LastPagesAreRestoredAtTheStartAndSavedAtStop)
{
    Data::LibraryDatabase database(home.dir().file("library.sqlite"));
    database.createSchema();
    preferences = std::make_shared<Data::LibraryPreferences>(database);
    Data::NavItem item;
    item.name = "Albums";
    preferences->setLibrarySavedRemoteLastNavItem({{"phone", item}, {"tablet", item}});
    // The text as stored is kept, so that the saving at the stop can be compared with it character
    // by character.
    const std::string saved = preferences->getValue("LibrarySavedRemoteLastNavItem");

    control->setStartupPhase(2);
    EXPECT_TRUE(control->lastNavItems().empty());
    control->setStartupPhase(3);
    EXPECT_EQ(control->lastNavItems().size(), 2u);
    // Entries exist: a second change to phase 3 does not read the preference again.
    preferences->setValue("LibrarySavedRemoteLastNavItem", "[1]");
    control->setStartupPhase(3);
    EXPECT_EQ(control->lastNavItems().size(), 2u);

    control->stopServer();
    // The saved text comes from the entries in memory, not from the preference, which held "[1]"
    // until now.
    EXPECT_EQ(preferences->getValue("LibrarySavedRemoteLastNavItem"), saved);
    // The stop empties the entries, which is what lets the loop below read the preference again.
    EXPECT_TRUE(control->lastNavItems().empty());

    // Text that is not an object restores nothing; an empty map removes the preference.
    for (const std::string text : {"[1]", "not json"}) {
        preferences->setValue("LibrarySavedRemoteLastNavItem", text);
        // No server is running here; the change of phase restores the pages without one.
        control->setStartupPhase(3);
        EXPECT_TRUE(control->lastNavItems().empty()) << text;
    }
    // A stop with no server running still saves. The entries are empty, so the preference that
    // held "not json" is removed.
    control->stopServer();
    EXPECT_EQ(preferences->getValue("LibrarySavedRemoteLastNavItem"), "");
    // The preferences are a member of the fixture but were built on the local database, so they
    // are let go before it is destroyed.
    preferences.reset();
    control->startServer();
}

}  // namespace TestFile_remote_core_RemoteServerTest
