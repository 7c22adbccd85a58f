// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ClickableLabel.h"

#include "foundation/system/SystemInfo.h"
#include "ui/kit/ThemeAdapters.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace Corvelane::Ui {

namespace {

// Lays out a text by hand with QTextLayout, paints it and turns clicks on its link ranges into
// calls of hyperLinkClicked. setLinkedHtml reduces rich text to plain words and ranges and passes
// them to setLinkedText, which stores them and has relayout build the layout. Painting, sizeHint
// and linkAt read that one stored layout, so a new text, font or width must go through relayout
// before they answer rightly. A press remembers the link under the pointer, and the release fires
// only if it finds the same one.
constexpr double kPadding = 2;

bool validAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // "example.com/a" alone parses as a valid relative address, so the scheme has to be tested as
    // well.
    return url.isValid() && !url.scheme().isEmpty();
}

}  // namespace

void openLabelLink(const QString& address, const std::function<void(const QString&)>& navigate)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.scheme() == QLatin1String("corvelane")) {
        if (navigate) navigate(address);
        // Returns even without a `navigate`: an address of our own scheme is then dropped and
        // never reaches the browser.
        return;
    }
    // Only what the browser helper itself accepts; it refuses every other scheme again.
    if (Util::isBrowserUrl(address.toStdString())) Util::openUrlInBrowser(address.toStdString());
}

ClickableLabel::ClickableLabel(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the hand would not appear on
    // hovering.
    setMouseTracking(true);
    hyperLinkClicked = [](const QString& address) { openLabelLink(address, {}); };
}

// Defined here, where QTextLayout is a complete type; the header only declares it, and the
// unique_ptr needs the whole type to delete it.
ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::setLinkedText(const QString& text, std::vector<LabelLink> links)
{
    m_text = text;
    m_links = std::move(links);
    // Drawn by hand: a reader hears the words.
    setAccessibleName(text);
    // A press begun on the old text must not match a link of the new one that happens to start at
    // the same index.
    m_pressed.reset();
    relayout();
    updateGeometry();
    update();
}

void ClickableLabel::setLinkedHtml(const QString& html)
{
    if (!Qt::mightBeRichText(html)) return setLinkedText(html, {});
    QTextDocument document;
    document.setHtml(html);
    QString text;
    std::vector<LabelLink> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QString href = part.charFormat().anchorHref();
            // The start is taken before the words are appended, and the line feeds between blocks
            // count too: "Hi" followed by a second paragraph with the anchor "go" gives "Hi\ngo"
            // and the link {3, 2}. An anchor of mixed formatting comes as several fragments and
            // gives a link for each.
            if (!href.isEmpty()) links.push_back({int(text.size()), int(part.text().size()), href});
            text += part.text();
        }
    }
    setLinkedText(text, std::move(links));
}

int ClickableLabel::heightForWidth(int width) const
{
    // A layout of its own, because the width asked about need not be the label's present one; the
    // stored layout stays as painted.
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width - 2 * kPadding));
        y += line.height();
    }
    layout.endLayout();
    return int(std::ceil(y));
}

void ClickableLabel::relayout()
{
    m_layout = std::make_unique<QTextLayout>(m_text, font());
    QList<QTextLayout::FormatRange> formats;
    for (const LabelLink& link : m_links) {
        QTextLayout::FormatRange range;
        range.start = link.start;
        range.length = link.length;
        range.format.setForeground(qColor(Theme::Colour::text));
        range.format.setFontUnderline(true);
        formats.push_back(range);
    }
    m_layout->setFormats(formats);
    m_layout->beginLayout();
    double y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(std::max(1, width()) - 2 * kPadding);
        line.setPosition(QPointF(kPadding, y));
        y += line.height();
    }
    m_layout->endLayout();
}

QSize ClickableLabel::sizeHint() const
{
    // There is no layout until the first text, font change or resize.
    if (!m_layout) return {0, 0};
    const QRectF r = m_layout->boundingRect();
    return QSize(int(std::ceil(r.width() + 2 * kPadding)), int(std::ceil(r.height())));
}

std::optional<LabelLink> ClickableLabel::linkAt(QPointF point) const
{
    if (!m_layout || m_text.isEmpty()) return std::nullopt;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // Half-open, so a point on the border of two lines belongs to the lower one.
        if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
        // The empty space right of a short line is no link, even when the link runs on into the
        // next line.
        if (point.x() < line.x() || point.x() >= line.x() + line.naturalTextWidth()) return std::nullopt;
        // Asks for the character under the point; the nearest gap between characters would put the
        // right half of a link's last letter outside the link.
        const int index = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        if (index >= int(m_text.size())) return std::nullopt;
        for (const LabelLink& link : m_links)
            if (index >= link.start && index < link.start + link.length && validAddress(link.address)) return link;
        return std::nullopt;
    }
    return std::nullopt;
}

void ClickableLabel::paintEvent(QPaintEvent*)
{
    if (!m_layout) return;
    // Must stay the same expression as in relayout, or each paint would lay the text out again.
    if (m_layout->lineCount() > 0 && m_layout->lineAt(0).width() != std::max(1, width()) - 2 * kPadding) relayout();
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    m_layout->draw(&p, QPointF(0, 0));
}

void ClickableLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    relayout();
    updateGeometry();
}

// The lines wrap at the new width before a pointer asks what lies under it.
void ClickableLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ClickableLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (linkAt(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = linkAt(event->position());
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken out before the callback runs: a target that sets a new text resets m_pressed, while
    // this copy keeps the address alive.
    const auto pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed) return;
    const auto released = linkAt(event->position());
    // linkAt returns copies, so the start index is what identifies a link.
    if (released && released->start == pressed->start && hyperLinkClicked) hyperLinkClicked(pressed->address);
}

}  // namespace Corvelane::Ui
