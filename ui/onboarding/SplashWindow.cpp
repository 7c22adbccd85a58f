// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/onboarding/SplashWindow.h"

#include "foundation/strings/AppDetails.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/onboarding/TourPopoverView.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// Builds a frameless panel whose labels and bar all exist from construction, so the text and
// progress setters work whether or not the extended parts are visible. The constructor and
// setExtended both finish in m_centre, which fits the height to the parts then shown and moves the
// window to the middle. showDrawn spins a short nested event loop, so its caller goes on only
// after an exposure or the time limit.
const QColor kBackground(3, 3, 3);
const QColor kName(242, 242, 241);
const QColor kVersion(200, 200, 200);
constexpr double kCornerRadius = 8;

// The label belongs to `parent`, so callers keep plain pointers. Its colour goes into the label's
// own palette, which keeps it from following the application's text colour.
QLabel* splashLabel(QWidget* parent, const char* name, double size, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(faceFont("Rubik-Regular", size));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Ends `loop` when the window it watches is exposed; the exposure is then handled as usual,
// which draws the window's first frame.
class ExposureWatch final : public QObject {
public:
    explicit ExposureWatch(QEventLoop& loop) : m_loop(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

}  // namespace

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("splash"));
    // The corners outside the rounded panel show what is behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    auto* icon = new LogoView(this);
    icon->setObjectName(QStringLiteral("splashIcon"));
    // LogoView scales its drawing to the view, so this size decides how large the pictogram
    // appears.
    icon->setFixedSize(64, 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_name = splashLabel(this, "splashName", 23, kName);
    m_name->setText(QStringLiteral("Corvelane Forge"));
    // A reader that meets the splash during a long start lists it among the program's windows
    // by the name it shows, not as a nameless pane.
    exposeAccessibleWindow(*this);
    // Read back from the label, so the text must be set before this.
    setWindowTitle(m_name->text());
    m_version = splashLabel(this, "splashVersion", 10, kVersion);
    m_version->setText(QString::fromStdString(Util::appVersionText()));
    column->addWidget(m_name);
    column->addWidget(m_version);
    m_title = splashLabel(this, "splashTitle", 15, kName);
    m_informative = splashLabel(this, "splashInformativeText", 11, kVersion);
    m_informative->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("splashProgress"));
    // A thousand steps let a fraction show to a tenth of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_step = splashLabel(this, "splashStep", 10, kVersion);
    m_step->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_informative);
    column->addWidget(m_progress);
    column->addWidget(m_step);
    // A layout gives hidden widgets no room, so the first height covers just the icon, name and
    // version.
    for (QWidget* part : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_informative),
                          static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_step)})
        part->hide();
    // Set before m_centre, which reads the width and works out only the height.
    setFixedWidth(420);
    m_centre();
}

void SplashWindow::showDrawn()
{
    show();
    QWindow* window = windowHandle();
    // A window already exposed may send no further expose event, and waiting for one would cost
    // the full second.
    if (!window || window->isExposed()) return;
    QEventLoop loop;
    ExposureWatch watch(loop);
    window->installEventFilter(&watch);
    // With the loop as its context, the timer is dropped if the loop is destroyed first, so a
    // quick exposure leaves no late call to a dead object.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    // Clicks and keys are held back, not lost: they are delivered once normal event handling
    // resumes.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}

QString SplashWindow::versionText() const
{
    return m_version->text();
}

// Visibility changes before m_centre runs, because the height is measured from the visible parts.
void SplashWindow::setExtended(bool extended)
{
    m_extended = extended;
    for (QWidget* part : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_informative),
                          static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_step)})
        part->setVisible(extended);
    // The bar runs only in the extended form.
    if (!extended) m_progress->setRange(0, 1000);
    m_centre();
}

void SplashWindow::setTitle(const QString& title)
{
    m_title->setText(title);
}

void SplashWindow::setInformativeText(const QString& text)
{
    m_informative->setText(text);
}

void SplashWindow::setProgress(double fraction, const QString& step)
{
    if (fraction < 0) {
        // An equal minimum and maximum of 0 is how QProgressBar shows a busy bar.
        m_progress->setRange(0, 0);
    } else {
        // Leaves the busy state a step of unknown length may have set. A fraction of 0.375 becomes
        // 375, and 1.7 is held at 1000.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    }
    m_step->setText(step);
}

void SplashWindow::m_centre()
{
    // Recalculates at once; otherwise the layout would wait for a posted event and the size below
    // could be the old one.
    layout()->activate();
    resize(width(), layout()->sizeHint().height());
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Leaves out taskbars and docks. Its origin need not be 0: on an area 1920 wide that starts at
    // x = 1920, a width of 420 gives 1920 + 750 = 2670.
    const QRect visible = screen->availableGeometry();
    move(visible.x() + (visible.width() - width()) / 2, visible.y() + (visible.height() - height()) / 2);
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(panel, kBackground);
}

}  // namespace Corvelane::Ui
