// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label whose link ranges are clickable, with the pointing hand over them: a press on a link
// and the release on the same link hand its address to the target. The target given by
// default opens web addresses (http and https only) in the user's browser and hands our own
// addresses to the navigation; any other address is dropped. Main thread.

#include <QLabel>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTextLayout;

namespace Corvelane::Ui {

// One link of the label's text: a range of UTF-16 units and the address it carries, which
// counts only when it parses as an address with a scheme.
struct LabelLink {
    int start = 0;
    int length = 0;
    QString address;
};

// The default target: our own scheme goes to `navigate`, web addresses to the browser.
void openLabelLink(const QString& address, const std::function<void(const QString&)>& navigate);

class ClickableLabel final : public QWidget {
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    ~ClickableLabel() override;

    void setLinkedText(const QString& text, std::vector<LabelLink> links);
    // A text that may be rich (as a label takes it): its plain words, its anchors the links.
    void setLinkedHtml(const QString& html);
    const QString& text() const { return m_text; }
    // Receives the address of a clicked link.
    std::function<void(const QString&)> hyperLinkClicked;
    // The link at a point of the label, if any.
    std::optional<LabelLink> linkAt(QPointF point) const;
    QSize sizeHint() const override;
    // The text wraps: as high as its lines at that width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();

    QString m_text;
    std::vector<LabelLink> m_links;
    std::unique_ptr<QTextLayout> m_layout;
    std::optional<LabelLink> m_pressed;
};

}  // namespace Corvelane::Ui
