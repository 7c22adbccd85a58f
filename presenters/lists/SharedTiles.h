// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tiles of a grid model, held as one immutable list that several holders share: the kept
// read of a grid and every remote view opened on it point at the same tiles, so that a new
// view's first slice costs what it writes rather than a copy of every tile. A holder that
// changes its tiles takes its own copy first (copy on write); a list given whole is moved in.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace Corvelane::Controller {

template <class Tile>
class SharedTiles {
public:
    using value_type = Tile;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<Tile>::const_iterator;
    using iterator = const_iterator;

    SharedTiles() = default;
    SharedTiles(std::vector<Tile>&& tiles) { *this = std::move(tiles); }
    SharedTiles(const std::vector<Tile>& tiles) { *this = tiles; }
    // Shares the tiles another holder gave out.
    explicit SharedTiles(std::shared_ptr<const std::vector<Tile>> tiles) : m_tiles(std::move(tiles)) {}

    SharedTiles& operator=(std::vector<Tile>&& tiles)
    {
        m_adopt(std::make_shared<std::vector<Tile>>(std::move(tiles)));
        return *this;
    }
    SharedTiles& operator=(const std::vector<Tile>& tiles)
    {
        m_adopt(std::make_shared<std::vector<Tile>>(tiles));
        return *this;
    }

    // The tiles for another holder to share: never copied, never changed after.
    std::shared_ptr<const std::vector<Tile>> shared() const { return m_tiles; }
    const std::vector<Tile>& values() const { return m_tiles ? *m_tiles : m_none(); }
    operator const std::vector<Tile>&() const { return values(); }

    size_type size() const { return values().size(); }
    bool empty() const { return values().empty(); }
    const Tile& operator[](size_type index) const { return values()[index]; }
    const Tile& at(size_type index) const { return values().at(index); }
    const Tile& front() const { return values().front(); }
    const Tile& back() const { return values().back(); }
    const_iterator begin() const { return values().begin(); }
    const_iterator end() const { return values().end(); }
    const_iterator cbegin() const { return values().begin(); }
    const_iterator cend() const { return values().end(); }

    // The tiles to change in place: the holder's own, copied first when anyone else shares
    // them. Not for the holder's reads: every other holder's tiles stay as they were.
    std::vector<Tile>& edit()
    {
        if (!m_own || m_tiles.use_count() > 1) m_adopt(std::make_shared<std::vector<Tile>>(values()));
        // Another thread's holder (a kept read let go on the pool) may have dropped its share
        // just now: what it read of the tiles happened before this holder changes them.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *m_own;
    }
    void clear() { m_tiles.reset(), m_own = nullptr; }
    void push_back(Tile tile) { edit().push_back(std::move(tile)); }
    template <class Iterator>
    void append(Iterator first, Iterator last)
    {
        auto& tiles = edit();
        tiles.insert(tiles.end(), first, last);
    }

    bool operator==(const SharedTiles& other) const { return m_tiles == other.m_tiles || values() == other.values(); }
    bool operator==(const std::vector<Tile>& other) const { return values() == other; }

private:
    void m_adopt(std::shared_ptr<std::vector<Tile>> tiles)
    {
        m_own = tiles.get();
        m_tiles = std::move(tiles);
    }
    static const std::vector<Tile>& m_none()
    {
        static const std::vector<Tile> none;
        return none;
    }

    std::shared_ptr<const std::vector<Tile>> m_tiles;
    // The same list when this holder made it (it may be changed once nobody else shares it).
    std::vector<Tile>* m_own = nullptr;
};

}  // namespace Corvelane::Controller
