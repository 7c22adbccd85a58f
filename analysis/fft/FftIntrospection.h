// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A read-only view of the plan lists, for tests and diagnostics: what each list holds and how
// many users each plan has. Any thread; a process-wide list is read under its lock.

#include "analysis/fft/Fft.h"

#include <vector>

namespace libfft_implementation {

// Which list of a kind: 0 power-of-two float, 1 power-of-two double, 2 mixed-radix float,
// 3 mixed-radix double, 4 DCT float, 5 DCT double.
enum class ListKind : int { MacFloat = 0, MacDouble = 1, NetLibFloat = 2, NetLibDouble = 3, OuFloat = 4, OuDouble = 5 };

struct PlanSnapshot {
    int length = 0;
    int count = 0;
    bool enabled = false;
    int infos = 0; // work areas the plan holds (1 for the DCT's shared one)
    bool operator==(const PlanSnapshot&) const = default;
};

// Newest first, as the lists keep them.
std::vector<PlanSnapshot> globalPlans(ListKind kind);
// Plans of a plan list; empty for a null handle or a cache.
std::vector<PlanSnapshot> listPlans(fft_list_s* list, ListKind kind);

struct CacheSnapshot {
    int type = 0;
    int length = 0;
    bool holding = false;
};
CacheSnapshot cacheState(fft_list_s* cache);

// The factor table (n, nf, factors) the mixed-radix back end makes for n; nf is -1 when n
// is refused.
std::vector<int> mixedRadixFactors(int n, bool real);

} // namespace libfft_implementation
