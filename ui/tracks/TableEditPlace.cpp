// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/TableEditPlace.h"

#include <algorithm>

namespace Corvelane::Ui {

void TableEditPlace::removing(std::vector<int> taken, int keyboardRow, int rowCount)
{
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    m_edit = taken.empty() || keyboardRow < 0 ? Edit::none : Edit::removal;
    m_taken = std::move(taken);
    m_keyboardRow = keyboardRow;
    m_rowCount = rowCount;
}

void TableEditPlace::pasting(std::vector<std::size_t> selected, int rowCount)
{
    m_edit = Edit::paste;
    m_selected = std::move(selected);
    m_rowCount = rowCount;
    m_pasted.reset();
}

void TableEditPlace::forget()
{
    m_edit = Edit::none;
}

std::optional<int> TableEditPlace::afterReload(int rowCount)
{
    if (m_edit == Edit::paste) {
        if (!m_pasted || rowCount <= m_rowCount || *m_pasted >= rowCount) return std::nullopt;
        m_edit = Edit::none;
        return m_pasted;
    }
    if (m_edit != Edit::removal) return std::nullopt;
    m_edit = Edit::none;
    const int taken = static_cast<int>(m_taken.size());
    if (rowCount <= 0 || rowCount != m_rowCount - taken) return std::nullopt;
    // Every row taken above the keyboard's moves it up by one; its own row taken, the first
    // row below it that stayed comes to its place.
    const auto above = std::lower_bound(m_taken.begin(), m_taken.end(), m_keyboardRow) - m_taken.begin();
    return std::clamp(m_keyboardRow - static_cast<int>(above), 0, rowCount - 1);
}

std::optional<int> TableEditPlace::afterSelection(const std::vector<std::size_t>& rows, int rowCount)
{
    if (m_edit != Edit::paste || rows.empty() || rows == m_selected) return std::nullopt;
    // Selected before the reload that shows them: the keyboard goes there with that reload.
    m_pasted = static_cast<int>(rows.front());
    if (rowCount <= m_rowCount || *m_pasted >= rowCount) return std::nullopt;
    m_edit = Edit::none;
    return m_pasted;
}

}  // namespace Corvelane::Ui
