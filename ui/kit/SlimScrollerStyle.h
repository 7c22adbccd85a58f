// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface's scroll bars: 8 points wide whatever their size, no track and no arrows, a
// rounded knob 6 points thick (4 for a bar whose "narrowScroller" property is above 0) inset by
// 1 point from the bar's edge, in the theme's knob colour. The line edits' clear cross is the
// base style's, looked up at its first showing (ui/kit/DeferredStyleIcon.h). Every other part
// is the base style's. Main thread.

#include <QProxyStyle>

namespace Corvelane::Ui {

inline constexpr int kScrollerWidth = 8;

class SlimScrollerStyle final : public QProxyStyle {
public:
    // Takes `base` (the application's look), or the default style when null.
    explicit SlimScrollerStyle(QStyle* base = nullptr);

    // The knob's rectangle inside `slider` (the base style's knob area) for a bar of the
    // orientation: thickness 4 when narrow, else 6, 1 point from the bar's edge.
    static QRectF knobRect(const QRectF& slider, Qt::Orientation orientation, int narrowScroller);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace Corvelane::Ui
