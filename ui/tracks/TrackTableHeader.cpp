// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/TrackTableHeader.h"

#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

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
    // The style's margins around the label are what a wide section keeps beside its text.
    option.rect = QRect(0, 0, 1000, height());
    const int margins = 1000 - style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
    const int mark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, this) +
                     style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
    return option.fontMetrics.horizontalAdvance(option.text) + margins + mark;
}

void TrackTableHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The label's room in the section as the style lays it out: beside the sort mark when
    // the column shows one.
    option->rect = QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, option, this);
    int room = label.width();
    if (option->sortIndicator != QStyleOptionHeader::None)
        room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
    option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(0, room));
}

}  // namespace Corvelane::Ui
