// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file system layer under every SQLite file of the process, the way SQLite's own I/O-error
// tests fail its calls: it counts the writes, flushes and truncations of the files below one
// folder (or their reads), and fails the Nth on demand. It lies under the program's own layer (which holds and
// gathers writes), so it fails what that layer passes on to the kernel.

#include <string>

namespace Corvelane::Testing::FileFaults {

enum class Fault {
    // The Nth write and every write after it answer as a full disk does (SQLITE_FULL, the
    // answer to ENOSPC); flushes and truncations go through, as they do on a full disk.
    DiskFull,
    // The Nth write, flush or truncation fails once with an input/output error (EIO).
    InputOutput,
    // Reads alone are counted: the Nth fails as a disk's unreadable sector does (EIO, which
    // the system's own layer answers with SQLITE_IOERR_READ), and so do the next reads of
    // any of its bytes, up to `times` failures in all; reads elsewhere go through.
    ReadInputOutput,
    // As ReadInputOutput, but each failed read gives its first half, as read(2) does when a
    // later sector of the run fails: the system's own layer answers SQLITE_IOERR_SHORT_READ
    // and zeros for the rest, which SQLite reads as the file's end.
    ReadCutShort,
    // As ReadInputOutput, but only the reads of connections that opened the file read-only
    // (the start's check of the whole file) are counted and failed; the library's own
    // connection reads on undisturbed.
    ReadOnlyConnectionInputOutput,
};

// Puts the layer under SQLite's default file system. It must come before the first
// connection of the process (the program's layer takes the default then): false after it.
bool install();

// From now on the calls on files whose path starts with `folder` are counted from 1, and the
// Nth (n > 0) fails as `fault` says; n = 0 only counts. `times` is for ReadInputOutput.
void arm(const std::string& folder, Fault fault, int n, int times = 1);
// Stops failing and counting; returns the calls counted since arm().
int disarm();
// Calls that failed since arm().
int failed();

}  // namespace Corvelane::Testing::FileFaults
