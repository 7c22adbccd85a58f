// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The matches of one full-text query with their scores, read a page at a time in the order
// "ORDER BY rank" gives: best (lowest) score first, equal scores by ascending id. Only as much
// of the list is put in order as the pages asked for so far need.

#include <cstdint>
#include <utility>
#include <vector>

namespace Corvelane::Data {

class RankedMatches {
public:
    void reserve(std::size_t rows) { m_rows.reserve(rows); }
    // Rows are added in ascending id order, as the full-text scan yields them.
    void add(std::int64_t id, double score);
    // Takes (score, id) rows in any order; before the first page only.
    void addAll(std::vector<std::pair<double, std::int64_t>>&& rows);
    // Replaces every score by `weigh(score)`; before the first page only.
    template <class Weigh>
    void weighAll(Weigh&& weigh)
    {
        for (auto& row : m_rows) row.first = weigh(row.first);
    }
    std::int64_t size() const { return static_cast<std::int64_t>(m_rows.size()); }
    // Every row's id, ascending.
    std::vector<std::int64_t> ids() const;
    // The ids of the rows [offset, offset + limit) in rank order; a negative limit reads to
    // the end, as SQL's LIMIT does.
    void page(std::int64_t offset, std::int64_t limit, std::vector<std::int64_t>& out);

private:
    std::vector<std::pair<double, std::int64_t>> m_rows;
    // m_rows[0, m_ordered) is in order, and no later row goes before any of them.
    std::size_t m_ordered = 0;
};

}  // namespace Corvelane::Data
