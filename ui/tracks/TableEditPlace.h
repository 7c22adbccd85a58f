// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the keyboard goes in a track table after the table's own edit of its rows. A Cut or
// Remove takes rows out by their places, not by their tracks: the keyboard goes to the row that
// took the place of the one it was on (the row before, once the end was taken), so a track
// listed twice (the play queue) does not draw it to the other copy. The rows of a paste, which
// the list selects once they are in, take the keyboard to their first. An edit is waited for
// only until the keyboard moves of its own. Plain values, no widget. Main thread.

#include <cstddef>
#include <optional>
#include <vector>

namespace Corvelane::Ui {

class TableEditPlace {
public:
    // A Cut or Remove of the rows `taken` (the selected ones), asked with the keyboard on
    // `keyboardRow` of `rowCount` rows.
    void removing(std::vector<int> taken, int keyboardRow, int rowCount);
    // A Paste, asked while `selected` (ascending) was the selection of `rowCount` rows.
    void pasting(std::vector<std::size_t> selected, int rowCount);
    // The keyboard moved of its own: nothing is waited for any more.
    void forget();
    // Whether a Cut or Remove is waited for.
    bool waitsForRemoval() const { return m_edit == Edit::removal; }

    // A reload shows `rowCount` rows: the keyboard's row when it shows the removal waited for
    // (as many rows fewer as were taken), which it then no longer waits for, or the pasted rows
    // whose selection came before them; none for any other reload, after which the keyboard
    // finds its track again. A removal is waited for through one reload only.
    std::optional<int> afterReload(int rowCount);
    // The list selected `rows` (ascending) of the `rowCount` shown: the keyboard's row when a
    // paste was waited for, this is another selection than the one it was asked with (the
    // pasted rows) and the rows pasted show; else none.
    std::optional<int> afterSelection(const std::vector<std::size_t>& rows, int rowCount);

private:
    enum class Edit { none, removal, paste };
    Edit m_edit = Edit::none;
    std::vector<int> m_taken;
    std::vector<std::size_t> m_selected;
    // The first row pasted, selected before the rows showed.
    std::optional<int> m_pasted;
    int m_keyboardRow = -1;
    int m_rowCount = 0;
};

}  // namespace Corvelane::Ui
