// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/HeldTagFiles.h"

#include <map>
#include <mutex>

namespace Corvelane::Data::HeldTagFiles {

namespace {

// An entry stays in the map after its last release, because heldSince still needs releasedAt;
// holds counts saves of one path that overlap.
struct Held {
    int holds = 0;
    std::uint64_t releasedAt = 0;
};

std::mutex heldMutex;
std::map<std::string, Held> heldFiles;
std::uint64_t changes = 0;

}  // namespace

std::uint64_t now()
{
    std::lock_guard lock(heldMutex);
    return changes;
}

void hold(const std::vector<std::string>& paths)
{
    std::lock_guard lock(heldMutex);
    ++changes;
    for (const std::string& path : paths) ++heldFiles[path].holds;
}

void release(const std::vector<std::string>& paths)
{
    std::lock_guard lock(heldMutex);
    ++changes;
    for (const std::string& path : paths) {
        // A path never held gets an entry here too, with holds kept at 0 rather than negative.
        Held& held = heldFiles[path];
        if (held.holds > 0) --held.holds;
        held.releasedAt = changes;
    }
}

// With since 4, a hold makes the count 5 and its release 6: 6 > 4 answers true, while a scan that
// began at 6 gets false.
bool heldSince(const std::string& path, std::uint64_t since)
{
    std::lock_guard lock(heldMutex);
    const auto it = heldFiles.find(path);
    return it != heldFiles.end() && (it->second.holds > 0 || it->second.releasedAt > since);
}

Hold::Hold(std::vector<std::string> paths) : m_paths(std::move(paths))
{
    hold(m_paths);
}

Hold::~Hold()
{
    release(m_paths);
}

}  // namespace Corvelane::Data::HeldTagFiles
