// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/FolderPicker.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "platform/volumes/MountTable.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Corvelane::Remote {

namespace {

// One candidate for the listing, a folder's child or a mounted volume. `path` and `name` keep the
// bytes the system gave, and `sortKey` stays empty until all entries are collected.
struct Entry {
    std::string path;
    std::string name;
    bool isDirectory = false;
    bool isVolume = false;
    std::string sortKey;
};

// Follows links, so a link to a folder counts as a folder. A failed stat, as for a dangling link,
// answers false.
bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The listing's own type saves a stat per entry; links and file systems that give no type
// are looked up.
bool isDirectoryEntry(const dirent& e, const std::string& path)
{
    return e.d_type == DT_DIR || ((e.d_type == DT_UNKNOWN || e.d_type == DT_LNK) && isDirectory(path));
}

// Stops at the first subfolder found, so a large folder is rarely read through. A folder that
// cannot be opened answers false.
bool hasSubfolder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (isDirectoryEntry(*e, path + "/" + e->d_name)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Compares whole path elements: "/home/a/.Trash/x" matches at its third name, while
// "/home/a/my.Trash" does not.
bool inTrash(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string element = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (element == ".Trash" || element == ".Trashes")
            return true;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return false;
}

// The volumes a listener would pick from: disks and network or user file systems, not the
// kernel's own pseudo file systems.
bool isListedVolume(const Platform::MountEntry& m)
{
    static const char* hiddenRoots[] = {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"};
    for (const char* root : hiddenRoots) {
        // The root must be followed by the end or a slash: "/dev/shm" is hidden, "/device" is not.
        // Mounts below "/run/media/" pass although "/run" is hidden.
        const std::size_t n = std::strlen(root);
        if (m.mountPoint.compare(0, n, root) == 0 && (m.mountPoint.size() == n || m.mountPoint[n] == '/')) {
            if (m.mountPoint.rfind("/run/media/", 0) != 0)
                return false;
        }
    }
    const std::string& t = m.fsType;
    // `rfind(x, 0) == 0` tests a prefix, so a type such as "fuse.sshfs" passes, and a tmpfs whose
    // source is not below "/dev/" is left out.
    return m.source.rfind("/dev/", 0) == 0 || t == "cifs" || t == "smb3" || t == "nfs" || t == "nfs4"
        || t.rfind("fuse", 0) == 0;
}

// "/mnt/usb" gives "usb". For "/" nothing follows the slash, so the whole path is returned and the
// root volume still has a name.
std::string lastElement(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

// `code` is put in unescaped, so it must be a plain word without quotes or backslashes.
std::string errorObject(const char* code) { return std::string("{\"error\":\"") + code + "\"}"; }

}  // namespace

// An empty `folder` lists the volumes, any other its children. `reply` is called before the
// function returns, with either an error object or the whole listing.
void listSubfolders(const std::string& folder, const std::vector<std::string>& fileExtensions,
                    const std::function<void(bool success, const std::string& json)>& reply)
{
    std::vector<Entry> entries;
    if (!folder.empty()) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            // errno still holds the reason from opendir here. Everything but a permission error, a
            // path naming a file included, is reported as "folder_not_existing".
            reply(false, errorObject(errno == EACCES || errno == EPERM ? "permission_denied" : "folder_not_existing"));
            return;
        }
        // Keeps the root from doubling its slash: "/" gives "/etc", not "//etc".
        const std::string base = folder.back() == '/' ? folder : folder + "/";
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            // The name is copied now because the next readdir may overwrite `e`.
            Entry entry{base + e->d_name, e->d_name, false, false, {}};
            entry.isDirectory = isDirectoryEntry(*e, entry.path);
            entries.push_back(std::move(entry));
        }
        closedir(dir);
    } else {
        try {
            const auto table = Platform::MountTable::read();
            // A mount point listed twice in the table is offered once, by its first accepted
            // entry.
            for (const auto& m : table.entries())
                if (isListedVolume(m) && std::none_of(entries.begin(), entries.end(),
                                                      [&](const Entry& e) { return e.path == m.mountPoint; }))
                    entries.push_back({m.mountPoint, lastElement(m.mountPoint), isDirectory(m.mountPoint), true, {}});
        } catch (const std::exception&) {
            // No mount table: no volumes to offer.
        }
    }
    // One collation key per entry: a folder of thousands of names would otherwise collate
    // every compared pair. Entries of one folder share everything before their name.
    for (auto& e : entries) e.sortKey = Util::localizedStandardSortKey(folder.empty() ? e.path : e.name);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sortKey < b.sortKey; });

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("items");
    writer.StartArray();
    bool any = false;
    for (const auto& e : entries) {
        // The extension filter is for files only; folders and volumes skip it, even a volume whose
        // stat failed.
        if (!e.isDirectory && !e.isVolume) {
            const std::size_t slash = e.path.rfind('/');
            const std::size_t dot = e.path.rfind('.');
            // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension,
            // "/a.b/song.mp3" has "mp3". The match is exact and without the dot.
            const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                ? std::string()
                : e.path.substr(dot + 1);
            if (std::find(fileExtensions.begin(), fileExtensions.end(), ext) == fileExtensions.end())
                continue;
        }
        // The full path is tested, so listing a folder inside the trash yields no items.
        if (inTrash(e.path))
            continue;
        // Only the text written to the JSON is converted; the subfolder lookup below still needs
        // the original bytes to find the folder.
        const std::string name = Util::ensureUtf8(e.name);
        const std::string path = Util::ensureUtf8(e.path);
        writer.StartObject();
        writer.Key("name");
        writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        writer.Key("path");
        writer.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
        writer.Key("notFolder");
        writer.Bool(!e.isDirectory);
        writer.Key("file");
        writer.Bool(!e.isDirectory && !e.isVolume);
        writer.Key("hasSubfolders");
        // A volume that does not stat as a folder is reported as having subfolders without being
        // opened.
        writer.Bool(e.isDirectory ? hasSubfolder(e.path) : e.isVolume);
        writer.EndObject();
        any = true;
    }
    writer.EndArray();
    // Depends on what was written, not on what was found: a folder holding only filtered-out files
    // gets the message too.
    if (!any) {
        const std::string message = Util::localizedString("RemoteFolderEmpty");
        writer.Key("message");
        writer.String(message.c_str(), static_cast<rapidjson::SizeType>(message.size()));
    }
    writer.EndObject();
    reply(true, std::string(buffer.GetString(), buffer.GetSize()));
}

}  // namespace Corvelane::Remote
