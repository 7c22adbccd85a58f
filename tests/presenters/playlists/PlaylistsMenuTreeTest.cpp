// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's rows as the add-to-playlist menu of the transport views reads them:
// identities, titles and kinds kept at every depth, a service's root known by its service.

#include "presenters/playlists/PlaylistsMenuTree.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <gtest/gtest.h>

namespace Corvelane::Playlists {
namespace TestFile_presenters_playlists_PlaylistsMenuTreeTest {
namespace {

using Data::PlaylistType;

// Builds one row with its children nested in the call, so the shape of the tree can be read off
// the test. The children are taken by value and moved in.
PlaylistTreeNode row(PlaylistRef ref, const std::string& name, PlaylistType type, std::vector<PlaylistTreeNode> children = {})
{
    PlaylistTreeNode node;
    node.ref = ref;
    node.name = name;
    node.type = type;
    node.children = std::move(children);
    return node;
}

// Sets the library id alone, which leaves the reference neither a streaming nor an iTunes one.
PlaylistRef local(std::int64_t id)
{
    PlaylistRef ref;
    ref.localId = id;
    return ref;
}

TEST(PlaylistsMenuTree, KeepsEachRowsIdentityTitleAndKindAtEveryDepth)
{
    const std::vector<PlaylistTreeNode> roots = {
        row(local(-1), "My Playlists", PlaylistType::sourceGroup,
            {row(local(4), "Work", PlaylistType::folder, {row(local(5), "Mix", PlaylistType::normal)}),
             row(local(6), "Smart", PlaylistType::smart)}),
        row(Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, ""), "TIDAL", PlaylistType::sourceGroup,
            {row(Controller::makeStreamingPlaylistRef(Streaming::Service::TIDAL, "road-1"), "Road", PlaylistType::streamingNormal)}),
    };
    // The expected tree has the same shape: two roots, the first with a folder holding one
    // playlist and a smart playlist beside that folder.
    const auto tree = menuTreeOf(roots);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].kind, PlaylistType::sourceGroup);
    EXPECT_FALSE(tree[0].service.has_value()) << "the library's root has no service";
    // The sizes are asserted before each level is indexed, so a lost row ends the test and does
    // not read past the end.
    ASSERT_EQ(tree[0].children.size(), 2u);
    EXPECT_EQ(tree[0].children[0].title, "Work");
    EXPECT_EQ(tree[0].children[0].kind, PlaylistType::folder);
    ASSERT_EQ(tree[0].children[0].children.size(), 1u);
    // The deepest row, two levels below the root: its id 5 must arrive here and not that of its
    // folder, 4.
    EXPECT_EQ(tree[0].children[0].children[0].playlistId, 5);
    EXPECT_EQ(tree[0].children[0].children[0].title, "Mix");
    EXPECT_EQ(tree[0].children[1].kind, PlaylistType::smart);
    // This root's reference has an empty streaming id, so the service is what identifies it.
    EXPECT_EQ(tree[1].service, Streaming::Service::TIDAL);
    ASSERT_EQ(tree[1].children.size(), 1u);
    // A service's row is known by its streaming id and carries the service as well, so it can be
    // resolved without its root.
    EXPECT_EQ(tree[1].children[0].streamingId, "road-1");
    EXPECT_EQ(tree[1].children[0].service, Streaming::Service::TIDAL);
    EXPECT_EQ(tree[1].children[0].kind, PlaylistType::streamingNormal);
}

TEST(PlaylistsMenuTree, WithoutAPanelTheBridgeHasNoTreeAndNoSelection)
{
    Controller::TrackActionsBridge bridge;
    // The bridge starts with a tree of one node, so the check below shows that reading without a
    // panel clears an old tree and does not merely leave an empty one.
    bridge.playlistsTree = std::vector<Controller::PlaylistTreeNode>(1);
    readPlaylistsPanel(nullptr, bridge);
    EXPECT_FALSE(bridge.playlistsTree.has_value());
    EXPECT_FALSE(bridge.selectedPlaylist.has_value());
}

}  // namespace
}  // namespace TestFile_presenters_playlists_PlaylistsMenuTreeTest
}  // namespace Corvelane::Playlists
