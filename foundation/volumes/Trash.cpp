// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Trash.h"

#include "foundation/util/Strings.h"
#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "platform/xdg/XdgFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <optional>

namespace Corvelane::Util {

namespace {

// Moves a file or folder into a Trash folder on its own device and writes the record that tells
// where it came from. The item's device number picks the home Trash or one at the top of the
// volume, whose folders are created on demand. A free name is then claimed by creating its record,
// and only after that is the item renamed into place. When a later step fails, the record is
// removed again and the item stays where it was. The test for paths already in a Trash keeps an
// item from being trashed twice.
struct TrashTarget {
    std::string folder;     // holds files/ and info/
    std::string topFolder;  // empty for the home Trash; else the volume's mount point
};

bool makeFolder(const std::string& path, mode_t mode)
{
    // EEXIST is also reported when a file or a link holds the name, so what is there gets
    // examined. lstat does not follow links: a link to a folder is refused here, while makeFolders
    // accepts one.
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

bool makeFolders(const std::string& path)
{
    // The error code only keeps this call from throwing on a file system error; the stat below
    // decides the result.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool prepareTrash(const std::string& folder)
{
    // The order matters, as mkdir creates one level at a time and the parent must exist first.
    // Folders that already exist keep the mode they have.
    return makeFolder(folder, 0700) && makeFolder(folder + "/files", 0700) && makeFolder(folder + "/info", 0700);
}

dev_t deviceOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// The Trash for an item on device `device`, created as needed; nothing when none can be.
std::optional<TrashTarget> trashFor(const std::string& itemPath, dev_t device)
{
    const std::string home = homeTrashFolder();
    const std::string dataHome = Platform::xdgDataHome();
    // The data folder must exist before its device can be read. The devices are compared before
    // the Trash is prepared, so an item on another volume does not cause a home Trash to be
    // created. They must match because rename cannot cross file systems.
    if (makeFolders(dataHome) && deviceOf(dataHome) == device && prepareTrash(home))
        return TrashTarget{home, {}};

    const std::string top = volumeMountPoint(itemPath);
    if (top.empty())
        return std::nullopt;
    const std::string uid = std::to_string(::getuid());
    // The root becomes an empty prefix, giving "/.Trash" rather than "//.Trash".
    const std::string prefix = top == "/" ? "" : top;
    // An administrator's shared .Trash counts only when it is a real, sticky folder, so
    // another user cannot redirect our files through a link.
    const std::string shared = prefix + "/.Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        prepareTrash(shared + "/" + uid))
        return TrashTarget{shared + "/" + uid, top};
    // Reached when the shared folder is absent, fails the checks above, or cannot take this user's
    // subfolder.
    const std::string own = prefix + "/.Trash-" + uid;
    if (prepareTrash(own))
        return TrashTarget{own, top};
    return std::nullopt;
}

// Each component percent-encoded, the separators kept, as the Trash records want.
std::string encodeTrashInfoPath(const std::string& path)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto end = path.find('/', start);
        out += percentEncode(std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        out += '/';
        start = end + 1;
    }
    return out;
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    // The text takes nineteen characters with a four-digit year. strftime returns that count
    // without the terminating zero, and the string is built from it.
    char text[64];
    // Only numeric fields, so the locale cannot change the text.
    const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, size);
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so each round continues after the bytes already
        // accepted. An interrupted call is repeated; a result of zero counts as failure, or the
        // loop might never end.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// "name", "name.2", "name.3"… keeping the extension last ("a.flac" → "a.2.flac").
std::string candidateName(const std::string& name, int attempt)
{
    if (attempt == 1)
        return name;
    // Only the last dot counts: "a.tar.gz" becomes "a.tar.2.gz" on the second attempt. A dot in
    // front marks a hidden file, not an extension, so ".profile" becomes ".profile.2".
    const auto dot = name.rfind('.');
    std::string suffix(1, '.');
    suffix += std::to_string(attempt);
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

std::string homeTrashFolder()
{
    return Platform::xdgDataHome() + "/Trash";
}

bool isInTrash(const std::string& path)
{
    // Folding ".." first means that "/x/.Trash/../a" is judged as "/x/a", which is not in a Trash.
    const std::string standard = standardizedPath(path);
    std::size_t start = 0;
    while (start < standard.size()) {
        const auto end = standard.find('/', start);
        const std::string part = standard.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == ".Trash" || part == ".Trashes" || part.rfind(".Trash-", 0) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::string home = standardizedPath(homeTrashFolder());
    // With "/h/Trash" as the home Trash, "/h/Trash/a" matches, but "/h/Trash2" and the folder
    // "/h/Trash" itself do not.
    return standard.size() > home.size() && standard.compare(0, home.size(), home) == 0 && standard[home.size()] == '/';
}

bool moveToTrash(const std::string& path)
{
    if (path.empty())
        return false;
    std::string absolute = path;
    if (absolute.front() != '/') {
        std::error_code ec;
        absolute = (std::filesystem::current_path(ec) / path).string();
        if (ec)
            return false;
    }
    absolute = standardizedPath(absolute);
    struct stat item {};
    // lstat lets a link whose target is gone still count as an existing item.
    if (absolute == "/" || ::lstat(absolute.c_str(), &item) != 0 || isInTrash(absolute))
        return false;

    // The item's own device, not its link target's: a link is trashed as a link.
    const auto target = trashFor(absolute, item.st_dev);
    if (!target)
        return false;

    std::string recordedPath = absolute;
    if (!target->topFolder.empty() && target->topFolder != "/")
        recordedPath = absolute.substr(target->topFolder.size() + 1);
    else if (!target->topFolder.empty())
        recordedPath = absolute.substr(1);
    const std::string info = "[Trash Info]\nPath=" + encodeTrashInfoPath(recordedPath) +
                             "\nDeletionDate=" + localTimeText() + "\n";

    const std::string name = std::filesystem::path(absolute).filename().string();
    // Only a taken name leads to another attempt; every other failure ends the move at once.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string trashName = candidateName(name, attempt);
        const std::string infoPath = target->folder + "/info/" + trashName + ".trashinfo";
        const std::string filesPath = target->folder + "/files/" + trashName;
        // Creating the record exclusively claims the name against other programs trashing
        // at the same moment.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd, info);
        // close comes first in the condition, so the descriptor is released even after a failed
        // write. It can also report a write error that surfaced late, and then the record cannot
        // be relied on.
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.c_str());
            return false;
        }
        struct stat existing {};
        // rename would silently replace a file already at this place, so it has to be looked for
        // first.
        if (::lstat(filesPath.c_str(), &existing) == 0) {
            // A leftover without its record holds this name; try the next one.
            ::unlink(infoPath.c_str());
            continue;
        }
        // Within one file system this moves the directory entry without copying data, and a link
        // is moved itself, not its target.
        if (::rename(absolute.c_str(), filesPath.c_str()) == 0)
            return true;
        ::unlink(infoPath.c_str());
        return false;
    }
    return false;
}

}  // namespace Corvelane::Util
