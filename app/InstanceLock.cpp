// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Corvelane::App {

// Opens the folder read-only and tries an exclusive flock on it without waiting; the descriptor is
// kept open on success and closed on failure.
InstanceLock lockSupportFolder(const std::string& folder)
{
    if (folder.empty()) return InstanceLock::Unavailable;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return InstanceLock::Unavailable;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return InstanceLock::Acquired;  // the descriptor stays open: the lock lives with the process
    // Saved first, since close may overwrite errno and the result depends on it.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLock::HeldByAnotherCopy : InstanceLock::Unavailable;
}

}  // namespace Corvelane::App
