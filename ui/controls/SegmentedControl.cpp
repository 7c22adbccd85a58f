// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SegmentedControl.h"

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ThemeAdapters.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

namespace {

// Lays out, draws and operates a row of text segments. drawnWidths() turns the labels or the given
// widths into columns for the present size; drawing, hit testing and the rectangles given to a
// reader all start from it, so they agree. A mouse press only marks a segment, and the release
// commits it through setSelectedSegment() and onSelect. Arrow keys and a reader's activation go
// through selectSegment(), which ends in the same two calls.
constexpr double kHorizontalPadding = 10;

}  // namespace

std::vector<double> scaledSegmentWidths(const std::vector<double>& shares, double width)
{
    double total = 0;
    for (const double s : shares) total += s;
    std::vector<double> out(shares.size(), 0.0);
    // No labelled segment: nothing to share out (and nothing to divide by).
    if (!(total > 0)) return out;
    // Shares of 30 and 50 over a width of 160 give 60 and 100; a share of 0 stays 0 and so can
    // never be hit.
    for (std::size_t i = 0; i < shares.size(); ++i) out[i] = shares[i] * width / total;
    return out;
}

std::optional<int> segmentAt(const std::vector<double>& drawnWidths, double x)
{
    double left = 0;
    for (std::size_t i = 0; i < drawnWidths.size(); ++i) {
        // The left edge is inside and the right edge outside, so a shared border belongs to the
        // right-hand segment: with widths 60 and 100, x = 60 gives 1 and x = 160 gives none.
        if (drawnWidths[i] > 0 && x >= left && x < left + drawnWidths[i]) return int(i);
        left += drawnWidths[i];
    }
    return std::nullopt;
}

namespace {
// Past the focus ring's two points and its smoothing at a segment's left edge.
constexpr double kFirstLabelInset = 5;
}  // namespace

std::vector<double> fittedSettingsSegmentWidths(const std::vector<std::optional<double>>& labelWidths, bool largeFont)
{
    std::vector<double> out(labelWidths.size(), 0.0);
    if (labelWidths.empty()) return out;
    // The division is done in integers before the conversion: three segments get 266 points each,
    // not 266.67.
    const double room = double((largeFont ? 1040 : 800) / int(labelWidths.size()));
    if (room < 4) return out;
    for (std::size_t i = 0; i < labelWidths.size(); ++i) {
        const double margin = i == 0 ? 30.0 : 60.0;
        // With three segments in the normal font, a first label of 100 gives 130, a second of 250
        // is held at 266 instead of 310, and a missing label gives the margin alone, 60.
        out[i] = std::min(room, labelWidths[i].value_or(0.0) + margin);
    }
    return out;
}

SegmentedControl::SegmentedControl(Kind kind, std::vector<QString> labels, QWidget* parent)
    : View(parent), m_kind(kind), m_labels(std::move(labels)), m_widths(m_labels.size(), 0.0)
{
    setFocusPolicy(Qt::TabFocus);
    exposeAccessibleItems(*this, *this);
}

SegmentedControl::~SegmentedControl()
{
    // Done in the destructor's body, while the labels and the overrides that answer a reader still
    // exist.
    withdrawAccessibleItems(*this);
}

QRect SegmentedControl::segmentRect(int index) const
{
    const std::vector<double> widths = drawnWidths();
    if (index < 0 || index >= int(widths.size())) return {};
    double left = 0;
    for (int i = 0; i < index; ++i) left += widths[std::size_t(i)];
    // Rounds outwards to whole pixels, so two neighbours whose border falls inside a pixel both
    // include that pixel. Pointer tests use the exact widths in segmentAt() instead.
    return QRectF(left, 0, widths[std::size_t(index)], height()).toAlignedRect();
}

void SegmentedControl::selectSegment(int index)
{
    // An index already selected is dropped here without calling onSelect, whereas a mouse release
    // over the selected segment does call it.
    if (index < 0 || index >= segmentCount() || index == m_selected) return;
    setSelectedSegment(index);
    if (onSelect) onSelect(m_selected);
}

void SegmentedControl::setSegmentWidths(std::vector<double> widths)
{
    // Keeps one width per label, which drawnWidths() and sizeHint() rely on when they index by
    // segment. Surplus widths are dropped and missing ones become 0, meaning unset.
    widths.resize(m_labels.size(), 0.0);
    m_widths = std::move(widths);
    update();
}

void SegmentedControl::fitSegmentsToLabels()
{
    QFont spaced = font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    const QFontMetricsF metrics(spaced);
    // The same whole-point room that fittedSettingsSegmentWidths() works out, used here as the
    // width at which labels wrap. The lower bound of 1 avoids a division by zero when there are no
    // segments.
    const int room = (Theme::largeFontEnabled() ? 1040 : 800) / std::max(1, segmentCount());
    std::vector<std::optional<double>> labels;
    for (const QString& text : m_labels)
        labels.push_back(text.isEmpty() ? std::nullopt
                                        : std::optional<double>(
                                              metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).width()));
    setSegmentWidths(fittedSettingsSegmentWidths(labels, Theme::largeFontEnabled()));
    double total = 0;
    for (const double w : m_widths) total += w;
    // Fractions round up so that the sum of the widths fits. A line height of 18.4 gives 19 + 8 =
    // 27, while one of 15 gives 23 and is raised to 24.
    setFixedSize(int(std::ceil(total)), std::max(24, int(std::ceil(metrics.height())) + 8));
}

void SegmentedControl::setSelectedSegment(int index)
{
    // Compared before the assignment, since the test further down needs the old value. Setting the
    // same index again repaints but announces nothing, and a negative index clears the selection
    // silently. onSelect is left to the callers.
    const bool changed = index != m_selected;
    m_selected = index;
    update();
    if (changed && index >= 0) {
        announceItemSelection(*this, index);
        // A reader follows the keyboard: the tab it moved to is told by name, not only chosen.
        announceItemFocus(*this, index);
    }
}

double SegmentedControl::labelShare(int i) const
{
    const QString& label = m_labels[std::size_t(i)];
    if (label.isEmpty()) return 0;
    // The huge rectangle keeps wrapping from narrowing the measure, so this is the label's natural
    // width plus 10 on both sides: a label of 40 asks for 60.
    return QFontMetricsF(font()).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextWordWrap, label).width() +
           2 * kHorizontalPadding;
}

std::vector<double> SegmentedControl::drawnWidths() const
{
    if (m_kind == Kind::proportional) {
        std::vector<double> shares;
        for (int i = 0; i < int(m_labels.size()); ++i) shares.push_back(labelShare(i));
        return scaledSegmentWidths(shares, width());
    }
    // The given widths; the unset ones share what the set ones leave.
    double set = 0;
    int unset = 0;
    for (const double w : m_widths) {
        if (w > 0)
            set += w;
        else
            ++unset;
    }
    std::vector<double> out = m_widths;
    // In a control 500 wide, widths of 200, 0 and 0 leave 150 for each unset segment. If the set
    // widths already exceed the control, the unset ones get 0 rather than a negative width; with
    // none unset, the division is skipped.
    const double share = unset > 0 ? std::max(0.0, width() - set) / unset : 0;
    for (double& w : out)
        if (!(w > 0)) w = share;
    return out;
}

QSize SegmentedControl::sizeHint() const
{
    double w = 0;
    // An unset settings width counts as its label's natural share here, because the equal share
    // depends on a final width that is not known yet. At the hinted width, proportional segments
    // get at least their natural widths.
    for (int i = 0; i < int(m_labels.size()); ++i) w += m_kind == Kind::settings && m_widths[std::size_t(i)] > 0 ? m_widths[std::size_t(i)] : labelShare(i);
    return {int(std::ceil(w)), 24};
}

void SegmentedControl::drawView(QPainter& p)
{
    const std::vector<double> widths = drawnWidths();
    const double h = height();
    const bool dark = Theme::darkModeEnabled();
    double x = 0;
    for (int i = 0; i < int(widths.size()); ++i) {
        const double w = widths[std::size_t(i)];
        const bool selected = showsSelected(i);
        QFont font = this->font();
        QColor colour;
        int align = Qt::AlignHCenter;
        if (m_kind == Kind::settings) {
            if (i > 0) {
                // Drawn at the left edge of each segment after the first, so no line stands at the
                // control's outer edges.
                p.setPen(QPen(qColor(Theme::Colour::separatorLine), 1));
                p.drawLine(QPointF(x, 0), QPointF(x, h));
            }
            colour = qColor(selected ? Theme::Colour::highlightedText : Theme::Colour::text);
            if (selected) font.setWeight(QFont::Medium);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
            if (i == 0) align = Qt::AlignLeft;
        } else {
            colour = selected ? qColor(Artwork::StyleKit::highlightBlue())
                              : dark ? QColor(Qt::white) : qColor(Artwork::StyleKit::whiteTextColor());
        }
        const QString& label = m_labels[std::size_t(i)];
        if (!label.isEmpty() && w > 0) {
            // Labels are centred in the upper three quarters of the height, then lowered by one
            // point. At a height of 24 the area is 18 high, and a text 14 high starts at (18 - 14)
            // / 2 + 1 = 3.
            const QRectF labelRect(x, 0, std::floor(w + 0.5), std::floor(0.75 * h + 0.5));
            const QFontMetricsF metrics(font);
            const double th = metrics.boundingRect(QRectF(0, 0, labelRect.width(), 1e6), Qt::TextWordWrap | align, label).height();
            // The first settings label, flush left, starts clear of the focus ring drawn
            // round its segment: at the edge, the ring lay over its first letter.
            const double inset = m_kind == Kind::settings && i == 0 ? kFirstLabelInset : 0;
            const QRectF textRect(x + inset, labelRect.y() + (labelRect.height() - th) / 2 + 1, labelRect.width() - inset, th);
            p.save();
            // Cuts a label that is too long or too tall at its own area instead of letting it run
            // into the next segment. The save and restore around it keep the clip from reaching
            // later separators and the focus ring.
            p.setClipRect(labelRect);
            p.setFont(font);
            p.setPen(colour);
            p.drawText(textRect, align | Qt::AlignTop, label);
            p.restore();
        }
        x += w;
    }
    // With the keyboard: the ring around the selected segment, which Left and Right move.
    if (hasFocus() && m_selected >= 0) drawFocusRing(p, QRectF(segmentRect(m_selected)).adjusted(1, 1, -1, -1), 3);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return View::mousePressEvent(event);
    // segmentAt() looks at x alone, so the rectangle test is what rejects a point above or below
    // the control.
    m_pressed = rect().contains(event->position().toPoint()) ? segmentAt(drawnWidths(), event->position().x())
                                                              : std::nullopt;
    update();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return View::mouseReleaseEvent(event);
    const auto pressed = m_pressed;
    // Cleared before the commit, so that during onSelect only the committed segment shows as
    // selected.
    m_pressed.reset();
    const auto under = rect().contains(event->position().toPoint()) ? segmentAt(drawnWidths(), event->position().x())
                                                                     : std::nullopt;
    // The first test is needed because two empty optionals compare equal: a press and a release
    // both outside the segments would otherwise pass and read an empty value.
    if (pressed && under == pressed) {
        setSelectedSegment(*pressed);
        if (onSelect) onSelect(m_selected);
    }
    update();
}

void SegmentedControl::focusInEvent(QFocusEvent* event)
{
    View::focusInEvent(event);
    // Selection changes are announced in setSelectedSegment(); arriving by focus changes no
    // selection, so the current segment is announced here.
    if (m_selected >= 0) announceItemFocusOnArrival(*this, m_selected);
    update();
}

void SegmentedControl::focusOutEvent(QFocusEvent* event)
{
    View::focusOutEvent(event);
    update();
}

// Moves without wrapping round. With nothing selected (-1), Right starts at segment 0 and Left
// finds nothing. In the proportional kind with labels "A", "" and "B", Right from 0 selects 2.
void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0) return View::keyPressEvent(event);
    // Past a label-less segment (the proportional kind gives it no room) to the next one shown.
    for (int i = m_selected + step; i >= 0 && i < segmentCount(); i += step)
        if (m_kind == Kind::settings || !label(i).isEmpty()) return selectSegment(i);
}

}  // namespace Corvelane::Ui
