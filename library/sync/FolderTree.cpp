#include "library/sync/FolderTree.h"

#include "foundation/system/SystemInfo.h"
#include "foundation/util/Paths.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <map>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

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
        start = slash + 1;
    }
    return out;
}

}  // namespace

bool folderTreeLess(const std::string& a, const std::string& b)
{
    const auto ea = elements(a);
    const auto eb = elements(b);
    for (std::size_t i = 0; i < ea.size() && i < eb.size(); ++i)
        if (int c = Util::localizedStandardCompare(ea[i], eb[i]))
            return c < 0;
    return ea.size() < eb.size();
}

std::vector<FolderTreeNode> buildFolderTreeChildren(const std::vector<std::string>& folders, std::size_t& position,
                                                    const std::string& base)
{
    std::vector<FolderTreeNode> nodes;
    while (position < folders.size()) {
        const std::string& folder = folders[position];
        std::optional<std::string> below;
        if (base.empty())
            below = folder;
        else if (pathIsInFolder(folder, base))
            below = folder.size() > FolderPrefix::exact(base).size() ? folder.substr(FolderPrefix::below(base).size())
                                                                     : std::string();
        if (!below)
            return nodes;
        const auto parts = elements(*below);
        if (parts.size() < 2) {
            ++position;
            if (parts.empty())
                continue;
            FolderTreeNode node{*below, {}};
            node.children = buildFolderTreeChildren(folders, position, folder);
            nodes.push_back(std::move(node));
        } else {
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
    std::vector<std::string> folders;
    for (const std::string& parent : parents)
        if (pathIsInFolder(parent, folder.relative_path))
            folders.push_back(parent);
    // Compared element by element, a folder's sub-tree stays together ("A", "A/x", "A B"):
    // folderTreeLess's order, with each element's sort key made once rather than at every
    // comparison.
    std::vector<std::pair<std::vector<std::string>, std::size_t>> keyed;
    keyed.reserve(folders.size());
    // Sibling folders repeat their parents' names: each name is keyed once.
    std::map<std::string, std::string> keyOfName;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::vector<std::string> keys;
        for (const std::string& element : elements(folders[i])) {
            auto found = keyOfName.find(element);
            if (found == keyOfName.end())
                found = keyOfName.emplace(element, Util::localizedStandardSortKey(element)).first;
            keys.push_back(found->second);
        }
        keyed.emplace_back(std::move(keys), i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> sorted;
    sorted.reserve(folders.size());
    for (const auto& [keys, index] : keyed)
        sorted.push_back(std::move(folders[index]));
    folders = std::move(sorted);
    FolderTreeNode root;
    root.name = folder.relative_path.empty() ? FolderPrefix::below(folder.mount_point) : folder.fullPath();
    if (folder.mount_point == "/" && folder.relative_path.empty())
        root.name = "/";
    std::size_t position = 0;
    if (!folders.empty() && pathsEqual(folders.front(), folder.relative_path))
        position = 1;
    root.children = buildFolderTreeChildren(folders, position, folder.relative_path);
    return root;
}

}  // namespace

FolderTreeNode folderTree(const WatchedFolder& folder)
{
    static const std::string sql = "SELECT parent_folder FROM tracks WHERE source = 0 AND location_dev_or_strmid = ?1 "
                                   "AND (?2 = '' OR "
        + FolderPrefix::condition("parent_folder", 3, 2) + ") GROUP BY parent_folder ORDER BY parent_folder";
    std::vector<std::string> folders = folder.database->runSync(
        [&] {
            std::vector<std::string> list;
            auto s = prepare(folder.database->connection(), sql);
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
    for (const WatchedFolder& folder : watched)
        parentsOfDevice.emplace(folder.device_uuid, std::vector<std::string>());
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return;
            for (auto& [device, parents] : parentsOfDevice) {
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
    for (const WatchedFolder& folder : watched)
        trees.push_back(folderTreeFromParents(folder, parentsOfDevice[folder.device_uuid]));
    return trees;
}

}  // namespace Corvelane::Data
