// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/views/SourceListRoute.h"

#include "foundation/strings/LocalizedString.h"
#include "tests/remote/core/RemoteFixture.h"

namespace TestFile_remote_views_SourceListRouteTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Prints the document's member names, then per sidebar entry its type and display name,
// then the initial item's view type and name, each on a line, read with member order kept.
const char* kReadDocument =
    "import sys, json\n"
    "d = json.loads(sys.stdin.read(), object_pairs_hook=list)\n"
    "print([k for k, _ in d])\n"
    "for item in dict(d)['items']:\n"
    "    m = dict(item)\n"
    "    print(m['type'], m['displayName'], m['remoteIcon'], [k for k, _ in item][:3])\n"
    "n = dict(dict(d)['initialNavItem'])\n"
    "print('initial', n['viewType'], n['name'])\n";

class SourceListRouteTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Both callbacks read the fixture's members at the time they are called, so a test can
        // change entries or appRoot between two reads without a new host.
        host.navigation.sidebar = [this] { return entries; };
        host.rootLocation = [this] {
            if (!appRoot) return Remote::defaultRootLocation();
            Data::NavItem item;
            item.viewType = Data::NavViewType::artistsList;
            item.name = "Artists";
            return item;
        };
    }
    static Data::SourceListItem entry(Data::SourceListKind type, const std::string& name)
    {
        Data::SourceListItem item;
        item.type = type;
        item.displayName = name;
        item.children.resize(2);
        return item;
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a string. After a failure the caller still compares whatever was
    // printed.
    std::string read(const std::string& token)
    {
        const auto reply = curl({"-H", "X-App-Auth: " + token, url("/sourcelist")});
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.headers.find("Content-Type: application/json\r\n"), std::string::npos);
        const auto parsed = runPeer({"/usr/bin/python3", "-c", kReadDocument}, reply.body);
        EXPECT_EQ(parsed.exitStatus, 0) << parsed.errors << reply.body;
        return parsed.output;
    }
    std::vector<Data::SourceListItem> entries;
    bool appRoot = false;
};

}  // namespace

TEST_F(SourceListRouteTest, TheSidebarWithoutMyMusicAndTheDevicesLastPageOrTheStartPage)
{
    control->setStartupPhase(3);
    entries = {entry(Data::SourceListKind::myMusic, "My Music"), entry(Data::SourceListKind::localLibrary, "Library"),
               entry(Data::SourceListKind::streaming, "TIDAL"), entry(Data::SourceListKind::radios, "Radios")};
    // Index 2 is the streaming entry. The expected text gives it the icon sourceTidal and service
    // as its third member, where the other entries have expanded.
    entries[2].service = Streaming::Service::TIDAL;
    const std::string token = pairAndLogin("sidebar-1");
    // Four entries go in and three come out: My Music is left out and the rest keep their order.
    // The member lists check order as well as presence, since the script reads objects as lists of
    // pairs.
    const std::string head = "['items', 'initialNavItem']\n"
                             "localLibrary Library sourceLibrary ['displayName', 'type', 'expanded']\n"
                             "streaming TIDAL sourceTidal ['displayName', 'type', 'service']\n"
                             "radios Radios sourceRadio ['displayName', 'type', 'expanded']\n";
    // A device that never stacked a page starts where the application starts.
    EXPECT_EQ(read(token), head + "initial albumsFavorites " + Util::localizedString("SourceListAlbums") + "\n");
    // From here rootLocation answers Artists in place of the default; the device still has no page
    // of its own, so the change shows in the next read.
    appRoot = true;
    EXPECT_EQ(read(token), head + "initial artistsList Artists\n");

    // The device's last page wins; another device keeps the start page.
    Data::NavItem playlist;
    playlist.viewType = Data::NavViewType::playlistDetails;
    playlist.name = "Road";
    playlist.integerId = 12;
    // Keyed by the same client name that pairAndLogin was given, which is why sidebar-2 is
    // untouched below.
    control->setLastNavItem("sidebar-1", playlist);
    EXPECT_EQ(read(token), head + "initial playlistDetails Road\n");
    const std::string other = pairAndLogin("sidebar-2");
    EXPECT_EQ(read(other), head + "initial artistsList Artists\n");

    // My Music alone gives no entry at all.
    entries.resize(1);
    // Only the My Music entry remains, and it is dropped: the items member stays, as an empty
    // list, and the device's last page is still reported.
    EXPECT_EQ(read(token), "['items', 'initialNavItem']\ninitial playlistDetails Road\n");

    // Each refusal is tested with the other condition met: no token while the host is in phase 3
    // gives 401, a valid token in phase 2 gives 503.
    EXPECT_EQ(curl({url("/sourcelist")}).status, 401);
    control->setStartupPhase(2);
    EXPECT_EQ(curl({"-H", "X-App-Auth: " + token, url("/sourcelist")}).status, 503);
}

}  // namespace TestFile_remote_views_SourceListRouteTest
