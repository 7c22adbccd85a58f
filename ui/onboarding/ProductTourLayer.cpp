// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/onboarding/ProductTourLayer.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/ViewWithBackground.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/main/MainWindowHost.h"
#include "ui/onboarding/OnboardingColours.h"
#include "ui/onboarding/PartPictures.h"
#include "ui/onboarding/TourPopoverView.h"
#include "ui/sidebar/SourceListOutline.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace Corvelane::Ui {

namespace {

constexpr int kPopoverWidth = 320;
constexpr int kPopoverHeight = 190;
constexpr int kMenuWidth = 210;
constexpr int kMenuHeight = 200;
// The popover's texts kept drawn: a chapter's worth of steps.
constexpr int kTextsKept = 8;

QString tourText(const std::string& key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

QRect tourRect(const Controller::TourRect& r)
{
    return QRectF(r.x, r.y, r.width, r.height).toAlignedRect();
}

// A title that turns the alternate colour while held down.
InlineButton* tourButton(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new InlineButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Tab reaches it; a click leaves the keyboard where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// `below` and `top` stacked over their siblings in that order, raised only when they are not.
void raiseOnce(QWidget* below, QWidget* top)
{
    QWidget* parts[2] = {nullptr, nullptr};
    const auto& children = top->parentWidget()->children();
    int found = 0;
    for (auto child = children.rbegin(); child != children.rend() && found < 2; ++child)
        if (auto* widget = qobject_cast<QWidget*>(*child); widget && !widget->isWindow()) parts[found++] = widget;
    if (parts[0] == top && parts[1] == below) return;
    below->raise();
    top->raise();
}

QColor dimming()
{
    return onboardingColour(Theme::Colour::mainViewBackground, 0.8);
}

// Draws into `target` what the window shows under `skip` in `region` (target coordinates):
// `widget` itself, then those of its children stacked below the branch that holds `skip`,
// going down that branch. `origin` is where `widget` lies in the target.
void drawUnder(QImage& target, QWidget* widget, const QWidget* skip, QPoint origin, const QRegion& region, bool root)
{
    const auto drawPart = [&target](QWidget* part, QPoint at, const QRegion& inTarget, QWidget::RenderFlags flags) {
        const QRegion source = inTarget.translated(-at) & part->rect();
        // An empty region would draw the whole widget.
        if (!source.isEmpty()) part->render(&target, at + source.boundingRect().topLeft(), source, flags);
    };
    drawPart(widget, origin, region, root ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    for (QObject* child : widget->children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (!part || part->isWindow() || part->isHidden()) continue;
        if (part == skip) return;
        const QPoint at = origin + part->pos();
        const QRegion inside = region & QRect(at, part->size());
        if (part->isAncestorOf(skip)) {
            drawUnder(target, part, skip, at, inside, false);
            return;
        }
        drawPart(part, at, inside, QWidget::DrawChildren);
    }
}

}  // namespace

struct ProductTourLayer::Parts {
    QLabel* title = nullptr;
    QLabel* text = nullptr;
    InlineButton* previous = nullptr;
    InlineButton* next = nullptr;
    InlineButton* close = nullptr;
    TourMenuView* menu = nullptr;
    QLabel* menuTitle = nullptr;
    TourMenuBullet* bullets[Controller::kTourChapters] = {};
    InlineButton* entries[Controller::kTourChapters] = {};
    ViewWithBackground* lines[Controller::kTourChapters] = {};
    PartPictures* pictures = nullptr;
};

ProductTourLayer::ProductTourLayer(Links links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("productTour"));
    auto& p = *m_parts;
    m_popover = new TourPopoverView(this);
    m_popover->setObjectName(QStringLiteral("tourPopover"));
    m_popover->resize(kPopoverWidth, kPopoverHeight);
    // A reader hears the callout as a dialog of the step's title, its text the description.
    exposeAccessibleDialog(*m_popover);
    p.title = new QLabel(m_popover);
    p.title->setObjectName(QStringLiteral("tourPopoverTitle"));
    p.text = new QLabel(m_popover);
    p.text->setObjectName(QStringLiteral("tourPopoverText"));
    p.text->setWordWrap(true);
    p.text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    p.previous = tourButton(tourText("OnboardingButtonPrevious"), "tourPreviousButton", m_popover);
    p.next = tourButton(tourText("OnboardingButtonNext"), "tourNextButton", m_popover);
    p.close = tourButton(QStringLiteral("\u00d7"), "tourCloseButton", m_popover);
    // The cross says nothing to a screen reader.
    p.close->setAccessibleName(QStringLiteral("Close the Tour"));
    connect(p.previous, &QAbstractButton::clicked, this, [this] { previous(); });
    connect(p.next, &QAbstractButton::clicked, this, [this] { next(); });
    connect(p.close, &QAbstractButton::clicked, this, [this] { close(); });

    p.menu = new TourMenuView(this);
    p.menu->setObjectName(QStringLiteral("tourMenu"));
    p.menu->resize(kMenuWidth, kMenuHeight);
    p.menuTitle = new QLabel(tourText("OnboardingProductTourMenuTitle"), p.menu);
    p.menuTitle->setGeometry(16, 8, kMenuWidth - 32, 28);
    for (int i = 0; i < Controller::kTourChapters; ++i) {
        const int y = 56 + i * 36;
        if (i > 0) {
            p.lines[i] = new ViewWithBackground(p.menu);
            p.lines[i]->setBackgroundColor(onboardingColour(Theme::Colour::highlightedText));
            // Drawn over the menu's panel: not opaque, so that the layer under it sees every
            // change of the window there and need not draw what lies under it at each step.
            p.lines[i]->setTransparent(true);
            p.lines[i]->setGeometry(21, y - 30, 2, 30);
        }
        p.bullets[i] = new TourMenuBullet(p.menu);
        p.bullets[i]->setGeometry(16, y, 12, 12);
        p.entries[i] = tourButton(tourText(Controller::tourChapterKey(i)), "tourChapterButton", p.menu);
        p.entries[i]->setObjectName(QStringLiteral("tourChapterButton") + QString::number(i));
        p.entries[i]->setGeometry(36, y - 6, kMenuWidth - 48, 24);
        connect(p.entries[i], &QAbstractButton::clicked, this, [this, i] { goToChapter(i); });
    }

    const bool large = Theme::largeFontEnabled();
    const QFont popoverFont = faceFont("Rubik-Regular", large ? 17.5 : 13);
    const QFont buttonFont = faceFont("Rubik-Regular", large ? 15 : 11);
    const QFont menuFont = faceFont("Rubik-Regular", large ? 16 : 12);
    p.title->setFont(popoverFont);
    p.text->setFont(popoverFont);
    for (auto* b : {p.previous, p.next, p.close}) b->setFont(buttonFont);
    p.menuTitle->setFont(menuFont);
    for (auto* e : p.entries) e->setFont(menuFont);
    QPalette palette = p.title->palette();
    palette.setColor(QPalette::WindowText, onboardingColour(Theme::Colour::highlightedText));
    p.title->setPalette(palette);
    palette.setColor(QPalette::WindowText, onboardingColour(Theme::Colour::text));
    p.text->setPalette(palette);
    p.menuTitle->setPalette(palette);
    m_layOutPopover();

    // A step mostly moves the popover and the menu: their parts are copied from pictures.
    p.pictures = new PartPictures(this);
    p.pictures->add(m_popover, [this] {
        return QString::number(m_popover->arrowEdge()) + u' ' + QString::number(m_popover->arrowOffset());
    });
    // Going back and forth through a chapter shows its texts again.
    p.pictures->add(p.title, {}, kTextsKept);
    p.pictures->add(p.text, {}, kTextsKept);
    // A button's picture holds its focus ring or its want of one.
    const auto focused = [](QWidget* button) -> PartPictures::Key {
        return [button] { return QString::number(button->hasFocus()); };
    };
    p.pictures->add(p.previous, focused(p.previous));
    p.pictures->add(p.next, focused(p.next));
    p.pictures->add(p.close, focused(p.close));
    p.pictures->add(p.menu);
    p.pictures->add(p.menuTitle);
    for (int i = 0; i < Controller::kTourChapters; ++i) {
        TourMenuBullet* bullet = p.bullets[i];
        p.pictures->add(bullet, [bullet] { return QString::number(bullet->highlighted()); });
        p.pictures->add(p.entries[i], focused(p.entries[i]));
    }
    hide();
}

ProductTourLayer::~ProductTourLayer() = default;

QAbstractButton* ProductTourLayer::defaultButton() const
{
    return m_parts->next->isVisibleTo(this) ? static_cast<QAbstractButton*>(m_parts->next) : m_parts->close;
}

QString ProductTourLayer::popoverTitle() const
{
    return m_parts->title->text();
}

QString ProductTourLayer::popoverText() const
{
    return m_parts->text->text();
}

const PartPictures& ProductTourLayer::partPictures() const
{
    return *m_parts->pictures;
}

void ProductTourLayer::start(bool reset)
{
    if (reset) {
        m_chapter = 0;
        m_prev = -1;
        m_next = -1;
    }
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    if (m_chapter == 3 && m_links.host && m_links.host->currentViewType() != kSettingsPage) {
        m_restoringSettings = true;
        m_openSettings();
        return;
    }
    showStep(m_chapter, m_prev + 1);
}

void ProductTourLayer::showStep(int chapter, int minor)
{
    auto* host = m_links.host;
    if (!host) return;
    const auto sidebar = host->sourceListPresenter();
    if (sidebar && sidebar->showsSearchSources()) {
        sidebar->setShowsSearchSources(false);
        sidebar->reloadTopLevelItems();
    }
    const auto step = Controller::tourStep(chapter, minor, m_links.streamingSignedIn());
    m_chapter = step.chapter;
    m_minor = step.minor;
    m_prev = step.previous;
    m_next = step.next;
    // The new texts are drawn with the placement, in the same repaint.
    m_popover->setUpdatesEnabled(false);
    m_parts->title->setText(tourText(step.title));
    m_parts->text->setText(tourText(step.text));
    setAccessibleText(*m_popover, m_parts->title->text());
    m_popover->setAccessibleDescription(m_parts->text->text());
    // The keyboard stays on Next from step to step: a reader is told each new step.
    if (QWidget* top = m_links.window ? m_links.window : window())
        announceToReader(*top, m_parts->title->text() + QLatin1Char('\n') + m_parts->text->text());
    std::optional<QRect> target;
    switch (step.action) {
    case Controller::TourStepAction::sidebarSection: {
        // Without such a section only the text changes; the box stays where it was.
        target = m_sectionRect(step.section);
        break;
    }
    case Controller::TourStepAction::showSearchSources:
        if (sidebar) sidebar->showSearchSources({});
        target = m_targetRect(step.targets);
        break;
    case Controller::TourStepAction::selectFirstTab:
        m_selectSettingsTab(0);
        target = m_targetRect(step.targets);
        break;
    case Controller::TourStepAction::selectAppearanceTab:
        m_selectSettingsTab(3);
        target = m_targetRect(step.targets);
        break;
    default: target = m_targetRect(step.targets); break;
    }
    if (step.action != Controller::TourStepAction::sidebarSection && !target) {
        logMessage("Tour step " + std::to_string(m_chapter) + "." + std::to_string(step.minor) +
                       ": nothing to frame",
                   Util::LogDebug);
        m_place(std::nullopt, step.arrow, false);
        return;
    }
    m_parts->previous->setVisible(!(m_chapter == 0 && m_prev < 0));
    m_parts->next->setVisible(true);
    m_clear = step.clearFill;
    m_place(target, step.arrow, true);
}

void ProductTourLayer::pageInstalled(int viewType)
{
    if (isHidden()) return;
    if (viewType == kSettingsPage) {
        m_chapter = 3;
        const int minor = m_restoringSettings ? m_prev + 1 : 0;
        m_restoringSettings = false;
        showStep(3, minor);
        return;
    }
    if (!m_pendingStepBack) return;
    m_pendingStepBack = false;
    m_chapter = m_pendingStep;
    showStep(m_chapter, m_pendingToStepEnd ? Controller::kTourLastStep : 0);
}

void ProductTourLayer::next()
{
    if (m_next >= 0) {
        showStep(m_chapter, m_next);
    } else if (m_chapter == 3) {
        m_leaveSettings();
        m_end(false);
    } else if (m_chapter == 2) {
        m_openSettings();
    } else {
        showStep(m_chapter + 1, 0);
    }
}

void ProductTourLayer::previous()
{
    if (m_prev >= 0) {
        showStep(m_chapter, m_prev);
    } else if (m_chapter == 0) {
        return;
    } else if (m_chapter == 3) {
        // The last player step follows the page change.
        m_pendingStepBack = true;
        m_pendingStep = 2;
        m_pendingToStepEnd = true;
        m_leaveSettings();
    } else {
        showStep(m_chapter - 1, Controller::kTourLastStep);
    }
}

void ProductTourLayer::close()
{
    if (m_chapter == 3) m_leaveSettings();
    m_end(true);
}

void ProductTourLayer::goToChapter(int chapter)
{
    if (chapter == 3) {
        if (m_chapter == 3)
            showStep(3, 0);
        else
            m_openSettings();
        return;
    }
    if (m_chapter == 3) {
        m_pendingStepBack = true;
        m_pendingStep = chapter;
        m_pendingToStepEnd = false;
        m_leaveSettings();
        return;
    }
    showStep(chapter, 0);
}

void ProductTourLayer::m_openSettings()
{
    // The settings chapter starts once the page is in place.
    if (m_links.host) m_links.host->openPage(kSettingsPage);
}

void ProductTourLayer::m_leaveSettings()
{
    if (m_links.host) m_links.host->navigateBack();
}

void ProductTourLayer::m_end(bool closed)
{
    hide();
    m_links.ended(!closed);
}

std::optional<QRect> ProductTourLayer::m_targetRect(const std::vector<std::string>& names) const
{
    QWidget* top = m_links.window;
    if (!top || !parentWidget()) return std::nullopt;
    QRect united;
    for (const auto& name : names) {
        const auto found = top->findChildren<QWidget*>(QString::fromStdString(name));
        for (QWidget* widget : found) {
            if (!widget->isVisibleTo(top)) continue;
            const QRect frame(widget->mapTo(top, QPoint(0, 0)), widget->size());
            united = united.united(QRect(mapFrom(top, frame.topLeft()), frame.size()));
            break;
        }
    }
    if (united.isEmpty()) return std::nullopt;
    return united;
}

std::optional<QRect> ProductTourLayer::m_sectionRect(const std::string& section)
{
    QWidget* top = m_links.window;
    auto* outline = top ? top->findChild<SourceListOutline*>(QStringLiteral("sourceList")) : nullptr;
    if (!outline) return std::nullopt;
    const auto kind = Data::sourceListKindFromName(section);
    if (!kind) return std::nullopt;
    for (const auto& row : outline->rows().items) {
        if (!row.topLevel || row.type != *kind) continue;
        QRect rows = outline->rowRect(row.ref());
        if (!row.children.empty()) {
            const QRect last = outline->rowRect(row.children.back().ref());
            if (!last.isEmpty()) rows = rows.united(last);
        }
        if (rows.isEmpty()) return std::nullopt;
        const QPoint origin = mapFrom(top, outline->viewport()->mapTo(top, rows.topLeft()));
        const auto cut = Controller::sidebarSectionRect(
            {double(origin.x()), double(origin.y()), double(rows.width()), double(rows.height())},
            Theme::largeFontEnabled());
        return tourRect(cut);
    }
    return std::nullopt;
}

void ProductTourLayer::m_selectSettingsTab(int index)
{
    auto* tabs = m_links.window ? m_links.window->findChild<SegmentedControl*>(QStringLiteral("settingsTabBar")) : nullptr;
    // As the user's choice: the page under the tab row follows.
    if (tabs && index < tabs->segmentCount()) tabs->selectSegment(index);
}

void ProductTourLayer::m_place(std::optional<QRect> target, int arrow, bool shown)
{
    // Deferred one turn, so that the step's own changes (a tab selected, rows reloaded) are
    // laid out first. Without a target the box stays where it was; a step not `shown` (it has
    // nothing to frame) changes the texts only.
    const std::uint64_t ticket = ++m_placing;
    QTimer::singleShot(0, this, [this, ticket, target, arrow, shown] {
        if (ticket != m_placing) return;
        m_repaintOwnChanges([&] {
            m_popover->setUpdatesEnabled(true);
            if (!shown) return;
            const QRect before = tourRect(m_placement.box);
            if (target) {
                m_placement = Controller::placeTour({double(target->x()), double(target->y()),
                                                     double(target->width()), double(target->height())},
                                                    arrow, width(), height(), kPopoverWidth, kPopoverHeight,
                                                    m_placement);
                m_popover->setArrowEdge(m_placement.arrowEdge);
                m_popover->setArrowOffset(m_placement.arrowOffset);
                m_popover->move(int(m_placement.popoverX), int(m_placement.popoverY));
                m_layOutPopover();
                // The menu keeps to the half of the window the box leaves free, and never lies
                // under the popover that explains it.
                const QRect pop = m_popover->geometry();
                const auto menu = Controller::placeTourMenu(
                    m_placement.box, {double(pop.x()), double(pop.y()), double(pop.width()), double(pop.height())},
                    width(), height(), kMenuWidth, kMenuHeight);
                m_parts->menu->move(int(menu.x), int(menu.y));
                // Raised once: raising repaints the whole of what is raised.
                raiseOnce(m_parts->menu, m_popover);
            }
            m_setMenuButtons();
            // Only where the box was and is now does the dimming change.
            update(QRegion(before.adjusted(-1, -1, 1, 1)) + tourRect(m_placement.box).adjusted(-1, -1, 1, 1));
        });
        m_logPlaces();
        if (target) onPlaced();
    });
}

void ProductTourLayer::m_repaintOwnChanges(const std::function<void()>& change)
{
    QWidget* top = window();
    // What else waits to be drawn is drawn first, over the window as it is: there the window
    // under the layer changed, and the pictures are drawn again from it.
    QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
    if (top == this || !isVisible() || !m_refreshPictures()) {
        change();
        return;
    }
    // Opaque, the layer hides the window under it from the repaint, which then costs the
    // layer's own parts only. It is drawn at once, so no change of the window below can come
    // in meanwhile and be hidden.
    // The widgets the layer covers whole are opaque meanwhile too: a child of the layer that
    // changes (the popover, the menu) is then drawn over the layer alone, not over the window.
    std::vector<std::pair<QWidget*, bool>> covering;
    for (QWidget* widget = this; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget != this && !QRect(mapTo(widget, QPoint()), size()).contains(widget->rect())) break;
        covering.emplace_back(widget, widget->testAttribute(Qt::WA_OpaquePaintEvent));
        widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    m_fromPictures = true;
    change();
    m_parts->pictures->prepare();
    m_parts->pictures->setCopying(true);
    QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
    m_parts->pictures->setCopying(false);
    for (const auto& [widget, opaque] : covering) widget->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    m_fromPictures = false;
}

bool ProductTourLayer::m_refreshPictures()
{
    QWidget* top = window();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) return false;
    if (m_under.size() != pixels) {
        m_under = QImage(pixels, QImage::Format_RGB32);
        m_under.setDevicePixelRatio(ratio);
        m_dimmed = QImage(pixels, QImage::Format_RGB32);
        m_dimmed.setDevicePixelRatio(ratio);
        m_stale = rect();
    }
    // Changes of the window under an opaque part of the layer never reach the layer's paint,
    // so what lies under those parts is drawn again each time.
    for (QWidget* part : findChildren<QWidget*>())
        if (part->isVisible() && (part->testAttribute(Qt::WA_OpaquePaintEvent) || part->autoFillBackground()))
            m_stale += QRect(part->mapTo(this, QPoint()), part->size());
    const QRegion stale = m_stale & rect();
    m_stale = QRegion();
    if (stale.isEmpty()) return true;
    drawUnder(m_under, top, this, -mapTo(top, QPoint()), stale, true);
    QPainter painter(&m_dimmed);
    painter.setClipRegion(stale);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(), m_under);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect(), dimming());
    return true;
}

void ProductTourLayer::m_layOutPopover()
{
    auto& p = *m_parts;
    const auto shape = TourPopoverView::shape(kPopoverWidth, kPopoverHeight, m_popover->arrowEdge(),
                                              m_popover->arrowOffset());
    // The panel in the widget's y-down coordinates.
    const QRectF panel(shape.panel.x(), kPopoverHeight - shape.panel.y() - shape.panel.height(), shape.panel.width(),
                       shape.panel.height());
    const int left = int(panel.x()) + 14;
    const int right = int(panel.right()) - 14;
    const int top = int(panel.y());
    p.title->setGeometry(left, top + 6, right - left - 24, 26);
    p.close->setGeometry(right - 20, top + 6, 24, 24);
    p.text->setGeometry(left, top + 42, right - left, int(panel.height()) - 42 - 36);
    p.previous->setGeometry(left, int(panel.bottom()) - 32, 100, 26);
    p.next->setGeometry(right - 100, int(panel.bottom()) - 32, 100, 26);
}

void ProductTourLayer::m_setMenuButtons()
{
    auto& p = *m_parts;
    for (int i = 0; i < Controller::kTourChapters; ++i) {
        const QColor title = onboardingColour(m_chapter < i ? Theme::Colour::tertiaryText
                                                            : Theme::Colour::highlightedText);
        // Only a change of chapter restyles the entry.
        if (p.entries[i]->palette().color(QPalette::ButtonText) != title) {
            QPalette palette = p.entries[i]->palette();
            palette.setColor(QPalette::ButtonText, title);
            p.entries[i]->setPalette(palette);
        }
        if (p.bullets[i]->highlighted() != (m_chapter >= i)) p.bullets[i]->setHighlighted(m_chapter >= i);
        if (p.lines[i] && p.lines[i]->isHidden() == (m_chapter >= i)) {
            p.lines[i]->setVisible(m_chapter >= i);
            // A child shown asks for its paint only at the queue's next turn: this step draws it.
            QCoreApplication::sendPostedEvents(p.lines[i], QEvent::UpdateLater);
        }
    }
}

void ProductTourLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window changed size: the same step framed again.
    if (isVisible()) showStep(m_chapter, m_minor);
}

void ProductTourLayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_under = QImage();
    m_dimmed = QImage();
    m_stale = QRegion();
}

void ProductTourLayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect box = tourRect(m_placement.box);
    const QRect inside = box.intersected(rect());
    if (m_fromPictures) {
        // The window under the layer from its pictures: dimmed, and plain in the box.
        // One rectangle at a time: a copy clipped to a rectangle is a plain copy of memory.
        const auto copy = [&painter](const QRect& part, const QImage& picture) {
            const qreal ratio = picture.devicePixelRatio();
            painter.setClipRect(part);
            painter.drawImage(part, picture, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        };
        for (const QRect& part : event->region()) {
            copy(part, m_dimmed);
            if (const QRect plain = part.intersected(inside); !plain.isEmpty()) copy(plain, m_under);
        }
        painter.setClipping(false);
    } else {
        // Drawn over the live window, which changed here since the pictures were taken.
        if (!m_under.isNull()) m_stale += event->region();
        // Everything but the box dimmed: the bands above and below it, and beside it.
        const QColor dim = dimming();
        if (inside.isEmpty()) {
            painter.fillRect(rect(), dim);
        } else {
            painter.fillRect(QRect(0, 0, width(), inside.top()), dim);
            painter.fillRect(QRect(0, inside.bottom() + 1, width(), height() - inside.bottom() - 1), dim);
            painter.fillRect(QRect(0, inside.top(), inside.left(), inside.height()), dim);
            painter.fillRect(QRect(inside.right() + 1, inside.top(), width() - inside.right() - 1, inside.height()),
                             dim);
        }
    }
    if (!m_clear) painter.fillRect(box, onboardingColour(Theme::Colour::mainViewBackground, 0.05));
    painter.setPen(QPen(onboardingColour(Theme::Colour::controlHighlighted), 1));
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

void ProductTourLayer::m_logPlaces()
{
    if (!placesLogged()) return;
    std::string line = "Tour step " + std::to_string(m_chapter) + "." + std::to_string(m_minor) + " places:";
    line += placeText("tourBox", tourRect(m_placement.box));
    const QWidget* top = m_links.window ? m_links.window : this;
    for (QWidget* w : {static_cast<QWidget*>(m_parts->previous), static_cast<QWidget*>(m_parts->next),
                       static_cast<QWidget*>(m_parts->close)})
        if (w->isVisible()) line += placeText(w->objectName().toStdString(), QRect(w->mapTo(top, QPoint()), w->size()));
    logMessage(line, Util::LogDebug);
}

}  // namespace Corvelane::Ui
