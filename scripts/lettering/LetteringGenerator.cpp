// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the lettered marks' outline tables (artwork/stylekit/LetteringTables.cpp) from the
// static Inter faces of the fonts-inter package: each glyph's outline is read from the font file
// itself (QRawFont, so no font substitution can creep in), laid out in a row or fitted to a box of
// its own, turned the way the mark asks (outlines one way, counters the other) and written as
// fractions of the mark's frame, with a probe point inside every counter for the tests.
// Run by hand through scripts/generate-lettering.sh; the output is committed.
// Usage: cvl_lettering_generator FONT_FOLDER > LetteringTables.cpp

#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum class Turn { clockwise, counterClockwise };

// One closed contour of a glyph, in font units with y up.
struct Contour {
    QPainterPath path;
    QPolygonF polygon;
    int depth = 0;  // how many other contours of the glyph hold it: odd for a counter
    bool mark = false;  // a separate outer contour beside the glyph's main one (the dot of an i)
};

struct Glyph {
    std::vector<Contour> contours;
    QRectF ink;  // y up
};

struct Box {
    double x0, x1, y0, y1;
};

// How a mark is laid out: every glyph fitted to its own box, or the row spread over [x0, x1]
// with its baseline and cap height at the given heights.
struct MarkLayout {
    const char* symbol;
    const char* name;
    const char* fontFile;
    QString text;
    std::vector<Box> boxes{};  // one per glyph that is not a space, or empty for a row
    // With boxes: only their x ranges are kept, the heights come from the baseline and the
    // reference glyph's height as for a row.
    bool boxesAcrossOnly = false;
    // The glyph whose ink height is the reference height (`capHeight` above the baseline).
    QString heightGlyph = QStringLiteral("H");
    double x0 = 0, x1 = 1, baseline = 0, capHeight = 1;
    double aspect = 1;  // frame width over height, for the row's spacing
    double glyphGap = 0, wordGap = 0;  // fractions of the width; 0 glyph gap spreads the row
    // A spread row's glyph (counted from 0) whose middle is put at `pinnedX`: the gaps before it
    // and after it are each even.
    int pinnedGlyph = -1;
    double pinnedX = 0;
    Turn outlines = Turn::clockwise;
    enum class Order { perGlyph, outlinesCountersMarks, mqa } order = Order::perGlyph;
};

double signedArea(const QPolygonF& poly)
{
    double a = 0;
    for (int i = 0; i < poly.size(); ++i) {
        const QPointF p = poly[i], q = poly[(i + 1) % poly.size()];
        a += p.x() * q.y() - q.x() * p.y();
    }
    return a / 2;
}

Glyph readGlyph(const QRawFont& font, quint32 index)
{
    // Font paths come y down from the baseline; turn them y up.
    QPainterPath raw = font.pathForGlyph(index);
    QTransform flip;
    flip.scale(1, -1);
    raw = flip.map(raw);
    Glyph g;
    QPainterPath current;
    const auto finish = [&] {
        if (current.elementCount() < 2) return;
        current.closeSubpath();
        Contour c;
        c.path = current;
        c.polygon = current.toFillPolygon();
        g.contours.push_back(c);
        current = QPainterPath();
    };
    for (int i = 0; i < raw.elementCount(); ++i) {
        const auto e = raw.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            finish();
            current.moveTo(e.x, e.y);
        } else if (e.type == QPainterPath::LineToElement) {
            current.lineTo(e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement) {
            const auto c2 = raw.elementAt(i + 1), end = raw.elementAt(i + 2);
            current.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            i += 2;
        }
    }
    finish();
    for (auto& c : g.contours) {
        const QPointF probe = c.polygon.isEmpty() ? QPointF() : c.polygon.first();
        for (const auto& other : g.contours)
            if (&other != &c && other.polygon.containsPoint(probe, Qt::OddEvenFill)) ++c.depth;
    }
    // Outer contours beside the largest one are separate marks.
    double largest = 0;
    for (const auto& c : g.contours)
        if (c.depth % 2 == 0) largest = std::max(largest, std::abs(signedArea(c.polygon)));
    for (auto& c : g.contours)
        c.mark = c.depth % 2 == 0 && std::abs(signedArea(c.polygon)) < largest;
    for (const auto& c : g.contours) g.ink = g.ink.isNull() ? c.path.boundingRect() : g.ink.united(c.path.boundingRect());
    return g;
}

// The contour as steps in the mark's fractions, run the way asked.
struct Emitted {
    std::string steps;
    int stepCount = 0;
};

void emitContour(Emitted& out, const Contour& c, const QTransform& toMark, Turn turn)
{
    QPainterPath p = toMark.map(c.path);
    const bool isClockwise = signedArea(toMark.map(c.polygon)) < 0;
    if (isClockwise != (turn == Turn::clockwise)) p = p.toReversed();
    char line[96];
    const auto put = [&](char op, double x, double y) {
        std::snprintf(line, sizeof line, "    {'%c', %.6f, %.6f},\n", op, x, y);
        out.steps += line;
        ++out.stepCount;
    };
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            put('m', e.x, e.y);
        } else if (e.type == QPainterPath::LineToElement) {
            put('l', e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement) {
            put('c', e.x, e.y);
            put('c', p.elementAt(i + 1).x, p.elementAt(i + 1).y);
            put('c', p.elementAt(i + 2).x, p.elementAt(i + 2).y);
            i += 2;
        }
    }
    out.steps += "    {'z', 0, 0},\n";
    ++out.stepCount;
}

// A point well inside the counter: of a grid over its bounds, the inside point farthest from
// its edge.
QPointF counterProbe(const QPolygonF& poly)
{
    const QRectF b = poly.boundingRect();
    QPointF best = b.center();
    double bestDistance = -1;
    for (int i = 1; i < 40; ++i)
        for (int j = 1; j < 40; ++j) {
            const QPointF q(b.left() + b.width() * i / 40, b.top() + b.height() * j / 40);
            if (!poly.containsPoint(q, Qt::OddEvenFill)) continue;
            double d = 1e9;
            for (int k = 0; k < poly.size(); ++k) {
                const QPointF a = poly[k], c = poly[(k + 1) % poly.size()];
                const QPointF ac = c - a;
                const double len2 = QPointF::dotProduct(ac, ac);
                const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(q - a, ac) / len2, 0.0, 1.0) : 0;
                const QPointF near = a + ac * t;
                d = std::min(d, std::hypot(q.x() - near.x(), q.y() - near.y()));
            }
            if (d > bestDistance) {
                bestDistance = d;
                best = q;
            }
        }
    return best;
}

bool writeMark(const MarkLayout& layout, const QString& fontFolder)
{
    const QString file = fontFolder + QLatin1Char('/') + QString::fromLatin1(layout.fontFile);
    QRawFont font(file, 1000, QFont::PreferNoHinting);
    if (!font.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        return false;
    }
    const auto indexes = font.glyphIndexesForString(layout.text);
    // The reference height (a capital's, or the lower case's x-height), from that glyph's ink.
    const auto hIndex = font.glyphIndexesForString(layout.heightGlyph);
    const double cap = readGlyph(font, hIndex.at(0)).ink.height();

    std::vector<Glyph> glyphs;
    std::vector<bool> spaceBefore;
    bool space = false;
    for (int i = 0; i < layout.text.size(); ++i) {
        if (layout.text.at(i) == QLatin1Char(' ')) {
            space = true;
            continue;
        }
        glyphs.push_back(readGlyph(font, indexes.at(i)));
        spaceBefore.push_back(space);
        space = false;
    }
    if (!layout.boxes.empty() && layout.boxes.size() != glyphs.size()) {
        std::fprintf(stderr, "%s: %zu boxes for %zu glyphs\n", layout.name, layout.boxes.size(), glyphs.size());
        return false;
    }

    // Each glyph's map from font units to the mark's fractions.
    std::vector<QTransform> maps(glyphs.size());
    if (!layout.boxes.empty()) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const QRectF ink = glyphs[i].ink;
            const Box& b = layout.boxes[i];
            const double sx = (b.x1 - b.x0) / ink.width();
            if (layout.boxesAcrossOnly) {
                const double sy = (layout.capHeight - layout.baseline) / cap;
                maps[i] = QTransform(sx, 0, 0, sy, b.x0 - ink.left() * sx, layout.baseline);
            } else {
                const double sy = (b.y1 - b.y0) / ink.height();
                maps[i] = QTransform(sx, 0, 0, sy, b.x0 - ink.left() * sx, b.y0 - ink.top() * sy);
            }
        }
    } else {
        // Heights by the capital; widths in the same scale on a frame `aspect` wide, then the gaps,
        // then the whole row stretched or spread over [x0, x1].
        const double sy = (layout.capHeight - layout.baseline) / cap;
        const double sx = sy / layout.aspect;
        double inkWidth = 0;
        int gaps = 0, wordGaps = 0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            inkWidth += glyphs[i].ink.width() * sx;
            if (i > 0) (spaceBefore[i] ? wordGaps : gaps) += 1;
        }
        const double span = layout.x1 - layout.x0;
        double gap = layout.glyphGap, stretch = 1, gapAfterPin = 0;
        if (gap == 0) {
            gap = (span - inkWidth - wordGaps * layout.wordGap) / std::max(1, gaps);
        } else {
            stretch = (span - gaps * gap - wordGaps * layout.wordGap) / inkWidth;
        }
        gapAfterPin = gap;
        const std::size_t pin = layout.pinnedGlyph;
        if (layout.pinnedGlyph > 0 && pin + 1 < glyphs.size() && layout.glyphGap == 0 && wordGaps == 0) {
            double before = 0;
            for (std::size_t i = 0; i < pin; ++i) before += glyphs[i].ink.width() * sx;
            const double half = glyphs[pin].ink.width() * sx / 2;
            gap = (layout.pinnedX - layout.x0 - before - half) / double(pin);
            gapAfterPin = (layout.x1 - layout.pinnedX - half - (inkWidth - before - 2 * half)) / double(glyphs.size() - 1 - pin);
        }
        double x = layout.x0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (i > 0) x += spaceBefore[i] ? layout.wordGap : layout.pinnedGlyph >= 0 && i > pin ? gapAfterPin : gap;
            const QRectF ink = glyphs[i].ink;
            const double gx = sx * stretch;
            maps[i] = QTransform(gx, 0, 0, sy, x - ink.left() * gx, layout.baseline);
            x += ink.width() * gx;
        }
    }

    // The contours in the mark's order.
    struct Item {
        std::size_t glyph;
        const Contour* contour;
        Turn turn;
    };
    const Turn counters = layout.outlines == Turn::clockwise ? Turn::counterClockwise : Turn::clockwise;
    std::vector<Item> items;
    const auto isCounter = [](const Contour& c) { return c.depth % 2 == 1; };
    const auto lowY = [](const Contour& c) { return c.path.boundingRect().top(); };
    if (layout.order == MarkLayout::Order::perGlyph) {
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            std::vector<const Contour*> inner, outer;
            for (const auto& c : glyphs[g].contours) (isCounter(c) ? inner : outer).push_back(&c);
            std::sort(inner.begin(), inner.end(), [&](auto a, auto b) { return lowY(*a) < lowY(*b); });
            for (auto* c : inner) items.push_back({g, c, counters});
            for (auto* c : outer) items.push_back({g, c, layout.outlines});
        }
    } else if (layout.order == MarkLayout::Order::outlinesCountersMarks) {
        for (int pass = 0; pass < 3; ++pass)
            for (std::size_t g = 0; g < glyphs.size(); ++g)
                for (const auto& c : glyphs[g].contours) {
                    const int kind = isCounter(c) ? 1 : c.mark ? 2 : 0;
                    if (kind == pass) items.push_back({g, &c, pass == 1 ? counters : layout.outlines});
                }
    } else {
        // M, the A's counter, the Q's counter, the A, the Q.
        const auto add = [&](std::size_t g, bool counter) {
            for (const auto& c : glyphs[g].contours)
                if (isCounter(c) == counter) items.push_back({g, &c, counter ? counters : layout.outlines});
        };
        add(0, false);
        add(2, true);
        add(1, true);
        add(2, false);
        add(1, false);
    }

    Emitted out;
    std::string probes;
    int subpaths = 0, probeCount = 0;
    for (const auto& item : items) {
        emitContour(out, *item.contour, maps[item.glyph], item.turn);
        ++subpaths;
        if (isCounter(*item.contour)) {
            const QPointF q = maps[item.glyph].map(counterProbe(item.contour->polygon));
            char line[128];
            std::snprintf(line, sizeof line, "    {\"counter of glyph %zu\", %.6f, %.6f},\n", item.glyph + 1, q.x(), q.y());
            probes += line;
            ++probeCount;
        }
    }
    std::printf("const Step k%sSteps[] = {\n%s};\n", layout.symbol, out.steps.c_str());
    if (probeCount > 0)
        std::printf("const CounterProbe k%sCounters[] = {\n%s};\n", layout.symbol, probes.c_str());
    std::printf("\n}  // namespace\n\nconst Mark %s = {\"%s\", k%sSteps, %d, %d, %s, %d};\n\nnamespace {\n\n", layout.name,
                layout.name, layout.symbol, out.stepCount, subpaths,
                probeCount > 0 ? (std::string("k") + layout.symbol + "Counters").c_str() : "nullptr", probeCount);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FONT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<MarkLayout> marks;
    {
        MarkLayout m{"Wordmark", "kWordmark", "Inter-SemiBold.otf", QStringLiteral("CORVELANE")};
        m.baseline = 0.0098;
        m.capHeight = 0.7397;
        m.aspect = 8.1;
        m.outlines = Turn::counterClockwise;
        // The seventh glyph under the middle of the bar drawn above it.
        m.pinnedGlyph = 6;
        m.pinnedX = (0.68047 + 0.73565) / 2;
        marks.push_back(m);
    }
    {
        MarkLayout m{"Beta", "kBetaLogo", "Inter-Black.otf", QStringLiteral("BETA 2.0")};
        m.boxes = {{0, 0.12647, 0.0139, 0.98346},         {0.16332, 0.27532, 0.01393, 0.98349},
                   {0.3012, 0.4268, 0.01393, 0.98349},    {0.42944, 0.57872, 0.01392, 0.98348},
                   {0.65545, 0.77492, 0.01393, 1.00004},  {0.80846, 0.8442, 0.01393, 0.23971},
                   {0.87735, 0.99999, 0, 0.99722}};
        marks.push_back(m);
    }
    {
        MarkLayout m{"SignalAudit", "kSignalAuditWordmark", "Inter-Medium.otf", QStringLiteral("Signal Audit")};
        m.x0 = 0.27639;
        m.x1 = 0.98508;
        m.baseline = 0.2838;
        m.capHeight = 0.724;
        m.aspect = 67.0 / 14.0;
        m.glyphGap = 0.012;
        m.wordGap = 0.03867;
        m.order = MarkLayout::Order::outlinesCountersMarks;
        marks.push_back(m);
    }
    {
        MarkLayout m{"Mqa", "kMqaLetters", "Inter-Bold.otf", QStringLiteral("MQA")};
        m.boxes = {{0.31662, 0.47342, 0.25796, 0.80001}, {0.47691, 0.62846, 0.26022, 0.80314},
                   {0.65132, 0.77416, 0.26022, 0.79988}};
        m.order = MarkLayout::Order::mqa;
        marks.push_back(m);
    }
    {
        MarkLayout m{"PlaysWith", "kPlaysWithWords", "Inter-Medium.otf", QStringLiteral("plays with")};
        m.boxes = {{0.11692, 0.1737, 0, 0},  {0.18875, 0.19997, 0, 0}, {0.21345, 0.2671, 0, 0},
                   {0.27794, 0.3376, 0, 0},  {0.34386, 0.3952, 0, 0},  {0.43135, 0.51923, 0, 0},
                   {0.53164, 0.54489, 0, 0}, {0.55502, 0.59732, 0, 0}, {0.60901, 0.66493, 0, 0}};
        m.boxesAcrossOnly = true;
        m.heightGlyph = QStringLiteral("x");
        m.baseline = 0.39037;
        m.capHeight = 0.59989;
        m.outlines = Turn::counterClockwise;
        marks.push_back(m);
    }
    for (const auto& [symbol, name, text, x0, x1, baseline, top] :
         {std::tuple{"OnboardingEdition", "kOnboardingEdition", "FORGE", 0.31617, 0.68202, 0.0023, 0.0936},
          std::tuple{"OnboardingName", "kOnboardingName", "CORVELANE", 0.0, 0.99819, 0.2064, 0.3582}}) {
        MarkLayout m{symbol, name, "Inter-SemiBold.otf", QString::fromLatin1(text)};
        m.x0 = x0;
        m.x1 = x1;
        m.baseline = baseline;
        m.capHeight = top;
        m.aspect = 186.0 / 112.0;
        marks.push_back(m);
    }
    // The service marks' letters. Qobuz's lower case, one mark a glyph (the logos paint them in
    // two groups), fitted to the boxes of the logo rectangle, tall and wide.
    for (const auto& [symbol, name, box] :
         {std::tuple{"QobuzTallQ", "kQobuzTallQ", Box{0, 0.2013, 0, 0.3613}},
          std::tuple{"QobuzTallO", "kQobuzTallO", Box{0.2221, 0.4234, 0.1176, 0.3612}},
          std::tuple{"QobuzTallB", "kQobuzTallB", Box{0.4438, 0.6452, 0.1177, 0.4792}},
          std::tuple{"QobuzTallU", "kQobuzTallU", Box{0.6673, 0.8340, 0.1167, 0.3608}},
          std::tuple{"QobuzTallZ", "kQobuzTallZ", Box{0.8561, 1, 0.1161, 0.3593}},
          std::tuple{"QobuzWideQ", "kQobuzWideQ", Box{0.3144, 0.4524, 0, 0.7539}},
          std::tuple{"QobuzWideO", "kQobuzWideO", Box{0.4667, 0.6047, 0.2454, 0.7538}},
          std::tuple{"QobuzWideB", "kQobuzWideB", Box{0.6187, 0.7568, 0.2457, 1}},
          std::tuple{"QobuzWideU", "kQobuzWideU", Box{0.7719, 0.8862, 0.2434, 0.7529}},
          std::tuple{"QobuzWideZ", "kQobuzWideZ", Box{0.9014, 1, 0.2422, 0.7498}}}) {
        const char letter = symbol[std::string(symbol).size() - 1];
        MarkLayout m{symbol, name, "Inter-Bold.otf", QString(QChar(QLatin1Char(letter)).toLower())};
        m.boxes = {box};
        marks.push_back(m);
    }
    // HRA's three words in capitals of one height across the logo rectangle, and its suffix.
    for (const auto& [symbol, name, text, x0, x1] :
         {std::tuple{"HraHigh", "kHraHigh", "HIGH", 0.0, 0.3112}, std::tuple{"HraRes", "kHraRes", "RES", 0.3616, 0.5395},
          std::tuple{"HraAudio", "kHraAudio", "AUDIO", 0.5758, 1.0}}) {
        MarkLayout m{symbol, name, "Inter-Medium.otf", QString::fromLatin1(text)};
        m.x0 = x0;
        m.x1 = x1;
        m.baseline = 0.4866;
        m.capHeight = 0.5924;
        m.aspect = 198.51 / 141.64;
        marks.push_back(m);
    }
    {
        MarkLayout m{"HraSuffix", "kHraSuffix", "Inter-Medium.otf", QStringLiteral(".com")};
        m.x0 = 0.4213;
        m.x1 = 0.5325;
        m.baseline = 0.0287;
        m.capHeight = 0.0628;
        m.heightGlyph = QStringLiteral("x");
        m.aspect = 198.51 / 141.64;
        marks.push_back(m);
    }
    // The streaming banner's HRA words: high and audio beside the squares, and the three letters
    // of res each a mark of its own (each is painted as its own path).
    for (const auto& [symbol, name, text, x0, x1] :
         {std::tuple{"BannerHigh", "kBannerHigh", "HIGH", 0.36014, 0.44636},
          std::tuple{"BannerAudio", "kBannerAudio", "AUDIO", 0.54144, 0.67068},
          std::tuple{"BannerR", "kBannerR", "R", 0.47177, 0.48828}, std::tuple{"BannerE", "kBannerE", "E", 0.49637, 0.50963},
          std::tuple{"BannerS", "kBannerS", "S", 0.51676, 0.5305}}) {
        MarkLayout m{symbol, name, "Inter-Medium.otf", QString::fromLatin1(text)};
        if (std::string(text).size() == 1) {
            m.boxes = {{x0, x1, 0, 0}};
            m.boxesAcrossOnly = true;
        }
        m.x0 = x0;
        m.x1 = x1;
        m.baseline = 0.4896;
        m.capHeight = 0.57399;
        m.aspect = 187.0 / 50.0;
        marks.push_back(m);
    }
    // Outlines derived from a font stay under the font's licence.
    std::printf("// SPDX-License-Identifier: OFL-1.1\n"
                "// Outlines derived from the Inter faces of fonts-inter, Copyright 2016-2022 The Inter\n"
                "// Project Authors, under the SIL Open Font License 1.1 (its text: LICENSE-OFL-1.1).\n"
                "// Generated by scripts/generate-lettering.sh; edit the generator, not this file.\n\n"
                "#include \"artwork/stylekit/Lettering.h\"\n\n"
                "namespace Corvelane::Artwork::Lettering {\n\nnamespace {\n\n");
    for (const auto& m : marks)
        if (!writeMark(m, folder)) return 1;
    std::printf("}  // namespace\n\n}  // namespace Corvelane::Artwork::Lettering\n");
    return 0;
}
