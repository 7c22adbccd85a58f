#include "ui/controls/HeaderSlider.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Corvelane::Ui {

Artwork::Rect headerSliderKnob(const Artwork::Rect& bar, double value, double minimum, double maximum)
{
    double x = bar.x;
    if (maximum - minimum > 0) {
        const double t = (value - minimum) * bar.width / (maximum - minimum);
        x = bar.x + std::max(0.0, t - 10);
    }
    return {x, bar.y + bar.height / 2 - 3, 10, 10};
}

HeaderSlider::HeaderSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

Artwork::Rect HeaderSlider::knobRect() const
{
    return headerSliderKnob(boundsOf(*this), value(), minimum(), maximum());
}

void HeaderSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    beginUpSpace(p, height(), false);
    drawFace(p, Artwork::zoomSliderFace(boundsOf(*this), Theme::darkModeEnabled(), isEnabled()));
    const Artwork::Rect k = knobRect();
    QPainterPath pill;
    const QRectF inner(k.x + 1, k.y + 1, k.width - 2, k.height - 2);
    pill.addRoundedRect(inner, inner.width() / 2, inner.height() / 2);
    p.fillPath(pill, qColor(Theme::Colour::headerBarBg));
    p.setPen(QPen(qColor(isEnabled() ? Theme::Colour::text : Theme::Colour::tertiaryText), 1));
    p.drawPath(pill);
}

}  // namespace Corvelane::Ui
