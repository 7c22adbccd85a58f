// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list of values held in chunks that copies of the list share. Copying a list copies only
// its chunk pointers; an edit copies just the chunks it touches, so many kept versions of a
// long list (the play queue's undo snapshots) cost little more than one. A chunk shared with
// another list is never changed: it is copied first. Reading a list from several threads is
// safe as long as nobody edits that same list object meanwhile.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

template <class T>
class ChunkedList {
public:
    // Values per chunk as a list is built; an insert may grow one to twice that before it
    // is split again.
    static constexpr std::size_t kChunkSize = 128;

    ChunkedList() = default;
    ChunkedList(std::vector<T> values)  // NOLINT: a plain list converts as it is
    {
        for (std::size_t at = 0; at < values.size(); at += kChunkSize) {
            const auto first = values.begin() + static_cast<std::ptrdiff_t>(at);
            const auto last = values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), at + kChunkSize));
            m_append(std::make_shared<Chunk>(std::make_move_iterator(first), std::make_move_iterator(last)));
        }
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const T& operator[](std::size_t index) const
    {
        const std::size_t chunk = m_chunkOf(index);
        return (*m_chunks[chunk])[index - m_starts[chunk]];
    }

    const T& back() const { return m_chunks.back()->back(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return (*(*m_chunks)[m_chunk])[m_offset]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++m_offset == (*m_chunks)[m_chunk]->size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const
        {
            return m_chunk == other.m_chunk && m_offset == other.m_offset;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class ChunkedList;
        const_iterator(const std::vector<std::shared_ptr<std::vector<T>>>* chunks, std::size_t chunk)
            : m_chunks(chunks), m_chunk(chunk)
        {
        }
        const std::vector<std::shared_ptr<std::vector<T>>>* m_chunks = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_offset = 0;
    };
    const_iterator begin() const { return const_iterator(&m_chunks, 0); }
    const_iterator end() const { return const_iterator(&m_chunks, m_chunks.size()); }

    void push_back(T value)
    {
        if (m_chunks.empty() || m_chunks.back()->size() >= kChunkSize || m_chunks.back().use_count() > 1) {
            auto chunk = std::make_shared<Chunk>();
            chunk->reserve(kChunkSize);
            m_append(std::move(chunk));
        }
        m_chunks.back()->push_back(std::move(value));
        ++m_size;
    }

    // Replaces one value.
    void set(std::size_t index, T value)
    {
        const std::size_t chunk = m_chunkOf(index);
        m_own(chunk)[index - m_starts[chunk]] = std::move(value);
    }

    // Inserts `values` before `index` (at the end when index >= size).
    void insert(std::size_t index, std::vector<T> values)
    {
        if (values.empty()) return;
        if (index >= m_size) {
            for (auto& value : values) push_back(std::move(value));
            return;
        }
        const std::size_t chunk = m_chunkOf(index);
        const Chunk& old = *m_chunks[chunk];
        const auto split = old.begin() + static_cast<std::ptrdiff_t>(index - m_starts[chunk]);
        Chunk joined;
        joined.reserve(old.size() + values.size());
        joined.insert(joined.end(), old.begin(), split);
        joined.insert(joined.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        joined.insert(joined.end(), split, old.end());
        m_replaceChunk(chunk, std::move(joined));
    }

    // Removes the values at the given indices (any order; repeats and indices past the end
    // are ignored).
    void erase(std::vector<std::size_t> indices)
    {
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        while (!indices.empty() && indices.back() >= m_size) indices.pop_back();
        // From the last chunk back, so the starts of the chunks still to visit hold.
        auto last = indices.end();
        while (last != indices.begin()) {
            const std::size_t chunk = m_chunkOf(*(last - 1));
            const std::size_t start = m_starts[chunk];
            auto first = std::lower_bound(indices.begin(), last, start);
            const Chunk& old = *m_chunks[chunk];
            Chunk kept;
            kept.reserve(old.size() - static_cast<std::size_t>(last - first));
            auto removed = first;
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (removed != last && *removed == start + i) {
                    ++removed;
                    continue;
                }
                kept.push_back(old[i]);
            }
            m_replaceChunk(chunk, std::move(kept));
            last = first;
        }
    }

    // Keeps the first `count` values.
    void truncate(std::size_t count)
    {
        if (count >= m_size) return;
        if (count == 0) {
            *this = ChunkedList();
            return;
        }
        const std::size_t chunk = m_chunkOf(count - 1);
        const Chunk& old = *m_chunks[chunk];
        Chunk kept(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(count - m_starts[chunk]));
        m_chunks.resize(chunk + 1);
        m_starts.resize(chunk + 1);
        m_chunks[chunk] = std::make_shared<Chunk>(std::move(kept));
        m_size = count;
    }

    // The chunks this list shares with `other` (for tests and measurements).
    std::size_t sharedChunks(const ChunkedList& other) const
    {
        std::size_t shared = 0;
        for (const auto& chunk : m_chunks)
            shared += std::count(other.m_chunks.begin(), other.m_chunks.end(), chunk) > 0 ? 1 : 0;
        return shared;
    }

private:
    using Chunk = std::vector<T>;

    void m_append(std::shared_ptr<Chunk> chunk)
    {
        m_starts.push_back(m_size);
        m_size += chunk->size();
        m_chunks.push_back(std::move(chunk));
    }
    std::size_t m_chunkOf(std::size_t index) const
    {
        return static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), index) - m_starts.begin()) -
            1;
    }
    // The chunk, copied first when another list shares it.
    Chunk& m_own(std::size_t chunk)
    {
        if (m_chunks[chunk].use_count() > 1) m_chunks[chunk] = std::make_shared<Chunk>(*m_chunks[chunk]);
        return *m_chunks[chunk];
    }
    // Puts `values` in the place of one chunk: none when empty, several when long.
    void m_replaceChunk(std::size_t chunk, Chunk values)
    {
        std::vector<std::shared_ptr<Chunk>> pieces;
        if (values.size() <= 2 * kChunkSize) {
            if (!values.empty()) pieces.push_back(std::make_shared<Chunk>(std::move(values)));
        } else {
            for (std::size_t at = 0; at < values.size(); at += kChunkSize) {
                const auto first = values.begin() + static_cast<std::ptrdiff_t>(at);
                const auto last =
                    values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), at + kChunkSize));
                pieces.push_back(std::make_shared<Chunk>(std::make_move_iterator(first), std::make_move_iterator(last)));
            }
        }
        const auto at = m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk);
        m_chunks.erase(at);
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk), pieces.begin(), pieces.end());
        m_starts.resize(m_chunks.size());
        std::size_t start = chunk == 0 ? 0 : m_starts[chunk - 1] + m_chunks[chunk - 1]->size();
        for (std::size_t i = chunk; i < m_chunks.size(); ++i) {
            m_starts[i] = start;
            start += m_chunks[i]->size();
        }
        m_size = start;
    }

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    // The index of each chunk's first value.
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
};

}  // namespace Corvelane::Controller
