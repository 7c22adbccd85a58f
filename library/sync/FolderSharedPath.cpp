// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/FolderSharedPath.h"

#include "library/sync/FolderEnumeration.h"

namespace Corvelane::Data {

// Splits a path at its last separator and keeps it as two ranges of one text, the separator left
// out and put back by str(). A following path of the same folder appends only its name: after
// "Rock/A/01" the bytes are "Rock/A01", and "Rock/A/02" makes them "Rock/A0102" with its name at
// 8. A path without a separator has no folder and is all name.
FolderSharedPath::FolderSharedPath(std::string_view path)
{
    m_ownText(path);
}

FolderSharedPath::FolderSharedPath(std::string_view path, const FolderSharedPath& before)
{
    const std::size_t slash = path.rfind('/');
    // The kNoFolder test tells no folder from an empty one, as m_folderPart() gives an empty view
    // for both: without it "/x" after "y" would join a text that has no folder and read back as
    // "x".
    if (slash == std::string_view::npos || !before.m_text || before.m_folderSize() == kNoFolder
        || before.m_folderPart() != path.substr(0, slash)) {
        // The text before is complete: room kept for more names would stay empty.
        if (before.m_text)
            before.m_text->bytes.shrink_to_fit();
        m_ownText(path);
        return;
    }
    m_text = before.m_text;
    // Taken before the append, which may move the bytes: paths hold offsets into the text, so
    // those made earlier stay right while it grows.
    m_nameAt = static_cast<std::uint32_t>(m_text->bytes.size());
    m_nameSize = static_cast<std::uint32_t>(path.size() - slash - 1);
    m_text->bytes.append(path.substr(slash + 1));
}

void FolderSharedPath::m_ownText(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    m_text = std::make_shared<Text>();
    if (slash == std::string_view::npos) {
        m_text->bytes.assign(path);
        m_nameAt = 0;
        m_nameSize = static_cast<std::uint32_t>(path.size());
        return;
    }
    // The folder, then its name: the folder's next paths add theirs.
    m_text->bytes.append(path.substr(0, slash)).append(path.substr(slash + 1));
    m_text->folderSize = static_cast<std::uint32_t>(slash);
    m_nameAt = m_text->folderSize;
    m_nameSize = static_cast<std::uint32_t>(path.size() - slash - 1);
}

std::string_view FolderSharedPath::m_folderPart() const
{
    if (m_folderSize() == kNoFolder)
        return {};
    return std::string_view(m_text->bytes).substr(0, m_folderSize());
}

std::string_view FolderSharedPath::m_namePart() const
{
    if (!m_text)
        return {};
    return std::string_view(m_text->bytes).substr(m_nameAt, m_nameSize);
}

std::string FolderSharedPath::str() const
{
    if (m_folderSize() == kNoFolder)
        return std::string(m_namePart());
    std::string path;
    path.reserve(m_folderSize() + 1 + m_nameSize);
    path.append(m_folderPart()).push_back('/');
    path.append(m_namePart());
    return path;
}

bool FolderSharedPath::operator==(std::string_view path) const
{
    if (m_folderSize() == kNoFolder)
        return path == m_namePart();
    const std::size_t at = m_folderSize();
    return path.size() == at + 1 + m_nameSize && path.substr(0, at) == m_folderPart() && path[at] == '/'
        && path.substr(at + 1) == m_namePart();
}

bool FolderSharedPath::isIn(std::string_view folder) const
{
    // The comparison at the end is exact, so "Rock/" has to become "Rock" to match the path
    // "Rock".
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty())
        return true;
    // Below the folder when its own folder is; else only as the folder itself (a name holds no "/").
    if (m_folderSize() != kNoFolder && pathIsInFolder(m_folderPart(), folder))
        return true;
    return *this == folder;
}

}  // namespace Corvelane::Data
