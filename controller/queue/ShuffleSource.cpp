// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/ShuffleSource.h"

#include <random>
#include <utility>

namespace Corvelane::Controller {

namespace {

class SystemShuffleSource final : public ShuffleSource {
public:
    std::uint32_t next() override { return m_device(); }

private:
    std::random_device m_device{"/dev/urandom"};
};

class SeededShuffleSource final : public ShuffleSource {
public:
    explicit SeededShuffleSource(std::uint64_t seed) : m_engine(seed) {}
    std::uint32_t next() override { return static_cast<std::uint32_t>(m_engine()); }

private:
    std::mt19937 m_engine;
};

}  // namespace

std::uint64_t ShuffleSource::below(std::uint64_t bound)
{
    if (bound <= 1) return 0;
    if (bound > 0xFFFFFFFFull) {
        // Queues never get this long; two draws keep the arithmetic honest if one does.
        std::uint64_t value = (std::uint64_t(next()) << 32) | next();
        return value % bound;
    }
    // Values at or above the largest multiple of `bound` would favour the low results.
    const std::uint64_t span = std::uint64_t(1) << 32;
    const std::uint64_t limit = span - span % bound;
    for (;;) {
        std::uint64_t value = next();
        if (value < limit) return value % bound;
    }
}

std::unique_ptr<ShuffleSource> ShuffleSource::system()
{
    return std::make_unique<SystemShuffleSource>();
}

std::unique_ptr<ShuffleSource> ShuffleSource::seeded(std::uint64_t seed)
{
    return std::make_unique<SeededShuffleSource>(seed);
}

void shuffleTail(std::vector<std::size_t>& order, std::size_t first, ShuffleSource& source)
{
    const std::size_t n = order.size();
    for (std::size_t i = first; i + 1 < n; ++i) {
        std::size_t j = i + source.below(n - i);
        std::swap(order[i], order[j]);
    }
}

}  // namespace Corvelane::Controller
