// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/ShapedCellTexts.h"

#include <QFontMetrics>
#include <QHashFunctions>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>

namespace Corvelane::Ui {

ShapedCellKey shapedCellKey(const QString& text, const QFont& font, int width, Qt::Alignment alignment,
                            Qt::LayoutDirection direction, Qt::TextElideMode elide)
{
    // The font compares by its family, size, weight, style and underline.
    return {text, font, width, int(alignment.toInt()), int(direction), int(elide)};
}

std::size_t ShapedCellKeyHash::operator()(const ShapedCellKey& key) const noexcept
{
    return qHashMulti(0, key.text, key.font, key.width, key.alignment, key.direction, key.elide);
}

const ShapedCellTexts::Shaped& ShapedCellTexts::shaped(const QString& text, const QFont& font, int width,
                                                       Qt::Alignment alignment, Qt::LayoutDirection direction,
                                                       Qt::TextElideMode elide)
{
    ShapedCellKey key = shapedCellKey(text, font, width, alignment, direction, elide);
    if (auto found = m_current.find(key); found != m_current.end())
        return *found->second;
    std::unique_ptr<Shaped> made;
    if (auto old = m_previous.find(key); old != m_previous.end()) {
        made = std::move(old->second);
        m_previous.erase(old);
    } else {
        made = std::make_unique<Shaped>();
        // As the style lays out a one-line item text: elided when wider than the cell, aligned
        // within it.
        const QFontMetrics metrics(font);
        made->drawn = elide != Qt::ElideNone && metrics.horizontalAdvance(text) > width
            ? metrics.elidedText(text, elide, width)
            : text;
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(direction);
        option.setAlignment(QStyle::visualAlignment(direction, alignment));
        made->layout.setText(made->drawn);
        made->layout.setFont(font);
        made->layout.setTextOption(option);
        made->layout.setCacheEnabled(true);
        made->layout.beginLayout();
        for (QTextLine line = made->layout.createLine(); line.isValid(); line = made->layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, made->height));
            made->height += line.height();
        }
        made->layout.endLayout();
    }
    if (m_current.size() >= generationSize)
        m_previous = std::exchange(m_current, {});
    return *m_current.emplace(std::move(key), std::move(made)).first->second;
}

void ShapedCellTexts::useLook(const QString& look)
{
    if (look == m_look)
        return;
    m_look = look;
    m_current.clear();
    m_previous.clear();
}

}  // namespace Corvelane::Ui
