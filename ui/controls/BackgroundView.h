#pragma once
// A band painted in one colour of the theme (the header's, the transport bar's), read at each
// paint so a theme switch shows at once. A double click on the band itself (not on a control in
// it) toggles the window between maximised and its normal size, as a title bar does. Main thread.

#include "presenters/theme/Palette.h"
#include "ui/kit/View.h"

namespace Corvelane::Ui {

class BackgroundView : public View {
public:
    explicit BackgroundView(Theme::Colour fill, QWidget* parent = nullptr);
    Theme::Colour fill() const { return m_fill; }

protected:
    void drawView(QPainter& painter) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Theme::Colour m_fill;
};

}  // namespace Corvelane::Ui
