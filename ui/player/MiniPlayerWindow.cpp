#include "ui/player/MiniPlayerWindow.h"

#include "foundation/strings/LocalizedString.h"
#include "ui/controls/IconButtons.h"
#include "ui/kit/ThemeAdapters.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace Corvelane::Ui {

namespace {

constexpr int kBand = 45;
constexpr double kCornerRadius = 8;

QString helpText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

}  // namespace

MiniPlayerWindow::MiniPlayerWindow() : View(nullptr)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("miniPlayer"));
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
    m_close->setFlat(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setToolTip(helpText("Tooltip_MiniPlayer_Toolbar_Close"));
    m_maximize = new IconButton("drawMiniPlayerMaximize", ActiveLook::whenOn, ButtonType::pushOnPushOff, band);
    m_maximize->setObjectName(QStringLiteral("maximizeButton"));
    m_maximize->setToolTip(helpText("Tooltip_MiniPlayer_Toolbar_Fullscreen"));
    m_techSide = new IconButton("drawMiniPlayerSplit", ActiveLook::whenOn, ButtonType::pushOnPushOff, band);
    m_techSide->setObjectName(QStringLiteral("techSideButton"));
    m_help = new QPushButton(QStringLiteral("?"), band);
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_help->setFlat(true);
    m_help->hide();
    for (QWidget* b : std::initializer_list<QWidget*>{m_maximize, m_techSide}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->sizeHint());
    }
    row->addWidget(m_close);
    row->addWidget(m_maximize);
    row->addStretch(1);
    row->addWidget(m_help);
    row->addWidget(m_techSide);
    m_column->addWidget(band);
    connect(m_close, &QPushButton::clicked, this, [this] { switchToMainWindow(); });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] { toggleFullscreen(); });
    connect(m_techSide, &QAbstractButton::clicked, this, [this] { switchPage(m_techSide->isChecked()); });
    resize(830, 525);
}

MiniPlayerWindow::~MiniPlayerWindow() = default;

std::vector<QWidget*> MiniPlayerWindow::namedControls() const
{
    return {m_close, m_maximize, m_techSide};
}

void MiniPlayerWindow::setPage(QWidget* page)
{
    if (m_page) {
        m_column->removeWidget(m_page);
        delete m_page;
    }
    m_page = page;
    if (!page) return;
    page->setParent(this);
    m_column->addWidget(page, 1);
    page->show();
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

// The window manager's close returns to the main window; it never ends the program.
void MiniPlayerWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    switchToMainWindow();
}

// Moved by its background: the window manager moves it while the button is held.
void MiniPlayerWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    View::mousePressEvent(event);
}

}  // namespace Corvelane::Ui
