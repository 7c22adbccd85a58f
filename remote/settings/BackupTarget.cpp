// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/BackupTarget.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "platform/rapidjson/JsonEvents.h"
#include "platform/userdefaults/DefaultsStore.h"
#include "remote/settings/LocalLibraryRoutes.h"

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/filereadstream.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace Corvelane::Remote {

namespace {

namespace fs = std::filesystem;

// Checks the outline of a backup while it streams by: the root object's members and their
// kinds. Anything else stops the reading at once.
class BackupOutline : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, BackupOutline> {
public:
    bool Default() { return m_depth >= 2; }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth != 1) return true;
        const std::string_view key(text, length);
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (key != kMembers[i].name) continue;
            if (m_seen[i]) return false;
            m_seen[i] = true;
            m_expected = &kMembers[i];
            return true;
        }
        return false;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return --m_depth, true; }
    bool EndArray(rapidjson::SizeType) { return --m_depth, true; }
    bool whole() const
    {
        for (const bool seen : m_seen)
            if (!seen) return false;
        return true;
    }

private:
    struct Member {
        const char* name;
        bool object;
    };
    static constexpr std::array<Member, 3> kMembers = {{{"artistsPictures", false}, {"favorites", true}, {"playlists", false}}};

    bool open(bool object)
    {
        // The root is an object; each of its members has the kind a backup gives it.
        const bool fits = m_depth == 0 ? object : m_depth > 1 || (m_expected && m_expected->object == object);
        ++m_depth;
        return fits;
    }

    int m_depth = 0;
    const Member* m_expected = nullptr;
    std::array<bool, kMembers.size()> m_seen{};
};

// `path` inside `folder` (both resolved), or the folder itself.
bool isWithin(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

// The folder as the system resolves it (links followed); unresolved when it does not exist.
fs::path resolved(const fs::path& folder)
{
    std::error_code error;
    const fs::path real = fs::weakly_canonical(folder, error);
    return error ? folder.lexically_normal() : real;
}

bool hasControlCharacter(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// The program's own folders a backup never goes into, with the words that name each; the
// backups folder inside the data folder is the one place it may.
std::string ownFolderRefusal(const fs::path& folder)
{
    if (isWithin(folder, resolved(backupsFolder()))) return {};
    if (isWithin(folder, resolved(Util::applicationSupportFolder()))) return "the folder holds the program's own data";
    const fs::path settings = fs::path(Platform::DefaultsStore::standard().filePath()).parent_path();
    if (isWithin(folder, resolved(settings))) return "the folder holds the program's own settings";
    return {};
}

}  // namespace

bool readsAsUserDataBackup(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return false;
    }
    char buffer[64 * 1024];
    rapidjson::FileReadStream stream(file.get(), buffer, sizeof buffer);
    BackupOutline outline;
    return Platform::parseJsonEvents(stream, outline) && outline.whole();
}

BackupTarget chooseBackupTarget(const std::string& name)
{
    BackupTarget target;
    const auto refuse = [&](const std::string& reason) {
        logMessage("RemoteServer: the backup cannot be written at " + name + ": " + reason, Util::LogError);
        target.refusal = reason;
        return target;
    };
    if (hasControlCharacter(name)) return refuse("control characters in the path");
    fs::path path;
    // A bare name is a backup of our own folder, as before a client could name a folder.
    if (name.find('/') == std::string::npos) {
        path = fs::path(backupsFolder()) / name;
    } else {
        if (name.front() != '/') return refuse("not a full path");
        path = fs::path(name).lexically_normal();
    }
    const std::string fileName = path.filename().string();
    // Only a JSON file is ever written: a client cannot replace a shell or login file.
    if (!isBackupFileName(fileName)) return refuse("the file name must end in .json");
    std::error_code error;
    if (!fs::is_directory(path.parent_path(), error)) return refuse("no such folder");
    // Compared where the links lead: a link to the settings folder is the settings folder.
    const fs::path folder = resolved(path.parent_path());
    if (const std::string own = ownFolderRefusal(folder); !own.empty()) return refuse(own);
    const fs::path& file = path;
    const auto status = fs::symlink_status(file, error);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) return refuse("the name is a link or not a file");
        // Replacing is for an earlier backup; any other file is someone's data.
        if (!readsAsUserDataBackup(file.string())) return refuse("the file exists and is no backup of this program");
    }
    // The folder is tried with a file of our own, the way the backup itself is written (a
    // temporary renamed into place): permissions, read-only mounts and root-only folders are
    // all met here rather than after the user was told the backup started.
    const std::string probe = (path.parent_path() / ("." + fileName + ".probe-" + std::to_string(::getpid()))).string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return refuse(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    target.path = file.string();
    return target;
}

}  // namespace Corvelane::Remote
