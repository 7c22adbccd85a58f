// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/RankedMatches.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvelane::Data {

namespace {

// SQLite turns a NaN result into NULL, which sorts first.
double sortable(double score)
{
    return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
}

}  // namespace

void RankedMatches::add(std::int64_t id, double score)
{
    m_rows.emplace_back(sortable(score), id);
}

void RankedMatches::addAll(std::vector<std::pair<double, std::int64_t>>&& rows)
{
    for (auto& row : rows) row.first = sortable(row.first);
    if (m_rows.empty())
        m_rows = std::move(rows);
    else
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
}

std::vector<std::int64_t> RankedMatches::ids() const
{
    std::vector<std::int64_t> ids;
    ids.reserve(m_rows.size());
    for (const auto& row : m_rows) ids.push_back(row.second);
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    return ids;
}

void RankedMatches::page(std::int64_t offset, std::int64_t limit, std::vector<std::int64_t>& out)
{
    out.clear();
    const auto total = static_cast<std::int64_t>(m_rows.size());
    // As SQL's LIMIT and OFFSET: a negative limit is no limit, a negative offset none.
    if (offset < 0) offset = 0;
    if (offset >= total) return;
    const auto end = static_cast<std::size_t>(limit < 0 ? total : std::min(total, offset + std::min(limit, total)));
    if (end > m_ordered) {
        // Ids are unique, so (score, id) is a total order and equals the scan's stable sort.
        const auto from = m_rows.begin() + static_cast<std::ptrdiff_t>(m_ordered);
        const auto to = m_rows.begin() + static_cast<std::ptrdiff_t>(end);
        if (end * 2 > m_rows.size()) {
            std::sort(from, m_rows.end());
            m_ordered = m_rows.size();
        } else {
            // Selecting the page's rows first is linear; a heap over thousands of matches
            // (partial_sort) costs a logarithm per row for a page of 50.
            std::nth_element(from, to, m_rows.end());
            std::sort(from, to);
            m_ordered = end;
        }
    }
    out.reserve(end - offset);
    for (auto i = static_cast<std::size_t>(offset); i < end; ++i) out.push_back(m_rows[i].second);
}

}  // namespace Corvelane::Data
