// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libcurl is opened at the first call of one of its functions (CurlOpenedAtFirstUse.cpp).

namespace Corvelane::Platform {

// Opens libcurl on a worker of its own now, so that the first call, which waits for the worker
// if it is not done, finds it open: the start asks it to parse an address before its first
// frame, and has it opened beside the splash rather than in its path. Any thread; once is
// enough, more are harmless.
void openCurlAhead();

}  // namespace Corvelane::Platform
