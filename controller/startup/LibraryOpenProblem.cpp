// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/LibraryOpenProblem.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace Corvelane::Data {

namespace {

// SQLite's flag for opening with write access without creating the file.
constexpr int kOpenReadWrite = 0x00000002;

// As the process's effective user, the one that opens the file.
int accessAs(const std::string& path, int mode)
{
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
}

bool onReadOnlyDisk(const std::string& path)
{
    struct statvfs info {};
    return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

// What a look inside the file finds, without changing a byte of it: another connection
// holding it (this program keeps its library locked exclusively while it runs) or writing to
// it (another program's open write transaction, which would make every later write fail),
// then tables of another program's making, or a library of a newer version. The look takes
// the write lock and gives it back without writing; it waits for no lock.
LibraryOpenProblem lookInside(const std::string& path)
{
    Platform::SqliteConnection probe;
    LibraryOpenProblem problem = LibraryOpenProblem::None;
    if (probe.open(path, kOpenReadWrite) != Platform::SqliteCode::Ok) {
        probe.close();
        return problem;
    }
    const auto busy = [](int code) {
        code &= 0xff;
        return code == Platform::SqliteCode::Busy || code == Platform::SqliteCode::Locked;
    };
    const int begun = probe.execIgnoringResult("BEGIN IMMEDIATE");
    if (busy(begun)) {
        problem = LibraryOpenProblem::InUse;
    } else if ((begun & 0xff) == Platform::SqliteCode::ReadOnly) {
        // The file and its disk take writes (seen before the look): only a write version in
        // the header that SQLite does not know makes it refuse them.
        problem = LibraryOpenProblem::UnsupportedFormat;
    } else {
        std::int64_t tables = 0;
        if (auto count = Platform::SqliteStatement::tryPrepare(probe, "SELECT count(*) FROM sqlite_master");
            count && count->stepResult() == Platform::SqliteCode::Row)
            tables = count->columnInt64(0);
        else if (busy(probe.errorCode()))
            problem = LibraryOpenProblem::InUse;
        else if ((probe.errorCode() & 0xff) == Platform::SqliteCode::Corrupt)
            problem = LibraryOpenProblem::Malformed;
        else if ((probe.errorCode() & 0xff) == Platform::SqliteCode::NotADb)
            problem = LibraryOpenProblem::NotADatabase;
        else if ((probe.errorCode() & 0xff) == Platform::SqliteCode::Error)
            // The schema itself cannot be read: a schema format SQLite does not know.
            problem = LibraryOpenProblem::UnsupportedFormat;
        std::int32_t version = 0;
        if (auto read = Platform::SqliteStatement::tryPrepare(probe, "SELECT value FROM preferences WHERE name = ?")) {
            read->bindText(1, "database_version");
            if (read->stepResult() == Platform::SqliteCode::Row) version = read->columnInt(0);
        }
        // A version that cannot be read from a damaged file makes it no other program's.
        if (problem == LibraryOpenProblem::None && (probe.errorCode() & 0xff) == Platform::SqliteCode::Corrupt)
            problem = LibraryOpenProblem::Malformed;
        // An empty file (no table at all) becomes a new library; tables without our version
        // row are someone else's data, which a new schema must not be written into.
        if (problem == LibraryOpenProblem::None && tables > 0 && version == 0)
            problem = LibraryOpenProblem::NotALibrary;
        else if (problem == LibraryOpenProblem::None && version > LibraryDatabase::currentSchemaVersion)
            problem = LibraryOpenProblem::Newer;
        probe.execIgnoringResult("ROLLBACK");
    }
    probe.close();
    return problem;
}

}  // namespace

LibraryOpenProblem findLibraryOpenProblem(const std::string& path)
{
    std::filesystem::path folderPath = std::filesystem::path(path).parent_path();
    const std::string folder = folderPath.empty() ? std::string(".") : folderPath.string();

    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno == EACCES) return LibraryOpenProblem::NoFolderPermission;
    if (exists && !S_ISREG(st.st_mode)) return LibraryOpenProblem::None;  // the open says what it is

    if (exists) {
        if (accessAs(path, R_OK) != 0)
            return errno == EACCES ? LibraryOpenProblem::NoFilePermission : LibraryOpenProblem::None;
        if (accessAs(path, W_OK) != 0) {
            if (errno == EROFS || onReadOnlyDisk(path)) return LibraryOpenProblem::ReadOnlyDisk;
            if (errno == EACCES) return LibraryOpenProblem::ReadOnlyFile;
            if (errno == EPERM) return LibraryOpenProblem::WriteRefused;
        }
    }
    // The journal is made beside the file, so the folder must take new files too.
    if (accessAs(folder, W_OK | X_OK) != 0) {
        if (errno == EROFS || onReadOnlyDisk(folder)) return LibraryOpenProblem::ReadOnlyDisk;
        if (errno == EACCES) return LibraryOpenProblem::NoFolderPermission;
    }
    if (exists && st.st_size > 0) return lookInside(path);
    // Empty: what was there is gone, or a first start was cut before its first write; the
    // start tells the two apart by the folders kept for the place.
    if (exists) return LibraryOpenProblem::Empty;
    return LibraryOpenProblem::None;
}

const char* libraryOpenProblemTextKey(LibraryOpenProblem problem)
{
    switch (problem) {
    case LibraryOpenProblem::InUse: return "DbFatalErrorOpenFileInUseText";
    case LibraryOpenProblem::ReadOnlyFile: return "DbFatalErrorOpenFileReadOnlyText";
    case LibraryOpenProblem::WriteRefused: return "DbFatalErrorOpenFileWriteRefusedText";
    case LibraryOpenProblem::ReadOnlyDisk: return "DbFatalErrorOpenFileReadOnlyDiskText";
    case LibraryOpenProblem::NoFilePermission: return "DbFatalErrorOpenFilePermissionText";
    case LibraryOpenProblem::NoFolderPermission: return "DbFatalErrorOpenFolderPermissionText";
    case LibraryOpenProblem::None:
    case LibraryOpenProblem::Empty:
    case LibraryOpenProblem::NotALibrary:
    case LibraryOpenProblem::Newer:
    case LibraryOpenProblem::Malformed:
    case LibraryOpenProblem::NotADatabase:
    case LibraryOpenProblem::UnsupportedFormat:
    case LibraryOpenProblem::Damaged: break;
    }
    return "DbFatalErrorOpenFileText";
}

const char* libraryOpenProblemReason(LibraryOpenProblem problem)
{
    switch (problem) {
    case LibraryOpenProblem::InUse: return "the library is in use by another running copy or another program";
    case LibraryOpenProblem::ReadOnlyFile: return "the library file is read-only";
    case LibraryOpenProblem::WriteRefused:
        return "the library file cannot be written: the system refuses changes to it (immutable, or a file system "
               "that does not allow them)";
    case LibraryOpenProblem::ReadOnlyDisk: return "the library is on a read-only disk";
    case LibraryOpenProblem::NoFilePermission: return "no permission to read and write the library file";
    case LibraryOpenProblem::NoFolderPermission: return "no permission to write in the library's folder";
    case LibraryOpenProblem::Empty: return "the library file is empty: it holds no library";
    case LibraryOpenProblem::NotALibrary: return "the file is another program's database, not a library";
    case LibraryOpenProblem::Newer: return "the library was written by a newer version of the program";
    case LibraryOpenProblem::Malformed: return "the library file is damaged: database disk image is malformed";
    case LibraryOpenProblem::NotADatabase: return "the library file is damaged: file is not a database";
    case LibraryOpenProblem::UnsupportedFormat: return "the library file is damaged: unsupported file format";
    case LibraryOpenProblem::None:
    case LibraryOpenProblem::Damaged: break;
    }
    return "the file is damaged, not a library, or made by a newer version";
}

const char* libraryOpenProblemLabel(LibraryOpenProblem problem)
{
    switch (problem) {
    case LibraryOpenProblem::InUse: return "in use by another copy";
    case LibraryOpenProblem::ReadOnlyFile: return "read-only";
    case LibraryOpenProblem::WriteRefused: return "cannot be written";
    case LibraryOpenProblem::ReadOnlyDisk: return "read-only disk";
    case LibraryOpenProblem::NoFilePermission:
    case LibraryOpenProblem::NoFolderPermission: return "no permission";
    case LibraryOpenProblem::Empty: return "empty";
    case LibraryOpenProblem::NotALibrary: return "not a library";
    case LibraryOpenProblem::Newer: return "newer version";
    case LibraryOpenProblem::Malformed:
    case LibraryOpenProblem::NotADatabase:
    case LibraryOpenProblem::UnsupportedFormat:
    case LibraryOpenProblem::None:
    case LibraryOpenProblem::Damaged: break;
    }
    return "corrupted";
}

}  // namespace Corvelane::Data
