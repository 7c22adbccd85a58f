// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/FolderTree.h"

#include "foundation/system/SystemInfo.h"
#include "foundation/util/Paths.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/TrackSql.h"
#include "platform/icu/IcuStandardCompare.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// Splits a path at its slashes and drops empty elements, so "/A//x/" gives "A" and "x", while ""
// and "/" give nothing. An empty result therefore means the base folder itself to
// buildFolderTreeChildren.
std::vector<std::string> elements(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            out.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        // After a trailing slash, start equals the path's size: the loop runs once more, finds no
        // slash, adds nothing and stops.
        start = slash + 1;
    }
    return out;
}

}  // namespace

// Comparing whole elements puts "A/x" before "A B", because "A" is compared with "A B". A plain
// string comparison would put "A B" first, as a space sorts before a slash, and so part "A" from
// its sub-tree.
bool folderTreeLess(const std::string& a, const std::string& b)
{
    const auto ea = elements(a);
    const auto eb = elements(b);
    for (std::size_t i = 0; i < ea.size() && i < eb.size(); ++i)
        if (int c = Util::localizedStandardCompare(ea[i], eb[i]))
            return c < 0;
    // With all shared elements equal, the shorter path goes first, so a parent precedes its
    // children. Equal paths give false, as a sort's ordering requires.
    return ea.size() < eb.size();
}

// Recursive descent over one flat list: every level advances the same position, and a level ends
// at the first folder outside its base. The list must be in tree order, or a folder met again
// later would get a second node. With base "M" and the list "M/A", "M/A/x", "M/B/y", the result is
// "A" holding "x", then "B" holding "y", although "M/B" itself is not listed.
std::vector<FolderTreeNode> buildFolderTreeChildren(const std::vector<std::string>& folders, std::size_t& position,
                                                    const std::string& base)
{
    std::vector<FolderTreeNode> nodes;
    while (position < folders.size()) {
        const std::string& folder = folders[position];
        // No value means the folder lies outside the base; an empty string means it is the base
        // itself.
        std::optional<std::string> below;
        if (base.empty())
            below = folder;
        else if (pathIsInFolder(folder, base))
            below = folder.size() > FolderPrefix::exact(base).size() ? folder.substr(FolderPrefix::below(base).size())
                                                                     : std::string();
        // The position stays on this folder, so that the caller's loop tries it against its own,
        // shorter base.
        if (!below)
            return nodes;
        const auto parts = elements(*below);
        if (parts.size() < 2) {
            ++position;
            // The base itself, or a repeat of it, is stepped over without a node.
            if (parts.empty())
                continue;
            FolderTreeNode node{*below, {}};
            node.children = buildFolderTreeChildren(folders, position, folder);
            nodes.push_back(std::move(node));
        } else {
            // A folder between the base and this one has no entry of its own, so a node is made
            // from the first element alone. The position is not advanced: the call below reads the
            // same entry again with a base one element longer, until a single element is left.
            FolderTreeNode node{parts.front(), {}};
            node.children = buildFolderTreeChildren(folders, position, WatchedFolders::joinPath(base, parts.front()));
            nodes.push_back(std::move(node));
        }
    }
    return nodes;
}

namespace {

// The tree of `folder` from the parent folders of its device's tracks (any order; those not
// on or below the folder are skipped).
FolderTreeNode folderTreeFromParents(const WatchedFolder& folder, const std::vector<std::string>& parents)
{
    // These pointers, and the name views below, point into the strings of parents, which must stay
    // unchanged until the sorted copies are made.
    std::vector<const std::string*> inFolder;
    for (const std::string& parent : parents)
        if (pathIsInFolder(parent, folder.relative_path))
            inFolder.push_back(&parent);
    // Compared element by element, a folder's sub-tree stays together ("A", "A/x", "A B"):
    // folderTreeLess's order. Sibling folders repeat their parents' names, so each distinct
    // name is keyed once and stands for its rank among the names; the folders are then
    // sorted by their rank sequences, with no string compared again.
    const std::string localeId = Util::currentLocaleId();
    std::unordered_map<std::string_view, std::uint32_t> nameIndex;
    std::vector<std::string_view> names;
    // Every folder's name indexes, one after the other: folder i's are [spans[i], spans[i + 1]).
    std::vector<std::uint32_t> sequence;
    // The leading 0 lets folder i end at spans[i + 1]. A path without names gets an empty range
    // and sorts before all others.
    std::vector<std::size_t> spans{0};
    spans.reserve(inFolder.size() + 1);
    for (const std::string* path : inFolder) {
        std::string_view rest(*path);
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view name = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (name.empty())
                continue;
            // The index is the place the name takes in names if it is new; a known name keeps its
            // first index. "A/x", "A B", "A" give the sequence 0, 1, 2, 0 and the spans 0, 2, 3,
            // 4.
            const auto [found, added] = nameIndex.emplace(name, static_cast<std::uint32_t>(names.size()));
            if (added)
                names.push_back(name);
            sequence.push_back(found->second);
        }
        spans.push_back(sequence.size());
    }
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (std::string_view name : names)
        keys.push_back(Platform::icuStandardSortKey(localeId, name));
    std::vector<std::uint32_t> byKey(names.size());
    for (std::uint32_t i = 0; i < byKey.size(); ++i)
        byKey[i] = i;
    // Sort keys compare byte by byte in the locale's order, so the collation work is done once for
    // each name.
    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    // Names with equal keys share a rank.
    std::vector<std::uint32_t> rank(names.size());
    // Ranks are filled from left to right, so the previous one is final when a tie copies it: keys
    // k, m, m, p get 0, 1, 1, 3. The gap is harmless, as only the order counts.
    for (std::size_t i = 0; i < byKey.size(); ++i)
        rank[byKey[i]] = i > 0 && keys[byKey[i]] == keys[byKey[i - 1]] ? rank[byKey[i - 1]] : static_cast<std::uint32_t>(i);
    for (std::uint32_t& name : sequence)
        name = rank[name];
    std::vector<std::size_t> order(inFolder.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto* aBegin = sequence.data() + spans[a];
        const auto* bBegin = sequence.data() + spans[b];
        const auto* aEnd = sequence.data() + spans[a + 1];
        const auto* bEnd = sequence.data() + spans[b + 1];
        if (std::lexicographical_compare(aBegin, aEnd, bBegin, bEnd))
            return true;
        // Reached when a does not sort before b. If b does not sort before a either, their ranks
        // are equal and the input order decides, which keeps the result repeatable.
        return !std::lexicographical_compare(bBegin, bEnd, aBegin, aEnd) && a < b;
    });
    std::vector<std::string> folders;
    folders.reserve(inFolder.size());
    for (std::size_t index : order)
        folders.push_back(*inFolder[index]);
    FolderTreeNode root;
    root.name = folder.relative_path.empty() ? FolderPrefix::below(folder.mount_point) : folder.fullPath();
    if (folder.mount_point == "/" && folder.relative_path.empty())
        root.name = "/";
    std::size_t position = 0;
    // The watched folder's own entry, there when tracks lie directly in it, sorts first and is
    // already the root, so the children start after it.
    if (!folders.empty() && pathsEqual(folders.front(), folder.relative_path))
        position = 1;
    root.children = buildFolderTreeChildren(folders, position, folder.relative_path);
    return root;
}

}  // namespace

FolderTreeNode folderTree(const WatchedFolder& folder)
{
    // The query's order is not tree order; folderTreeFromParents sorts the rows again, and this
    // order only settles ties.
    static const std::string sql = "SELECT parent_folder FROM tracks WHERE source = 0 AND location_dev_or_strmid = ?1 "
                                   "AND (?2 = '' OR "
        + FolderPrefix::condition("parent_folder", 3, 2) + ") GROUP BY parent_folder ORDER BY parent_folder";
    std::vector<std::string> folders = folder.database->runSync(
        [&] {
            std::vector<std::string> list;
            auto s = prepare(folder.database->connection(), sql);
            // A failed prepare leaves the list empty, and the caller gets a root without children.
            if (!s)
                return list;
            s->bindText(1, folder.device_uuid)
                .bindText(2, FolderPrefix::below(folder.relative_path))
                .bindText(3, FolderPrefix::exact(folder.relative_path));
            while (s->stepResult() == Code::Row)
                list.push_back(s->columnText(0));
            return list;
        },
        0);
    return folderTreeFromParents(folder, folders);
}

std::vector<FolderTreeNode> folderTrees(const std::vector<WatchedFolder>& watched, LibraryDatabase& database)
{
    static const std::string sql =
        "SELECT DISTINCT parent_folder FROM tracks WHERE location_dev_or_strmid = ?1 AND source = 0";
    // One read of the parent folders per device, shared by every watched folder on it.
    std::map<std::string, std::vector<std::string>> parentsOfDevice;
    // A device that several watched folders share is entered once, as emplace ignores a key
    // already there.
    for (const WatchedFolder& folder : watched)
        parentsOfDevice.emplace(folder.device_uuid, std::vector<std::string>());
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return;
            for (auto& [device, parents] : parentsOfDevice) {
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset.
                s->reset();
                s->bindText(1, device);
                while (s->stepResult() == Code::Row)
                    if (!s->columnIsNull(0))
                        parents.push_back(s->columnText(0));
            }
        },
        0);
    std::vector<FolderTreeNode> trees;
    trees.reserve(watched.size());
    // Every device id was entered above, so the lookup adds nothing. Trees match the watched
    // folders by index, and one without rows is still a bare root.
    for (const WatchedFolder& folder : watched)
        trees.push_back(folderTreeFromParents(folder, parentsOfDevice[folder.device_uuid]));
    return trees;
}

}  // namespace Corvelane::Data
