// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The column header of a track table: the stock header, but a title too long for its column
// is cut at its end with an ellipsis ("Bit De…") instead of being clipped on both sides of
// its middle. The model's title stays whole for screen readers. The hi-res and source columns
// show their drawn icon (level bars, a map pin) at the section's left edge, read by the column's
// identifier the model answers for kColumnIdentifierRole. Main thread.

#include <QFont>
#include <QHeaderView>
#include <QString>

#include <vector>

namespace Corvelane::Ui {

// The header data role under which the model answers a column's identifier ("HiRes").
inline constexpr int kColumnIdentifierRole = Qt::UserRole + 40;

class TrackTableHeader final : public QHeaderView {
public:
    explicit TrackTableHeader(QWidget* parent = nullptr);
    // The title the column shows at its current width.
    QString shownTitle(int logicalIndex) const;
    // The section width at which the column's title shows whole, its sort mark beside it.
    int wholeTitleWidth(int logicalIndex) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // `title` elided at its end to `room` pixels in the header's font.
    QString m_elided(const QString& title, const QFontMetrics& metrics, int lineHeight, int room) const;
    struct Elided {
        QString title;
        QFont font;
        int lineHeight = 0;
        int room = 0;
        QString shown;
    };
    mutable std::vector<Elided> m_elidedTitles;
};

}  // namespace Corvelane::Ui
