// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remote folder picker: the mounted volumes, or one folder's sub-folders and files of
// the asked extensions, as the compact JSON the companion application reads.

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

// Calls `reply` once, on the caller's thread: (true, {"items":[...]} with "message" when
// empty) or (false, {"error":"permission_denied"} / {"error":"folder_not_existing"}).
// An empty folder lists the mounted volumes. Names that are not UTF-8 are read as
// ISO-8859-1, so the answer is always valid JSON.
void listSubfolders(const std::string& folder, const std::vector<std::string>& fileExtensions,
                    const std::function<void(bool success, const std::string& json)>& reply);

}  // namespace Corvelane::Remote
