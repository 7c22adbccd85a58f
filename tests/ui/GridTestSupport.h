// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the grid tests share: pictures of one colour as a list hands them to a grid, and a wait
// that pumps both the toolkit's queue (the grid asks its list from there) and the main queue
// (pictures come back through it).

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace Corvelane::Testing {

// PNG bytes of one colour, a Qt::GlobalColor, `side` pixels square.
std::vector<std::uint8_t> solidPng(int globalColour, int side = 64);

// True once `done` holds, false when `bound` (a minute unless given) passed without it.
bool pumpGridUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::minutes(1));

}  // namespace Corvelane::Testing
