// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many cores the calling thread may run on: those of its affinity mask (a taskset, a
// container's cpuset), not every core of the machine, which is what the standard library
// counts.

#include <cstddef>

namespace Corvelane::Platform {

// At least 1. Any thread.
std::size_t usableCores();

}  // namespace Corvelane::Platform
