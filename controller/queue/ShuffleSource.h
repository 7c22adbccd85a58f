// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the play queue's shuffle draws its random numbers: the system's entropy by default,
// a seeded generator in tests and benchmarks so that orders can be counted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Corvelane::Controller {

class ShuffleSource {
public:
    virtual ~ShuffleSource() = default;
    // One uniformly distributed 32-bit value. Called under the queue's lock.
    virtual std::uint32_t next() = 0;

    // A value drawn uniformly from [0, bound) (bound ≥ 1), without the bias of a plain modulo.
    std::uint64_t below(std::uint64_t bound);

    // The system's source (/dev/urandom through the standard random device).
    static std::unique_ptr<ShuffleSource> system();
    // A reproducible source for tests and benchmarks.
    static std::unique_ptr<ShuffleSource> seeded(std::uint64_t seed);
};

// Shuffles entries [first, end) of `order` in place: every arrangement of that range is
// equally likely. Entries before `first` keep their places.
void shuffleTail(std::vector<std::size_t>& order, std::size_t first, ShuffleSource& source);

}  // namespace Corvelane::Controller
