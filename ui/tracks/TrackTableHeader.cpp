// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/TrackTableHeader.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/StyleKitCalls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

TrackTableHeader::TrackTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setTextElideMode(Qt::ElideRight);
}

QString TrackTableHeader::shownTitle(int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    return option.text;
}

int TrackTableHeader::wholeTitleWidth(int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    QHeaderView::initStyleOptionForIndex(&option, logicalIndex);
    // The style's margins around the label, with the sort mark's room as the style leaves it
    // beside a sorted column's title, are what a wide section keeps beside its text: sorted by
    // it later, the column still shows its title whole.
    option.rect = QRect(0, 0, 1000, height());
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const int margins = 1000 - style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
    // The advance to the next whole point past the title's: a shaped title a fraction wider
    // than its rounded advance is cut in that room.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(option.text))) + 1 + margins;
}

void TrackTableHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The label's room in the section as the style lays it out and draws it: the style leaves
    // the sort mark's room out of it already when the column shows one (taken out a second
    // time, a sorted "Title" as wide as its title read "Ti…").
    option->rect = QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, option, this);
    option->text = m_elided(option->text, option->fontMetrics, option->fontMetrics.height(), std::max(0, label.width()));
    // The icon stands instead of the title; the model keeps the title for readers.
    if (model() && Artwork::columnHeaderIconFace(
                       model()->headerData(logicalIndex, orientation(), kColumnIdentifierRole).toString().toStdString(),
                       {}, 0, 1, false))
        option->text.clear();
}

QString TrackTableHeader::m_elided(const QString& title, const QFontMetrics& metrics, int lineHeight, int room) const
{
    // The header is drawn again at every step of a page scrolling under it: each title is
    // elided (shaped) once for its room and font.
    Elided key{title, font(), lineHeight, room, QString()};
    for (const Elided& kept : m_elidedTitles)
        if (kept.title == key.title && kept.room == room && kept.lineHeight == lineHeight && kept.font == key.font)
            return kept.shown;
    if (m_elidedTitles.size() >= 128) m_elidedTitles.clear();
    key.shown = metrics.elidedText(title, Qt::ElideRight, room);
    m_elidedTitles.push_back(key);
    return key.shown;
}

void TrackTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The style's section leaves the painter clipped to nothing: the icon draws on the state
    // the header handed in.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!model()) return;
    const std::string identifier = model()->headerData(logicalIndex, orientation(), kColumnIdentifierRole).toString().toStdString();
    // 5 in from the section's left edge, at heights that make the icons' widths whole points
    // (19 x 17 bars, a 13 x 18 pin); centred vertically, so the y-up frame the selector gives
    // reads the same in the header's y-down space, and set on a whole pixel.
    const double height = identifier == "HiRes" ? 17 : 18;
    const auto face = Artwork::columnHeaderIconFace(identifier, {double(rect.x()), 0, double(rect.width()), double(rect.height())},
                                                    5, height, Theme::darkModeEnabled());
    if (!face) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawFaceIn(*painter, QRectF(face->frame.x, std::round(rect.y() + face->frame.y), face->frame.width, face->frame.height), *face);
    painter->restore();
}

}  // namespace Corvelane::Ui
