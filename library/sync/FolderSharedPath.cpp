// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/FolderSharedPath.h"

#include "library/sync/FolderEnumeration.h"

namespace Corvelane::Data {

FolderSharedPath::FolderSharedPath(std::string_view path, const std::shared_ptr<const std::string>& share)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        m_name = path;
        return;
    }
    const std::string_view folder = path.substr(0, slash);
    m_folder = share && *share == folder ? share : std::make_shared<const std::string>(folder);
    m_name = path.substr(slash + 1);
}

std::string FolderSharedPath::str() const
{
    if (!m_folder)
        return m_name;
    std::string path;
    path.reserve(m_folder->size() + 1 + m_name.size());
    path.append(*m_folder).push_back('/');
    path.append(m_name);
    return path;
}

bool FolderSharedPath::operator==(std::string_view path) const
{
    if (!m_folder)
        return path == m_name;
    const std::size_t at = m_folder->size();
    return path.size() == at + 1 + m_name.size() && path.compare(0, at, *m_folder) == 0 && path[at] == '/'
        && path.substr(at + 1) == m_name;
}

bool FolderSharedPath::isIn(std::string_view folder) const
{
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty())
        return true;
    // Below the folder when its own folder is; else only as the folder itself (a name holds no "/").
    if (m_folder && pathIsInFolder(*m_folder, folder))
        return true;
    return *this == folder;
}

}  // namespace Corvelane::Data
