// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/TagSaveJournal.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SqlHelpers.h"
#include "platform/taglib/FileReplacement.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Corvelane::Data {

namespace {

constexpr std::string_view header = "tag save journal 1\n";
constexpr std::string_view namePrefix = "save-";
// Far above what any album's paths take: a larger file is not one of ours.
constexpr off_t largestJournal = 64 << 20;

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A rename or an unlink reaches the disk with its folder's flush.
bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// A path as a length and its bytes: names are bytes, and may hold any of them.
void putField(std::string& out, const std::string& field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

bool takeField(std::string_view& in, std::string& field)
{
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 12) return false;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + colon, size);
    if (error != std::errc() || end != in.data() + colon || size == 0 || size > in.size() - colon - 1) return false;
    field.assign(in.substr(colon + 1, size));
    in.remove_prefix(colon + 1 + size);
    return true;
}

struct KeptFile {
    std::string path;
    std::string kept;
};

struct JournalRecords {
    std::vector<std::string> named;
    std::vector<KeptFile> kept;
};

// The records of a journal, up to the first that is not whole (a kill while it was written:
// its file was never replaced). False when the file is not a journal.
bool readJournal(const std::string& path, JournalRecords& records)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= largestJournal;
    if (ok) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += std::size_t(n);
        }
    }
    ::close(fd);
    if (!ok || bytes.compare(0, header.size(), header) != 0) return false;
    std::string_view in(bytes);
    in.remove_prefix(header.size());
    while (in.size() > 1 && (in.front() == 'F' || in.front() == 'K')) {
        const bool named = in.front() == 'F';
        in.remove_prefix(1);
        KeptFile file;
        if (!takeField(in, file.path) || (!named && !takeField(in, file.kept)) || in.empty() || in.front() != '\n')
            break;
        in.remove_prefix(1);
        if (named) {
            records.named.push_back(std::move(file.path));
        } else {
            records.kept.push_back(std::move(file));
        }
    }
    return true;
}

// Once a journal's kept originals are settled, any other hidden copy beside a file it names
// is this save's: a new file it was writing, or an original it kept but never noted (a second
// name of the file, which the save never replaced). Neither is anything's only copy.
void removeLeftoverCopies(const std::vector<std::string>& named, std::set<std::string>& folders)
{
    std::set<std::string> owners;
    std::set<std::string> inFolders;
    for (const std::string& path : named) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        const std::string real = resolved ? std::string(resolved) : path;
        std::free(resolved);
        owners.insert(real);
        inFolders.insert(folderOf(real));
    }
    for (const std::string& folder : inFolders) {
        DIR* listing = ::opendir(folder.c_str());
        if (!listing) continue;
        std::vector<std::string> copies;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string owner = Platform::replacementOwnerName(entry->d_name);
            if (!owner.empty() && owners.count((folder == "/" ? std::string() : folder) + "/" + owner))
                copies.push_back(folder + "/" + entry->d_name);
        }
        ::closedir(listing);
        for (const std::string& copy : copies) {
            if (::unlink(copy.c_str()) == 0) {
                folders.insert(folder);
                logMessage("Tag save journal: removed the copy a cut-short tag save left: " + copy, Util::LogInfo);
            }
        }
    }
}

bool libraryTookSave(LibraryDatabase& database, const std::string& name)
{
    return database.runSync([&] {
        auto s = database.connection().tryCachedStatement("SELECT 1 FROM tag_save_steps WHERE name = ?");
        if (!s) return false;
        s->bindText(1, name);
        return s->stepResult() == Platform::SqliteCode::Row;
    });
}

void forgetSave(LibraryDatabase& database, const std::string& name)
{
    database.runSync([&] {
        // No table yet: no save ever reached its library step.
        auto s = database.connection().tryCachedStatement("DELETE FROM tag_save_steps WHERE name = ?");
        if (!s) return false;
        s->bindText(1, name);
        return s->stepResult() == Platform::SqliteCode::Done;
    });
}

std::vector<std::string> recordedSaves(LibraryDatabase& database)
{
    std::vector<std::string> names;
    database.runSync([&] {
        auto s = database.connection().tryCachedStatement("SELECT name FROM tag_save_steps");
        while (s && s->stepResult() == Platform::SqliteCode::Row) names.push_back(s->columnText(0));
        return true;
    });
    return names;
}

bool isJournalName(const std::string& name)
{
    return name.size() == namePrefix.size() + 6 && name.compare(0, namePrefix.size(), namePrefix) == 0;
}

// Puts the kept original back over its file. A kill after the original was kept but before
// the new file took its place leaves both names on one file, where a rename does nothing:
// the kept name then simply goes.
bool putBack(const KeptFile& file, std::set<std::string>& folders)
{
    struct stat kept {};
    if (::lstat(file.kept.c_str(), &kept) != 0) return errno == ENOENT;
    if (::rename(file.kept.c_str(), file.path.c_str()) != 0) {
        logMessage("Tag save journal: " + file.path + " could not get its original back from " + file.kept + ": "
                       + std::strerror(errno),
                   Util::LogError);
        return false;
    }
    struct stat still {};
    if (::lstat(file.kept.c_str(), &still) == 0 && still.st_ino == kept.st_ino && still.st_dev == kept.st_dev)
        ::unlink(file.kept.c_str());
    folders.insert(folderOf(file.path));
    return true;
}

}  // namespace

std::string TagSaveJournal::folderFor(const LibraryDatabase& database)
{
    const std::string& file = database.path();
    if (file.empty() || file.front() != '/') return {};
    return file + "-tagsaves";
}

std::unique_ptr<TagSaveJournal> TagSaveJournal::begin(const std::string& folder, const std::vector<std::string>& files,
                                                      int* error)
{
    auto failed = [error](int code) -> std::unique_ptr<TagSaveJournal> {
        if (error) *error = code;
        return nullptr;
    };
    if (folder.empty()) return failed(ENOENT);
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (!syncFolder(folderOf(folder))) return failed(errno);
    } else if (errno != EEXIST) {
        return failed(errno);
    }
    std::unique_ptr<TagSaveJournal> journal(new TagSaveJournal());
    journal->m_path = folder + "/" + std::string(namePrefix) + "XXXXXX";
    journal->m_fd = ::mkostemp(journal->m_path.data(), O_CLOEXEC | O_APPEND);
    if (journal->m_fd < 0) return failed(errno);
    journal->m_name = journal->m_path.substr(folder.size() + 1);
    std::string named(header);
    for (const std::string& file : files) {
        named += 'F';
        putField(named, file);
        named += '\n';
    }
    if (!writeAll(journal->m_fd, named) || ::fsync(journal->m_fd) != 0 || !syncFolder(folder)) {
        const int code = errno;
        journal->m_remove();
        return failed(code);
    }
    return journal;
}

TagSaveJournal::~TagSaveJournal()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool TagSaveJournal::noteKept(const std::string& path, const std::string& keptPath)
{
    std::string record = "K";
    putField(record, path);
    putField(record, keptPath);
    record += '\n';
    return m_fd >= 0 && writeAll(m_fd, record) && ::fdatasync(m_fd) == 0;
}

bool TagSaveJournal::noteLibraryStep(Platform::SqliteConnection& connection) const
{
    if (SqlHelpers::runOnce(connection, "CREATE TABLE IF NOT EXISTS tag_save_steps (name TEXT PRIMARY KEY)")
        != Platform::SqliteCode::Done)
        return false;
    auto s = connection.tryCachedStatement("INSERT OR REPLACE INTO tag_save_steps (name) VALUES (?)");
    if (!s) return false;
    s->bindText(1, m_name);
    return s->stepResult() == Platform::SqliteCode::Done;
}

void TagSaveJournal::m_remove()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
    syncFolder(folderOf(m_path));
}

void TagSaveJournal::finish(LibraryDatabase& database)
{
    // The journal first: a record in the library without its journal is only a leftover,
    // while a journal whose record went first would have its save taken for one cut short.
    m_remove();
    forgetSave(database, m_name);
}

SettledTagSaves settleCutShortTagSaves(LibraryDatabase& database, const std::string& folder)
{
    SettledTagSaves settled;
    std::vector<std::string> names;
    if (DIR* listing = folder.empty() ? nullptr : ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (isJournalName(entry->d_name)) names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        JournalRecords records;
        if (!readJournal(path, records)) {
            logMessage("Tag save journal: " + path + " is no journal; left as it is", Util::LogWarning);
            continue;
        }
        const std::vector<KeptFile>& files = records.kept;
        std::set<std::string> folders;
        int left = 0;
        if (libraryTookSave(database, name)) {
            ++settled.kept;
            for (const KeptFile& file : files) {
                if (::unlink(file.kept.c_str()) == 0) folders.insert(folderOf(file.kept));
            }
            logMessage("Tag save journal: a save cut short after its library step keeps its " + std::to_string(files.size())
                           + " new files",
                       Util::LogInfo);
        } else {
            ++settled.undone;
            int back = 0;
            for (const KeptFile& file : files) {
                if (putBack(file, folders)) {
                    ++back;
                } else {
                    ++left;
                }
            }
            settled.filesPutBack += back;
            settled.filesLeft += left;
            logMessage("Tag save journal: a save cut short before its library step; " + std::to_string(back)
                           + " files put back as they were" + (left ? ", " + std::to_string(left) + " could not be" : ""),
                       left ? Util::LogError : Util::LogWarning);
        }
        // A journal whose files could not all be put back is tried again at the next start.
        if (left == 0) removeLeftoverCopies(records.named, folders);
        for (const std::string& changed : folders) syncFolder(changed);
        if (left > 0) continue;
        ::unlink(path.c_str());
        syncFolder(folder);
        forgetSave(database, name);
    }
    // Records whose journal went before them (a kill in between) would vouch for a later save
    // that happened to take the same name.
    for (const std::string& name : recordedSaves(database)) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0 && errno == ENOENT) forgetSave(database, name);
    }
    return settled;
}

}  // namespace Corvelane::Data
