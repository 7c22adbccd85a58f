// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory SQLite works in. Debian's SQLite is built without its per-connection lookaside
// cache, so every cursor a statement opens, every text a value holds and every record it
// builds is a trip through the system allocator and back, some sixty a saved track. These
// functions keep the small blocks a thread frees, by size, for the next ones it asks for.
// Given to SQLite once, before its first initialisation (sqliteInitialize); used by SQLite
// only.

#include <cstddef>

namespace Corvelane::Platform::SqliteMemory {

// Hands SQLite these functions. False when SQLite refused them (it was initialised already),
// and it keeps its own.
bool install();

// The functions themselves, as SQLite calls them; exposed for their tests.
void* allocate(int bytes);
void release(void* block);
void* resize(void* block, int bytes);
int sizeOf(void* block);
int roundUp(int bytes);

// Blocks the calling thread keeps for reuse, of every size.
std::size_t keptBlocks();

}  // namespace Corvelane::Platform::SqliteMemory
