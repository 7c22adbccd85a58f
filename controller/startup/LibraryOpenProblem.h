// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why the library file cannot be opened, told apart so the user reads the real reason: the
// file in use by another running copy, a read-only file or disk, no permission on the file
// or its folder, another program's SQLite file, a library of a newer version, and only then a
// damaged file.

#include <stdexcept>
#include <string>

namespace Corvelane::Data {

enum class LibraryOpenProblem {
    None,
    InUse,
    ReadOnlyFile,
    // The system refuses writes to the file whatever its permissions (EPERM): an immutable
    // file, or a network file system's refusal.
    WriteRefused,
    ReadOnlyDisk,
    NoFilePermission,
    NoFolderPermission,
    // A file of 0 bytes where a library was: it holds no library, and is no first start.
    Empty,
    NotALibrary,
    Newer,
    // SQLite itself found the file malformed: damaged for certain.
    Malformed,
    // SQLite does not read the file as a database at all ("file is not a database"): its
    // header is damaged. Damaged for certain as well; a read error is not this.
    NotADatabase,
    // SQLite refuses the file's header (a schema format or a write version it does not know,
    // "unsupported file format"): damaged for certain too.
    UnsupportedFormat,
    // Nothing else explains the failure: damaged, foreign or newer.
    Damaged,
};

// Looks at the file and its folder as this process would use them, without changing either:
// the file system first, then whether another connection holds the file or has a write
// under way, then whether the file is a library of this program and of no newer version.
// None when nothing stands in the way (a missing file in a writable folder included); an
// empty file is Empty.
// Any thread.
LibraryOpenProblem findLibraryOpenProblem(const std::string& path);

// The localisation key of the open-error dialog's text for a problem; each holds one
// placeholder for the path.
const char* libraryOpenProblemTextKey(LibraryOpenProblem problem);
// The reason in a few English words, for the log.
const char* libraryOpenProblemReason(LibraryOpenProblem problem);
// The problem in one or two words, for the log line's parenthesis ("corrupted" only for a
// damaged file, so a library in use is never reported as corrupted).
const char* libraryOpenProblemLabel(LibraryOpenProblem problem);

// Thrown by the start-up when the file cannot be used; its message is the reason.
class LibraryOpenError : public std::runtime_error {
public:
    explicit LibraryOpenError(LibraryOpenProblem problem)
        : std::runtime_error(libraryOpenProblemReason(problem)), m_problem(problem)
    {
    }
    LibraryOpenProblem problem() const { return m_problem; }

private:
    LibraryOpenProblem m_problem;
};

}  // namespace Corvelane::Data
