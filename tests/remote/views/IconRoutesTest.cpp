// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/views/IconRoutes.h"

#include "tests/remote/core/RemoteFixture.h"

#include <fstream>

namespace TestFile_remote_views_IconRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

class IconRoutesTest : public RemoteFixture {};

// Reads an SVG document from standard input with Python's XML parser and prints the root's
// tag and size attributes, or fails.
const char* kReadRoot =
    "import sys, xml.etree.ElementTree as E\n"
    "root = E.fromstring(sys.stdin.buffer.read())\n"
    "print(root.tag, root.get('width'), root.get('height'), root.get('viewBox'), len(root))\n";

}  // namespace

TEST_F(IconRoutesTest, EveryListedIconIsAnSvgDocumentOfItsSizeForAnyCaller)
{
    // No token and not started: the icons answer all the same.
    control->setStartupPhase(1);
    const auto list = curl({url("/iconlist")});
    ASSERT_EQ(list.status, 200);
    EXPECT_NE(list.headers.find("Content-Type: application/json\r\n"), std::string::npos);
    // An exact string, so the order, the spacing and the two icons without a drawing are all
    // fixed; a new icon has to be added here at its place.
    EXPECT_EQ(list.body,
              "[\"sourceFavorite\",\"sourcePlayQueue\",\"sourceHistory\",\"sourceMyMusic\",\"sourceLibrary\","
              "\"sourcePodcast\",\"sourceRadio\",\"sourcePlaylist\",\"sourceSettings\",\"sourceQobuz\","
              "\"sourceTidal\",\"sourceHrastreaming\",\"sourceLastfm\",\"PlaylistsNormalIcon\","
              "\"PlaylistsSmartIcon\",\"PlaylistsFolderOpenIcon\",\"PlaylistsFolderClosedIcon\","
              "\"PlaylistsPublicIcon\",\"PlaylistsShortcut\",\"FileTemp\",\"playsWithCorvelane\","
              "\"unlockButton\"]");

    // ElementTree writes a namespaced tag as the namespace in braces followed by the local name;
    // the trailing space is the separator print puts after it. The length of this string is thus
    // where the size attributes begin.
    const std::string svg = "{http://www.w3.org/2000/svg}svg ";
    // A sample of the icons: ids missing here skip the size check. Each value is width, height and
    // viewBox as the script prints them, so FileTemp gives 42 42 0 0 42 42.
    const std::map<std::string, std::string> sizes = {
        {"sourceFavorite", "100% 100% 0 0 25 25"},         {"sourceMyMusic", "100% 100% 0 0 25 25"},
        {"sourceLibrary", "42.749px 44px 0 0 42.749 44"},  {"sourcePodcast", "44px 43.584px 0 0 44 43.584"},
        {"sourceRadio", "44px 36.974px 0 0 44 36.974"},    {"sourceSettings", "44px 36.557px 0 0 44 36.557"},
        {"sourceQobuz", "44px 44px 0 0 44 44"},            {"sourceLastfm", "708.767px 179.332px 0 0 708.767 179.332"},
        {"PlaylistsNormalIcon", "16 16 0 0 16 16"},        {"PlaylistsShortcut", "100% 100% 0 0 16 16"},
        {"FileTemp", "42 42 0 0 42 42"}};
    for (const auto& icon : Remote::remoteIcons()) {
        const std::string id(icon.id);
        SCOPED_TRACE(id);
        const auto reply = curl({url("/icon/" + id)});
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.headers.find("Content-Type: image/svg+xml\r\n"), std::string::npos);
        // These two are listed but have no drawing, which is an empty 200 and not a refusal. They
        // leave the loop here because the XML parser fails on an empty document.
        if (id == "playsWithCorvelane" || id == "unlockButton") {
            EXPECT_EQ(reply.body, "");
            EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos);
            continue;
        }
        EXPECT_EQ(reply.body, icon.drawing);
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test.
        EXPECT_EQ(reply.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE svg PUBLIC "
                                   "\"-//W3C//DTD SVG 1.1//EN\"",
                                   0),
                  0u);
        // The reply goes in on standard input. The script's last printed field is the number of
        // child elements, so a line ending in a separate 0 means an empty root.
        const auto parsed = runPeer({"/usr/bin/python3", "-c", kReadRoot}, reply.body);
        ASSERT_EQ(parsed.exitStatus, 0) << parsed.errors;
        EXPECT_EQ(parsed.output.rfind(svg, 0), 0u) << parsed.output;
        // A drawing has something in it.
        EXPECT_EQ(parsed.output.find(" 0\n"), std::string::npos) << parsed.output;
        if (const auto size = sizes.find(id); size != sizes.end()) {
            // Compares only as many characters as expected, since the child count follows.
            EXPECT_EQ(parsed.output.substr(svg.size(), size->second.size()), size->second);
        }
    }
}

TEST_F(IconRoutesTest, AnUnknownIdentifierIsRefusedAndAnIllegalOneMatchesNoRoute)
{
    control->setStartupPhase(3);
    struct Case {
        const char* name;
        std::string path;
        // This is curl's own exit code: 0 even for a 400 or 401, since a refusal is still a
        // complete reply.
        int exitStatus;
        int status;
    };
    const std::vector<Case> cases = {
        {"identifiers are case-sensitive", "/icon/sourcefavorite", 0, 400},
        {"a prefix of an identifier", "/icon/source", 0, 400},
        {"an identifier with a tail", "/icon/FileTempX", 0, 400},
        // Outside the pattern: no route, so the unknown-route answer, which a client without
        // a valid token meets as 401.
        {"a hyphen is outside the pattern", "/icon/source-favorite", 0, 401},
        {"no identifier", "/icon/", 0, 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sending an invalid token shows the order of the checks: a well-formed but unknown
        // identifier still gets its 400 from the icon route, while a path that no route matches
        // falls to the token check.
        const auto reply = curl({"-H", "X-App-Auth: not-a-token", url(c.path)});
        EXPECT_EQ(reply.exitStatus, c.exitStatus);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, "");
        if (c.status) { EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos); }
    }
}

}  // namespace TestFile_remote_views_IconRoutesTest
