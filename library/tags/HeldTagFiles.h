// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a tag save of this process is rewriting, from its first file written until its
// library step committed or it ended. A folder scan that read such a file meanwhile may have
// read the new tags of a save that a kill then undoes, or the old tags of a save the library
// has taken since: it stores no row for the file, and the save's own library step (or, once
// the save is undone, the next scan) leaves the row holding what the file holds.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data::HeldTagFiles {

// The count of holds and releases so far: taken before a scan looks at any file.
std::uint64_t now();

// While a save runs: `paths` are held; released, each path notes the count at its release.
void hold(const std::vector<std::string>& paths);
void release(const std::vector<std::string>& paths);

// Whether a save holds `path` now, or released it after `since` (a value of now()).
bool heldSince(const std::string& path, std::uint64_t since);

// Holds `paths` for its lifetime.
class Hold {
public:
    explicit Hold(std::vector<std::string> paths);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    std::vector<std::string> m_paths;
};

}  // namespace Corvelane::Data::HeldTagFiles
