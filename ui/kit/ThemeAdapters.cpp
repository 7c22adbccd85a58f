// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/ThemeAdapters.h"

#include "artwork/draw/Text.h"
#include "ui/kit/Look.h"

#include <QString>

#include <map>
#include <string>
#include <tuple>

namespace Corvelane::Ui {

namespace {

// Turns the theme's colours, styles and face names into Qt objects, and measures text with them. A
// themeFont request that misses the cache goes through makeFont, which asks the theme for face and
// size, then through faceFont. The cache and this counter are statics shared by all callers.
int g_fontsMade = 0;

QFont makeFont(std::uint32_t style, bool italic, bool large)
{
    const Theme::FontChoice choice = Theme::rubikFontIn(style, italic, large);
    ++g_fontsMade;
    return faceFont(choice.face, choice.size);
}

}  // namespace

QColor qColor(const Artwork::Colour& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QFont faceFont(const std::string& face, double points)
{
    // The face where it is installed, else the interface's family at its weight and slant.
    const Artwork::Font chosen = Artwork::faceFont(face, points);
    QFont font(QString::fromStdString(chosen.family));
    font.setWeight(QFont::Weight(chosen.weight));
    font.setItalic(chosen.italic);
    font.setPointSizeF(pointSizeFor(points));
    return font;
}

bool interfaceFaceExists(const std::string& face)
{
    return Artwork::faceExists(face);
}

QString truncatedText(const QString& text, const QFont& font, double width)
{
    // Both string types hold UTF-16 code units, so the text is copied across by a cast, and back
    // again below, without conversion.
    const std::u16string utf16(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    const std::u16string cut = Util::truncatedToWidth(utf16, width, FontMeasurer(font));
    return QString(reinterpret_cast<const QChar*>(cut.data()), qsizetype(cut.size()));
}

QSizeF measuredText(const QFont& font, const QString& text)
{
    if (text.isEmpty()) return {0, 0};
    // The box is so wide that lines in practice break only at the text's own newlines: two lines
    // give the wider one's width and both heights.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextWordWrap, text).size();
}

QColor qColor(Theme::Rgba rgba)
{
    return QColor(rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

QColor qColor(Theme::Colour colour)
{
    return qColor(Theme::colour(colour));
}

const QFont& themeFont(std::uint32_t style, bool italic)
{
    // A std::map keeps its nodes in place, so a returned reference stays valid while other fonts
    // are added.
    static std::map<std::tuple<std::uint32_t, bool, bool>, QFont> cache;
    // Every style past the table is the same regular face.
    const std::uint32_t key = style < 26 ? style : 26;
    // The large-font switch is part of the id, so toggling it selects another entry; style 40
    // upright shares (26, false, large) with style 26.
    const auto id = std::make_tuple(key, italic, Theme::largeFontEnabled());
    auto found = cache.find(id);
    if (found == cache.end()) found = cache.emplace(id, makeFont(key, italic, Theme::largeFontEnabled())).first;
    return found->second;
}

int themeFontsMade()
{
    return g_fontsMade;
}

double descender(const QFont& font)
{
    // Qt counts the descent as positive below the baseline: 4.5 becomes -4.5 here.
    return -QFontMetricsF(font).descent();
}

double FontMeasurer::width(std::u16string_view text) const
{
    return m_metrics.horizontalAdvance(
        QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
}

}  // namespace Corvelane::Ui
