#include "library/db/RankedMatches.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvelane::Data {

void RankedMatches::add(std::int64_t id, double score)
{
    // SQLite turns a NaN result into NULL, which sorts first.
    if (std::isnan(score)) score = -std::numeric_limits<double>::infinity();
    m_rows.emplace_back(score, id);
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
        if (end * 2 > m_rows.size())
            std::sort(m_rows.begin() + m_ordered, m_rows.end());
        else
            std::partial_sort(m_rows.begin() + m_ordered, m_rows.begin() + end, m_rows.end());
        m_ordered = end * 2 > m_rows.size() ? m_rows.size() : end;
    }
    out.reserve(end - offset);
    for (auto i = static_cast<std::size_t>(offset); i < end; ++i) out.push_back(m_rows[i].second);
}

}  // namespace Corvelane::Data
