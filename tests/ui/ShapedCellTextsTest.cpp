// SPDX-License-Identifier: GPL-3.0-or-later
// The track table's shaped cell texts: one entry for each text, font, width and alignment, the
// same entry again on the next ask, elided to the width, forgotten when the look changes, and
// bounded however many texts pass.

#include "ui/tracks/ShapedCellTexts.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <functional>

namespace TestFile_ui_ShapedCellTextsTest {

using namespace Corvelane;

// Checks a cache of shaped texts from outside, through the addresses of the entries it returns,
// its size and the drawn text. Each test starts from these defaults, alters one or more inputs and
// passes them through one helper to the cache. An unchanged address means an entry was reused, and
// a change in size means one was added or forgotten. The application has to exist before fonts are
// measured or texts shaped, so each test ensures it first.
struct Inputs {
    QString text = QStringLiteral("A title long enough to be elided in a narrow column");
    QFont font;
    int width = 400;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::TextElideMode elide = Qt::ElideRight;
};

const Ui::ShapedCellTexts::Shaped& ask(Ui::ShapedCellTexts& texts, const Inputs& in)
{
    return texts.shaped(in.text, in.font, in.width, in.alignment, in.direction, in.elide);
}

TEST(ShapedCellTexts, EachInputThatChangesTheShapeHasItsOwnEntryAndTheSameInputsShareOne)
{
    Testing::ensureOffscreenApplication();
    struct Case {
        const char* behaviour;
        std::function<void(Inputs&)> change;
    };
    // Each case alters a single input, so a failure points at the one input that the key or the
    // lookup ignores.
    const std::vector<Case> cases = {
        {"another text", [](Inputs& in) { in.text += QStringLiteral("!"); }},
        {"another width", [](Inputs& in) { in.width = 120; }},
        {"a larger font (a zoom)", [](Inputs& in) { in.font.setPointSizeF(in.font.pointSizeF() * 1.5); }},
        {"the font underlined (a link under the pointer)", [](Inputs& in) { in.font.setUnderline(true); }},
        {"bold", [](Inputs& in) { in.font.setBold(true); }},
        {"right aligned", [](Inputs& in) { in.alignment = Qt::AlignRight | Qt::AlignVCenter; }},
        {"right to left", [](Inputs& in) { in.direction = Qt::RightToLeft; }},
        {"elided in the middle", [](Inputs& in) { in.elide = Qt::ElideMiddle; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A fresh cache for each case lets the counts be exact: 1 after the base inputs, 2 after
        // the changed ones.
        Ui::ShapedCellTexts texts;
        const Inputs base;
        const auto* first = &ask(texts, base);
        EXPECT_EQ(&ask(texts, base), first);
        EXPECT_EQ(texts.size(), 1u);
        Inputs other = base;
        c.change(other);
        // Comparing the keys directly shows whether a missing second entry comes from the key or
        // from the storage.
        EXPECT_NE(Ui::shapedCellKey(base.text, base.font, base.width, base.alignment, base.direction, base.elide),
                  Ui::shapedCellKey(other.text, other.font, other.width, other.alignment, other.direction,
                                    other.elide));
        ask(texts, other);
        EXPECT_EQ(texts.size(), 2u);
        // Adding an entry must leave earlier ones at their address, since callers hold references
        // to them.
        EXPECT_EQ(&ask(texts, base), first);
    }
}

TEST(ShapedCellTexts, ATextWiderThanItsCellIsElidedToTheWidthAndANarrowerOneKeptWhole)
{
    Testing::ensureOffscreenApplication();
    Ui::ShapedCellTexts texts;
    Inputs in;
    const QFontMetrics metrics(in.font);
    // Half the measured width forces eliding whichever font the platform supplies; a fixed number
    // of pixels might not.
    in.width = metrics.horizontalAdvance(in.text) / 2;
    const auto& narrow = ask(texts, in);
    EXPECT_TRUE(narrow.drawn.endsWith(QChar(0x2026))) << narrow.drawn.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(narrow.drawn), in.width);
    EXPECT_EQ(narrow.layout.lineCount(), 1);
    EXPECT_GT(narrow.height, 0);
    in.width = metrics.horizontalAdvance(in.text) + 10;
    EXPECT_EQ(ask(texts, in).drawn, in.text);
    // With eliding off, even a 10 pixel cell keeps the whole text, so the width alone must not
    // shorten it.
    in.elide = Qt::ElideNone;
    in.width = 10;
    EXPECT_EQ(ask(texts, in).drawn, in.text);
}

TEST(ShapedCellTexts, ANewLookForgetsEveryTextAndTheSameLookKeepsThem)
{
    Testing::ensureOffscreenApplication();
    Ui::ShapedCellTexts texts;
    texts.useLook(QStringLiteral("light 1"));
    Inputs in;
    ask(texts, in);
    in.width = 100;
    ask(texts, in);
    texts.useLook(QStringLiteral("light 1"));
    EXPECT_EQ(texts.size(), 2u);
    texts.useLook(QStringLiteral("dark 1"));
    EXPECT_EQ(texts.size(), 0u);
    // Puts an entry back, as a size of 0 after the next look would prove nothing about a cache
    // already empty.
    ask(texts, in);
    texts.useLook(QStringLiteral("dark 2"));
    EXPECT_EQ(texts.size(), 0u);
}

TEST(ShapedCellTexts, ScrollingPastManyTextsHoldsAtMostTwoGenerations)
{
    Testing::ensureOffscreenApplication();
    Ui::ShapedCellTexts texts;
    Inputs in;
    in.text = QStringLiteral("kept");
    const auto* kept = &ask(texts, in);
    // Three generations of distinct texts overrun the limit of two unless older entries are
    // dropped on the way.
    const std::size_t many = Ui::ShapedCellTexts::generationSize * 3;
    for (std::size_t i = 0; i < many; ++i) {
        Inputs row;
        row.text = QString::number(i);
        ask(texts, row);
        // A text still on screen is asked for every frame and stays.
        if (i % 100 == 0) {
            // Asked for again at rows 0, 100, 200 and so on, the entry must outlive the dropping
            // of others without being rebuilt or moved.
            EXPECT_EQ(&ask(texts, in), kept);
        }
        ASSERT_LE(texts.size(), 2 * Ui::ShapedCellTexts::generationSize);
    }
}

}  // namespace TestFile_ui_ShapedCellTextsTest
