// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stacked section of a page: a header band with the section's title, its see-all button
// and a bottom line, over the section's own view (the empty view while the window has none
// for its list). Collapsed it is clipped to the section's collapsed height; expanded it takes
// the view's full height. It is the page's holder of the section, which its list hides while
// it has no rows. Main thread.

#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/pages/StackItemGeometry.h"
#include "ui/kit/View.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace Corvelane::Ui {

class StackItem final : public QWidget, public Controller::SectionWrapperPort, public ThemeFollower {
public:
    struct Options {
        std::string title;
        double collapsedHeight = 0;
        bool expanded = false;
        bool noHeader = false;
        // None hides the see-all button.
        std::optional<std::uint64_t> seeAllTag;
    };
    // `body` (may be null: the empty view) becomes the item's child.
    StackItem(const Options& options, QWidget* body, QWidget* parent = nullptr);
    // An embedded body leaves with its parent unset (hidden), not deleted.
    ~StackItem() override;

    // A view the section makes and keeps itself (the settings page) takes the body's place; it
    // outlives the item, and the section puts it into the item that replaces this one.
    void embedBody(QWidget* body);

    // The see-all button was clicked; its tag goes along.
    std::function<void(std::uint64_t tag)> seeAll;
    // The item moved, was resized or shown: where its see-all button is now, in the
    // coordinates of the window (scripts driving the window read it).
    std::function<void(const QRect& seeAll)> placed;

    void setIsExpanded(bool expanded);
    // One row of the section's resized tiles.
    void setCollapsedHeight(double collapsedHeight);
    bool isExpanded() const { return Controller::stackItemIsExpanded(m_geometry); }
    // The list's own hiding (no rows), apart from the page's while another item is expanded.
    void setHidden(bool hidden) override;
    bool listHidden() const { return m_listHidden; }
    void setHiddenByExpansion(bool hidden);
    void reloadTheme() override;

    QString seeAllTitle() const;
    const Controller::StackItemGeometry& geometry() const { return m_geometry; }
    QWidget* body() const { return m_body; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The body's height changed (its tiles came or went): the item follows.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double m_bodyHeight() const;
    Controller::StackItemFrames m_frames() const;
    void m_relayout();
    void m_updateVisibility();
    void m_reportPlace();

    Controller::StackItemGeometry m_geometry;
    std::optional<std::uint64_t> m_seeAllTag;
    QPointer<QWidget> m_body;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_seeAllButton = nullptr;
    QFrame* m_bottomLine = nullptr;
    bool m_listHidden = false;
    bool m_bodyEmbedded = false;
    bool m_hiddenByExpansion = false;
    // A pass under way, and whether what it did asked for another (see m_relayout).
    bool m_relayingOut = false;
    bool m_relayoutAgain = false;
    bool m_relayoutQueued = false;
};

}  // namespace Corvelane::Ui
