// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/LocalLibraryMediaSync.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "library/playlistfiles/M3uFormat.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/SyncFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace Corvelane::Data {

bool SyncFiles::isRegularFile(const std::string& path, std::uint64_t* size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

namespace {

using SyncFiles::isRegularFile;
using SyncFiles::maxCoverBytes;

// Playlists are small too; larger files are not read into memory.
constexpr std::uint64_t maxPlaylistBytes = 16ull * 1024 * 1024;

std::optional<std::string> readRegularFile(const std::string& path, std::uint64_t limit)
{
    std::uint64_t size = 0;
    if (!isRegularFile(path, &size) || size > limit)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A folder or file as the file system knows it, whatever the path that reached it.
using ImportedNodeSet = std::set<std::pair<dev_t, ino_t>>;

// Every regular file below `folder`, links followed; each folder and file is taken once by
// its (device, inode), so a link back up the tree ends the walk instead of repeating it.
// Unreadable folders are skipped; false when the walk ended on another error.
bool walkImportedFiles(const std::string& folder, ImportedNodeSet& visited, std::vector<std::string>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return errno == EACCES || errno == EPERM;
    bool ok = true;
    std::vector<std::string> subfolders;
    for (;;) {
        errno = 0;
        dirent* e = readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        // A broken link, or a loop of links, names nothing: it is passed over.
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue;
        if (!visited.emplace(st.st_dev, st.st_ino).second)
            continue;
        if (S_ISDIR(st.st_mode))
            subfolders.push_back(path);
        else
            out.push_back(path);
    }
    closedir(dir);
    for (const auto& sub : subfolders)
        if (ok)
            ok = walkImportedFiles(sub, visited, out);
    return ok;
}

// The local files a playlist lists, in its order, read as the window's import reads the file;
// its streams and its smart rules are not files to open.
void appendPlaylistEntries(const std::string& playlist, std::vector<std::string>& out)
{
    auto bytes = readRegularFile(playlist, maxPlaylistBytes);
    if (!bytes)
        return;
    const auto read = readM3uText(playlistFileText(playlist, std::move(*bytes)), folderOf(playlist),
                                  [](const std::string&, const M3uReadResult&) { return false; });
    for (const auto& item : read.items)
        if (item.source == ObjectSource::library && !item.service && !item.localPath.empty())
            out.push_back(item.localPath);
}

}  // namespace

std::vector<std::uint8_t> LocalLibraryMediaSync::readFolderCover(const std::string& audioPath)
{
    const std::string folder = folderOf(audioPath);
    const std::string name = audioPath.substr(folder.size() + (folder.size() < audioPath.size() ? 1 : 0));
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::vector<std::string> candidates = {folder + "/" + stem + ".jpg", folder + "/folder.jpg", folder + "/cover.jpg",
                                           folder + "/front.jpg"};
    std::string chosen;
    for (const auto& c : candidates)
        if (isRegularFile(c)) {
            chosen = c;
            break;
        }
    if (chosen.empty()) {
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string path = folder + "/" + e->d_name;
                const std::string ext = Util::dottedExtension(path);
                if ((ext == ".png" || ext == ".jpg" || ext == ".jpeg") && isRegularFile(path)) {
                    chosen = path;
                    break;
                }
            }
            closedir(dir);
        }
    }
    if (chosen.empty())
        return {};
    auto bytes = readRegularFile(chosen, maxCoverBytes);
    if (!bytes)
        return {};
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

void LocalLibraryMediaSync::importPaths(std::vector<std::string> paths, std::vector<Track>& tracks,
                                        bool keepOrder) const
{
    importPathsWith(trackReader, std::move(paths), tracks, keepOrder);
}

void LocalLibraryMediaSync::importPathsWith(const TrackReader& trackReader, std::vector<std::string> paths,
                                            std::vector<Track>& tracks, bool keepOrder)
{
    tracks.clear();
    if (!keepOrder)
        std::sort(paths.begin(), paths.end(), PathLess{});
    std::vector<std::string> files;
    ImportedNodeSet visited;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const std::size_t first = files.size();
            if (!visited.emplace(st.st_dev, st.st_ino).second)
                continue;
            if (!walkImportedFiles(path, visited, files))
                logMessage("Local Library Sync: Error getting fileTracks enumerating in folder " + path, Util::LogError);
            std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end(), PathLess{});
            continue;
        }
        const std::string ext = Util::dottedExtension(path);
        if (ext == ".m3u8" || ext == ".m3u")
            appendPlaylistEntries(path, files);
        else
            files.push_back(path);
    }
    if (files.empty() || !trackReader)
        return;
    for (const auto& file : files) {
        // Only regular files reach a decoder: a FIFO would block it, a device never end.
        if (!isRegularFile(file))
            continue;
        std::vector<TrackSourceInfo> sources;
        try {
            sources = trackReader(file);
        } catch (const std::exception& error) {
            logMessage("Local Library Sync: Error reading " + file + ": " + error.what(), Util::LogError);
            continue;
        }
        for (auto& source : sources) {
            try {
                if (source.pictureData.empty())
                    source.pictureData = readFolderCover(Util::fileUrlToPath(source.location));
                tracks.push_back(Track::createFileTrack(source));
            } catch (const std::exception&) {
                // One bad track of a container leaves the others.
            }
        }
    }
}

}  // namespace Corvelane::Data
