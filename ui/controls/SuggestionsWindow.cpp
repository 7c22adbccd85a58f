#include "ui/controls/SuggestionsWindow.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QVBoxLayout>

namespace Corvelane::Ui {

void SuggestionsContentView::drawView(QPainter& p)
{
    p.fillRect(QRectF(0, 0, width(), height()), qColor(Theme::Colour::panelHeaderBackground));
}

SuggestionsWindow::SuggestionsWindow(QWidget* field)
    // A tool tip window is never activated and never takes the keyboard, on X11 and offscreen;
    // whatever style is asked for elsewhere, it stays borderless.
    : QWidget(field, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::NoDropShadowWindowHint),
      m_content(new SuggestionsContentView(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

}  // namespace Corvelane::Ui
