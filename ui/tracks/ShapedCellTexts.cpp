// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tracks/ShapedCellTexts.h"

#include <QFontMetrics>
#include <QHashFunctions>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>

namespace Corvelane::Ui {

// Keeps laid-out cell texts so that drawing a cell again doesn't shape its text again. The key
// holds the inputs of the layout, and entries live in two generations: a lookup tries the current
// one, then moves a hit over from the previous one, and only then shapes anew. A change of look
// empties both.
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

// The reference stays valid while other entries are added, as the maps hold pointers, but ends
// when its entry is dropped; don't keep it across calls.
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
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(direction);
        // Turns the alignment into a visual one: left in a right-to-left cell becomes right,
        // unless it is marked absolute.
        option.setAlignment(QStyle::visualAlignment(direction, alignment));
        made->layout.setFont(font);
        made->layout.setTextOption(option);
        made->layout.setCacheEnabled(true);
        // As the style lays out a one-line item text: aligned within the cell, and elided when
        // a line is wider than it. The text is shaped once to learn its width, and only an
        // elided one is shaped again.
        auto layOut = [&](const QString& drawn) {
            made->drawn = drawn;
            made->height = 0;
            made->layout.setText(drawn);
            made->layout.beginLayout();
            qreal widest = 0;
            for (QTextLine line = made->layout.createLine(); line.isValid(); line = made->layout.createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, made->height));
                made->height += line.height();
                widest = std::max(widest, line.naturalTextWidth());
            }
            made->layout.endLayout();
            return widest;
        };
        // At width 100, a text 140 wide is elided and laid out again; with ElideNone it keeps its
        // full length.
        if (layOut(text) > width && elide != Qt::ElideNone) layOut(QFontMetrics(font).elidedText(text, elide, width));
    }
    // A full current generation replaces the previous one, dropping texts not used since the last
    // swap. An entry just taken from the previous one is already held in made, so it survives.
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
