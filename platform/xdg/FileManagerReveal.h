// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows a file in the desktop's file manager: the freedesktop FileManager1 service selects it
// in its folder; without that service the folder holding it is opened (xdg-open, an argument
// vector, never a shell).

#include <string>

namespace Corvelane::Platform {

// The file:// address of an absolute path, every byte but the unreserved ones and "/"
// percent-encoded. Any thread.
std::string fileUrlOf(const std::string& path);

// True when the file manager took the request (or the folder opener started). Blocks on the
// session bus for at most a few seconds: call it off the main thread.
bool revealInFileManager(const std::string& path);

}  // namespace Corvelane::Platform
