// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/StackItem.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

namespace {

QString hexOf(Theme::Colour colour)
{
    return qColor(colour).name(QColor::HexArgb);
}

// The empty view: a section whose list has no view of the window yet keeps its place.
QWidget* makeEmptyBody(double collapsedHeight, QWidget* parent)
{
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("sectionEmptyView"));
    body->setFixedHeight(int(std::max(0.0, std::ceil(collapsedHeight))));
    return body;
}

}  // namespace

StackItem::StackItem(const Options& options, QWidget* body, QWidget* parent)
    : QWidget(parent),
      m_geometry(Controller::makeStackItemGeometry(options.collapsedHeight, options.expanded, options.noHeader)),
      m_seeAllTag(options.seeAllTag)
{
    setObjectName(QStringLiteral("stackItem"));
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("stackItemHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 0, 20, 0);
    m_title = new QLabel(QString::fromStdString(options.title), m_header);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_seeAllButton = new QPushButton(m_header);
    m_seeAllButton->setObjectName(QStringLiteral("seeAllButton"));
    m_seeAllButton->setFlat(true);
    m_seeAllButton->setCursor(Qt::PointingHandCursor);
    m_seeAllButton->setFocusPolicy(Qt::NoFocus);
    m_seeAllButton->setVisible(options.seeAllTag.has_value());
    row->addWidget(m_title, 1);
    row->addWidget(m_seeAllButton);
    m_bottomLine = new QFrame(m_header);
    m_bottomLine->setObjectName(QStringLiteral("stackItemHeaderLine"));
    // The rule under the section's title: a reader goes from the title to the section's rows.
    exposeAccessibleLayout(*m_bottomLine);
    m_header->setVisible(!options.noHeader);
    QObject::connect(m_seeAllButton, &QPushButton::clicked, this, [this] {
        if (seeAll && m_seeAllTag) seeAll(*m_seeAllTag);
    });

    m_body = body ? body : makeEmptyBody(options.collapsedHeight, this);
    m_body->setParent(this);
    m_body->show();
    m_body->lower();
    reloadTheme();
    setIsExpanded(options.expanded);
}

StackItem::~StackItem()
{
    if (m_bodyEmbedded && m_body) m_body->setParent(nullptr);
}

void StackItem::embedBody(QWidget* body)
{
    if (!body || body == m_body) return;
    if (m_body && !m_bodyEmbedded) delete m_body.data();
    m_body = body;
    m_bodyEmbedded = true;
    m_body->setParent(this);
    m_body->show();
    m_body->lower();
    m_body->setProperty(kSectionCollapsedProperty, !isExpanded());
    m_relayout();
}

void StackItem::setIsExpanded(bool expanded)
{
    Controller::setStackItemExpanded(m_geometry, expanded);
    const bool open = isExpanded();
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(m_body.data())) {
        scroll->setVerticalScrollBarPolicy(open ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        const bool table = qobject_cast<QTableView*>(scroll) != nullptr;
        scroll->setHorizontalScrollBarPolicy(open && table ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    m_seeAllButton->setText(seeAllTitle());
    setProperty("expanded", open);
    m_body->setProperty(kSectionCollapsedProperty, !open);
    m_relayout();
}

QString StackItem::seeAllTitle() const
{
    return QString::fromStdString(Controller::stackItemSeeAllTitle(isExpanded()));
}

void StackItem::setHidden(bool hidden)
{
    m_listHidden = hidden;
    m_updateVisibility();
}

void StackItem::setHiddenByExpansion(bool hidden)
{
    m_hiddenByExpansion = hidden;
    m_updateVisibility();
}

void StackItem::m_updateVisibility()
{
    const bool shown = !m_listHidden && !m_hiddenByExpansion;
    setVisible(shown);
    // Shown again, the item lays out its subtree at once, before the next paint.
    if (shown) m_relayout();
}

void StackItem::reloadTheme()
{
    const bool large = Theme::largeFontEnabled();
    m_bottomLine->setStyleSheet(QStringLiteral("QFrame { border: none; background: %1; }")
                                    .arg(hexOf(Theme::Colour::separatorLine)));
    m_title->setFont(faceFont("Rubik-Regular", Controller::stackItemTitleFontSize(large)));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(hexOf(Theme::Colour::secondaryText)));
    m_seeAllButton->setFont(faceFont("Rubik-Regular", Controller::stackItemButtonFontSize(large)));
    m_seeAllButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                                                 "QPushButton:pressed { color: %2; }")
                                      .arg(hexOf(Theme::Colour::secondaryText), hexOf(Theme::Colour::text)));
    // The title follows the item's state: an expanded item still offers the way back.
    m_seeAllButton->setText(seeAllTitle());
    m_relayout();
}

void StackItem::setCollapsedHeight(double collapsedHeight)
{
    Controller::setStackItemCollapsedHeight(m_geometry, collapsedHeight);
    m_relayout();
}

double StackItem::m_bodyHeight() const
{
    if (!m_body) return 0;
    const QSize hint = m_body->sizeHint();
    return std::max({0, hint.height(), m_body->minimumHeight()});
}

Controller::StackItemFrames StackItem::m_frames() const
{
    // A body that needs more than the collapsed height to show what a collapsed section shows
    // of it says how much.
    auto geometry = m_geometry;
    const QVariant wanted = m_body ? m_body->property(kCollapsedContentHeightProperty) : QVariant();
    const double collapsed = geometry.collapsedConstant - Controller::kStackItemBodyGap;
    if (!isExpanded() && wanted.isValid() && wanted.toDouble() > collapsed)
        Controller::setStackItemCollapsedHeight(geometry, wanted.toDouble());
    return Controller::stackItemFrames(geometry, m_bodyHeight());
}

QSize StackItem::sizeHint() const
{
    const auto frames = m_frames();
    return {QWidget::sizeHint().width(), int(std::ceil(frames.itemHeight))};
}

// The item's height follows its body's, and the body's (a table's horizontal scroller) may
// follow the width the page gives the item, which follows the item's height (the page's
// scroller). A resize a pass makes can come back here before the pass ends: that call only
// asks for another pass, which runs on the next turn of the event loop, so a layout that
// swings between two heights costs a pass a turn and never the stack.
void StackItem::m_relayout()
{
    if (m_relayingOut) {
        m_relayoutAgain = true;
        return;
    }
    m_relayingOut = true;
    const auto frames = m_frames();
    setFixedHeight(int(std::ceil(frames.itemHeight)));
    // What the new height's resize asked for, the rest of this pass does.
    m_relayoutAgain = false;
    const int header = int(m_geometry.headerHeight);
    m_header->setGeometry(0, 0, width(), header);
    m_bottomLine->setGeometry(20, std::max(0, header - 1), std::max(0, width() - 40), 1);
    // The body keeps its own height; the item clips what lies below its collapsed height.
    if (m_body) m_body->setGeometry(0, int(frames.bodyTop), width(), int(std::ceil(m_bodyHeight())));
    updateGeometry();
    m_relayingOut = false;
    if (!m_relayoutAgain || m_relayoutQueued) return;
    m_relayoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_relayoutQueued = false;
            m_relayout();
        },
        Qt::QueuedConnection);
}

bool StackItem::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) m_relayout();
    return QWidget::event(event);
}

void StackItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_relayout();
    m_reportPlace();
}

void StackItem::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    m_reportPlace();
}

void StackItem::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_reportPlace();
}

void StackItem::m_reportPlace()
{
    if (!placed || !isVisible() || !m_seeAllButton->isVisible()) return;
    const QPoint topLeft = m_seeAllButton->mapTo(window(), QPoint(0, 0));
    placed(QRect(topLeft, m_seeAllButton->size()));
}

}  // namespace Corvelane::Ui
