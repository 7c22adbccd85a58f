// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The column of index letters beside a sorted list (the artist and album grids, the track
// table): as many of the list's letters as fit the height that shows, spread evenly over
// them, each a button that hands back the first item or row of its letter. Main thread.

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class ListModel;
struct IndexLetter;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

class IndexLetterColumn final : public QWidget {
public:
    // `buttonName` names each letter's button; `logTitle` starts the places line scripts
    // read; `padding` widens the column past its widest letter.
    IndexLetterColumn(QString buttonName, std::string logTitle, int padding, QWidget* parent);

    // The first item or row of the letter clicked.
    std::function<void(std::size_t)> onLetter;

    // The letters of `list` that fit `shownHeight` (none without a list); hidden when none
    // fits. The buttons are made again only when the height or the list's letters changed.
    void rebuild(const Controller::ListModel* list, int shownHeight);
    // The height of one letter's line in the letter font: ascent and descent, and 9 points.
    static int lineHeight();
    // How many letters the column shows.
    std::size_t shownCount() const { return m_shown; }
    // Writes where each letter is in the window, when the debug logs are on and it moved.
    void logPlaces();

private:
    QString m_buttonName;
    std::string m_logTitle;
    int m_padding;
    int m_height = -1;
    std::vector<std::pair<std::string, std::int64_t>> m_letters;
    std::size_t m_shown = 0;
    std::string m_logged;
};

}  // namespace Corvelane::Ui
