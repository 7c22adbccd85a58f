// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/MiniPlayerWindow.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/ScrollViews.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <string>

namespace Corvelane::Ui {

namespace {

constexpr int kBand = 45;
constexpr double kCornerRadius = 8;

QString helpText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

// The page's room below the band. The window grows to the page's own minimum where the screen
// has the room; on a screen too short for it the page scrolls under the wheel, without a
// scroller taking any of its width.
class PageScrollView final : public QScrollArea {
public:
    explicit PageScrollView(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("miniPlayerPageScroller"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        InvisibleScroller::installIn(*this);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // Scripts on a display read how far the page scrolled and how far it can.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
            logMessage("Mini player page scrolled to " + std::to_string(value) + " of " +
                           std::to_string(verticalScrollBar()->maximum()) + ", viewport " +
                           std::to_string(viewport()->width()) + " of " + std::to_string(width()) + " wide",
                       Util::LogDebug);
        });
    }

    QSize minimumSizeHint() const override
    {
        const QWidget* page = widget();
        if (!page) return {0, 0};
        const QSize wanted = page->minimumSizeHint().expandedTo(page->minimumSize());
        int height = wanted.height();
        if (const QScreen* display = screen()) height = std::min(height, display->availableGeometry().height() - kBand);
        return {wanted.width(), std::max(height, 0)};
    }

protected:
    // A page whose minimum changes (a theme with the large font) asks for its room again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

MiniPlayerWindow::MiniPlayerWindow() : View(nullptr)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("miniPlayer"));
    exposeAccessibleWindow(*this);
    setWindowTitle(QStringLiteral("Corvelane Forge Mini Player"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* band = new QWidget(this);
    band->setFixedHeight(kBand);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(12, 0, 12, 0);
    m_close = new QPushButton(QStringLiteral("×"), band);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFlat(true);
    // Tab reaches every control of the window; a click leaves the keyboard where it was.
    m_close->setFocusPolicy(Qt::TabFocus);
    m_close->setToolTip(helpText("Tooltip_MiniPlayer_Toolbar_Close"));
    m_maximize = new IconButton("drawMiniPlayerMaximize", ActiveLook::whenOn, ButtonType::pushOnPushOff, band);
    m_maximize->setObjectName(QStringLiteral("maximizeButton"));
    m_maximize->setToolTip(helpText("Tooltip_MiniPlayer_Toolbar_Fullscreen"));
    m_maximize->setAccessibleName(QStringLiteral("Full Screen"));
    // A toggle whose face stays the same: its tooltip says which page the next press shows.
    m_techSide = new IconButton("drawMiniPlayerButton", ActiveLook::none, ButtonType::pushOnPushOff, band);
    m_techSide->setObjectName(QStringLiteral("techSideButton"));
    m_techSide->setAccessibleName(QStringLiteral("Technical Page"));
    m_help = new HelpButton(band);
    m_help->helpResource = "InAppHelp_AudioSettings_Mini_Technical_Player";
    m_help->hide();
    for (QWidget* b : std::initializer_list<QWidget*>{m_maximize, m_techSide, m_help}) {
        b->setFocusPolicy(Qt::TabFocus);
        b->setFixedSize(b->sizeHint());
    }
    row->addWidget(m_close);
    row->addWidget(m_maximize);
    row->addStretch(1);
    row->addWidget(m_help);
    row->addWidget(m_techSide);
    m_column->addWidget(band);
    m_scroller = new PageScrollView(this);
    m_scroller->setAccessibleName(QStringLiteral("Now Playing"));
    m_column->addWidget(m_scroller, 1);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_returnToMainWindow(); });
    // Escape goes back to the main window, as the close button does, whichever control has
    // the keyboard.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { m_returnToMainWindow(); });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] { toggleFullscreen(); });
    connect(m_techSide, &QAbstractButton::clicked, this, [this] { switchPage(m_techSide->isChecked()); });
    resize(830, 525);
}

MiniPlayerWindow::~MiniPlayerWindow() = default;

std::vector<QWidget*> MiniPlayerWindow::namedControls() const
{
    std::vector<QWidget*> controls{m_close, m_maximize, m_techSide};
    // The page's add-to-playlist buttons, where it has them.
    if (m_page)
        for (const char* name : {"plusButton", "moreButton"})
            if (auto* button = m_page->findChild<QWidget*>(QString::fromLatin1(name))) controls.push_back(button);
    return controls;
}

void MiniPlayerWindow::setHelpButtonHidden(bool hidden)
{
    m_help->setVisible(!hidden);
    // Also where no hide event comes: the window itself not shown.
    if (hidden) m_help->closePopup();
}

// The help popup goes first: the window may stay up a while (leaving full screen) or not be
// hidden at all before it is released.
void MiniPlayerWindow::m_returnToMainWindow()
{
    m_help->closePopup();
    switchToMainWindow();
}

void MiniPlayerWindow::setPage(QWidget* page)
{
    if (m_page) delete m_scroller->takeWidget();
    m_page = page;
    if (!page) return;
    m_scroller->setWidget(page);
    page->installEventFilter(m_scroller);
    m_scroller->updateGeometry();
    page->show();
}

QScrollArea* MiniPlayerWindow::pageScroller() const
{
    return m_scroller;
}

void MiniPlayerWindow::reloadTheme()
{
    update();
}

void MiniPlayerWindow::drawView(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), height()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, qColor(Theme::Colour::panelHeaderBackground));
}

// Return and Enter press the button that has the keyboard, as the space bar does: the band's
// close button and the page's "…" are plain buttons, which take only the space bar themselves.
void MiniPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (isActivationKey(*event) && button && button->isEnabled()) {
        if (!event->isAutoRepeat()) button->click();
        return event->accept();
    }
    View::keyPressEvent(event);
}

// The window manager's close returns to the main window; it never ends the program.
void MiniPlayerWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    m_returnToMainWindow();
}

// Moved by its background: the window manager moves it while the button is held.
void MiniPlayerWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    View::mousePressEvent(event);
}

}  // namespace Corvelane::Ui
