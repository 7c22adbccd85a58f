// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/SlimScrollerStyle.h"

#include "ui/kit/DeferredStyleIcon.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <QVariant>
#include <QWidget>

namespace Corvelane::Ui {

namespace {

// Replaces a base style's scroll bar width, geometry, hit testing and painting, and passes other
// controls on to it. The geometry comes from subControlRect(), which divides the bar into a page
// area, the knob and a second page area; hit testing and painting both ask it, so the knob is
// drawn where it is grabbed. Painting then thins the knob with knobRect(), so the area that takes
// the mouse is wider than the knob seen. The widget property read here chooses the thinner knob,
// and counts as 0 without a widget.
int narrowOf(const QWidget* widget)
{
    return widget ? widget->property("narrowScroller").toInt() : 0;
}

}  // namespace

// QProxyStyle takes ownership of `base`, so the caller must not delete it.
SlimScrollerStyle::SlimScrollerStyle(QStyle* base) : QProxyStyle(base) {}

// Only the thickness is cut; along the bar the knob keeps the slider's full length. In a vertical
// slider at x 100, the knob covers 101 to 107, or 101 to 105 when narrow.
QRectF SlimScrollerStyle::knobRect(const QRectF& slider, Qt::Orientation orientation, int narrowScroller)
{
    const double t = narrowScroller > 0 ? 4 : 6;
    if (orientation == Qt::Vertical) return QRectF(slider.x() + 1, slider.y(), t, slider.height());
    return QRectF(slider.x(), slider.y() + 1, slider.width(), t);
}

QIcon SlimScrollerStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    // A line edit makes its clear button with the field, and shows it only once the field
    // holds text.
    if (which == SP_LineEditClearButton && baseStyle()) return deferredStandardIcon(*baseStyle(), which, option, widget);
    return QProxyStyle::standardIcon(which, option, widget);
}

int SlimScrollerStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent) return kScrollerWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// No arrows: the whole bar is the groove the knob moves in.
QRect SlimScrollerStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                        const QWidget* widget) const
{
    // The cast gives null for an option of another kind, and the base style then answers.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect r = bar->rect;
    const bool vertical = bar->orientation == Qt::Vertical;
    const int length = vertical ? r.height() : r.width();
    // Taken in 64 bits, since the difference of two ints can overflow an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // The knob has the share of the bar that one page has of range plus page. A bar 200 long with
    // values 0 to 300 and a page of 100 gives 200 * 100 / 400 = 50, unless the style's least
    // slider length is larger. With nothing to scroll the knob fills the bar.
    const int knob = range <= 0 ? length
                                : std::max(proxy()->pixelMetric(PM_ScrollBarSliderMin, bar, widget),
                                           int(qint64(length) * bar->pageStep / (range + bar->pageStep)));
    // The knob can travel over length - knob: in the same example, position 150 of 300 starts it
    // at 75 of 150. An upside-down bar counts from the other end.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - knob,
                                              bar->upsideDown);
    switch (sub) {
    case SC_ScrollBarSlider: return vertical ? QRect(r.x(), r.y() + start, r.width(), knob) : QRect(r.x() + start, r.y(), knob, r.height());
    case SC_ScrollBarGroove: return r;
    // The page areas and the knob meet without a gap or an overlap: 0 to 75, 75 to 125 and 125 to
    // 200 in the example.
    case SC_ScrollBarSubPage:
        return vertical ? QRect(r.x(), r.y(), r.width(), start) : QRect(r.x(), r.y(), start, r.height());
    case SC_ScrollBarAddPage:
        return vertical ? QRect(r.x(), r.y() + start + knob, r.width(), length - start - knob)
                        : QRect(r.x() + start + knob, r.y(), length - start - knob, r.height());
    default: return {};
    }
}

QStyle::SubControl SlimScrollerStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                            const QPoint& point, const QWidget* widget) const
{
    if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    // The groove is not tested: it is the whole bar, so it would not tell which part was hit.
    for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (subControlRect(control, option, sub, widget).contains(point)) return sub;
    return SC_None;
}

void SlimScrollerStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Saved and restored so that the antialiasing hint does not reach what this painter draws
    // next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(bar->rect, qColor(Theme::Colour::scrollerBackground));
    const QRectF knob = knobRect(subControlRect(control, option, SC_ScrollBarSlider, widget), bar->orientation,
                                 narrowOf(widget));
    // Half the thickness as radius makes the ends half circles: 3 for the knob of 6, 2 for the
    // narrow one of 4.
    const double t = bar->orientation == Qt::Vertical ? knob.width() : knob.height();
    QPainterPath path;
    path.addRoundedRect(knob, t / 2, t / 2);
    painter->fillPath(path, qColor(Theme::Colour::scrollerKnob));
    painter->restore();
}

}  // namespace Corvelane::Ui
