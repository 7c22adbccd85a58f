// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of an album's credits: one row per credited person, the role named on the first row
// of its credit only, and a separator drawn under a row only where the next row starts another
// credit (the rows of one credit read as one block). A person who can be opened shows in the
// text colour as a link (a click hands it to linkClicked), one who cannot in light grey and
// not clickable. At least 500 points wide. Main thread.

#include "foundation/records/Credit.h"
#include "foundation/records/LinkItem.h"

#include <QTableWidget>

#include <functional>
#include <vector>

namespace Corvelane::Ui {

class CreditsTable final : public QTableWidget {
public:
    explicit CreditsTable(QWidget* parent = nullptr);

    void setCredits(const std::vector<Streaming::Credit>& credits);
    // A contributor's link was clicked.
    std::function<void(const Data::LinkItem&)> linkClicked;
    // Whether row `row` draws its separator.
    bool drawsSeparator(int row) const;
    QSize sizeHint() const override;

    // The colour of the separators in the current theme.
    static QColor separatorColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<bool> m_separators;
};

}  // namespace Corvelane::Ui
