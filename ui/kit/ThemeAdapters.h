// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The theme's tables (presenters/theme/Palette.h) in the toolkit's types: a QColor per colour of
// the current theme, a QFont per text style and font size (made once and kept), and a text
// measurer over QFontMetricsF for truncatedToWidth. Main thread.

#include "artwork/draw/Colour.h"
#include "foundation/strings/TextBridge.h"
#include "presenters/theme/Palette.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <string>

namespace Corvelane::Ui {

QColor qColor(Theme::Rgba rgba);
// In the current theme.
QColor qColor(Theme::Colour colour);
// An artwork colour (components 0 to 1).
QColor qColor(const Artwork::Colour& colour);

// The font of a text style (0 to 25) in the current font size: the design's face when the system
// has it, else the interface family in the face's weight and slant; the size through
// pointSizeFor. The same style and size answer the same cached object.
const QFont& themeFont(std::uint32_t style, bool italic = false);
// A face of the interface family by its PostScript name ("Rubik-Regular") at `points` design
// points, the interface family in the face's weight and slant when the system lacks it.
QFont faceFont(const std::string& face, double points);
// Whether the face of that PostScript name is installed: the font chain's lookup, the one to
// hand Theme::rubikFont.
bool interfaceFaceExists(const std::string& face);
// `text` cut to `width` with the ellipsis, by the font's own measure.
QString truncatedText(const QString& text, const QFont& font, double width);
// The size the text takes wrapped within an unbounded box; zero for no text.
QSizeF measuredText(const QFont& font, const QString& text);

// How many QFont objects themeFont has made so far (the benchmark checks none is made per repaint).
int themeFontsMade();

// The distance from the baseline down to the lowest point, negative as the drawings use it.
double descender(const QFont& font);

class FontMeasurer final : public Util::TextMeasurer {
public:
    explicit FontMeasurer(const QFont& font) : m_metrics(font) {}
    double width(std::u16string_view text) const override;

private:
    QFontMetricsF m_metrics;
};

}  // namespace Corvelane::Ui
