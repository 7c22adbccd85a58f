#include "controller/startup/LibraryOpenProblem.h"

#include "platform/sqlite/SqliteConnection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace Corvelane::Data {

namespace {

// SQLite's flag for opening without write access and without creating the file.
constexpr int kOpenReadOnly = 0x00000001;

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

// Another connection holding the file (this program keeps its library locked exclusively
// while it runs) makes even a read of the schema busy. Nothing is written: the connection
// is read-only and waits for no lock.
bool heldByAnotherConnection(const std::string& path)
{
    Platform::SqliteConnection probe;
    bool busy = false;
    if (probe.open(path, kOpenReadOnly) == Platform::SqliteCode::Ok) {
        const int code = probe.execIgnoringResult("SELECT count(*) FROM sqlite_master") & 0xff;
        busy = code == Platform::SqliteCode::Busy || code == Platform::SqliteCode::Locked;
    }
    probe.close();
    return busy;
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
        }
    }
    // The journal is made beside the file, so the folder must take new files too.
    if (accessAs(folder, W_OK | X_OK) != 0) {
        if (errno == EROFS || onReadOnlyDisk(folder)) return LibraryOpenProblem::ReadOnlyDisk;
        if (errno == EACCES) return LibraryOpenProblem::NoFolderPermission;
    }
    if (exists && st.st_size > 0 && heldByAnotherConnection(path)) return LibraryOpenProblem::InUse;
    return LibraryOpenProblem::None;
}

const char* libraryOpenProblemTextKey(LibraryOpenProblem problem)
{
    switch (problem) {
    case LibraryOpenProblem::InUse: return "DbFatalErrorOpenFileInUseText";
    case LibraryOpenProblem::ReadOnlyFile: return "DbFatalErrorOpenFileReadOnlyText";
    case LibraryOpenProblem::ReadOnlyDisk: return "DbFatalErrorOpenFileReadOnlyDiskText";
    case LibraryOpenProblem::NoFilePermission: return "DbFatalErrorOpenFilePermissionText";
    case LibraryOpenProblem::NoFolderPermission: return "DbFatalErrorOpenFolderPermissionText";
    case LibraryOpenProblem::None:
    case LibraryOpenProblem::Damaged: break;
    }
    return "DbFatalErrorOpenFileText";
}

const char* libraryOpenProblemReason(LibraryOpenProblem problem)
{
    switch (problem) {
    case LibraryOpenProblem::InUse: return "the library is in use by another running copy or another program";
    case LibraryOpenProblem::ReadOnlyFile: return "the library file is read-only";
    case LibraryOpenProblem::ReadOnlyDisk: return "the library is on a read-only disk";
    case LibraryOpenProblem::NoFilePermission: return "no permission to read and write the library file";
    case LibraryOpenProblem::NoFolderPermission: return "no permission to write in the library's folder";
    case LibraryOpenProblem::None:
    case LibraryOpenProblem::Damaged: break;
    }
    return "the file is damaged, not a library, or made by a newer version";
}

}  // namespace Corvelane::Data
