// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawing base of the interface's own views. A View paints in y-up points, its origin at the
// bottom left (unless isFlipped()), so that a layout written for that space is transcribed one to
// one; text is turned upright again where it is drawn. Every View and Button follows a theme
// reload (Look.h's reloadTheme) by repainting, or by whatever its reloadTheme adds.

#include <QWidget>

class QPainter;
class QString;
class QFont;

namespace Corvelane::Ui {

// What a page's section and the view in it tell each other, as properties of the view: the
// section sets the first (true while it is collapsed); a view that needs more room collapsed
// than the section's one row (a grid's group headings) sets the second to that height.
inline constexpr char kSectionCollapsedProperty[] = "sectionCollapsed";
inline constexpr char kCollapsedContentHeightProperty[] = "collapsedContentHeight";

class ThemeFollower {
public:
    virtual ~ThemeFollower() = default;
    // The theme switches changed: colours and fonts are read again. Main thread.
    virtual void reloadTheme() = 0;
};

// Sets the painter of a widget of `height` points y-up (nothing when flipped).
void beginUpSpace(QPainter& painter, double height, bool flipped);
// Draws `text` upright with its baseline's left end at (x, baselineY) of the y-up space.
void drawTextUp(QPainter& painter, const QFont& font, const QString& text, double x, double baselineY);

class View : public QWidget, public ThemeFollower {
public:
    explicit View(QWidget* parent = nullptr);

    // False: y grows upwards from the bottom edge. A flipped view keeps the toolkit's y-down.
    virtual bool isFlipped() const { return false; }
    void reloadTheme() override { update(); }

protected:
    // Paints in the view's own space (y-up unless flipped), the painter already set up.
    virtual void drawView(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvelane::Ui
