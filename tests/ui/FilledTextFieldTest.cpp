// SPDX-License-Identifier: GPL-3.0-or-later
// The badge-like text field: square by its text, the text centred and cut when it is too wide,
// white on the fill while enabled and controlDisabled while not.

#include "presenters/theme/Palette.h"
#include "tests/support/OffscreenWidgets.h"
#include "ui/controls/FilledTextField.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QImage>

namespace TestFile_ui_FilledTextFieldTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

TEST(FilledTextField, IsSquareByTheWiderOfItsTextsWidthAndHeight)
{
    struct Case {
        const char* what;
        QSizeF text;
        double side;
    };
    const Case cases[] = {
        {"one narrow character: the height decides", {7, 14}, 22},
        {"a long text: the width decides, still square", {60, 14}, 72},
        {"no text", {0, 0}, 12},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(filledTextFieldSide(c.text), c.side) << c.what;
    Testing::offscreenApplication();
    FilledTextField field(QStringLiteral("12"));
    const QSizeF text = measuredText(field.font(), QStringLiteral("12"));
    EXPECT_EQ(field.intrinsicSize(), QSizeF(filledTextFieldSide(text), filledTextFieldSide(text)));
    EXPECT_DOUBLE_EQ(field.firstBaseline(), field.intrinsicSize().height() * 0.5 + 0.5 - descender(field.font()));
}

TEST(FilledTextField, ATextWiderThanTheFieldLessEightIsCutAndTheFillStays)
{
    Testing::offscreenApplication();
    applyLook(Appearance::Dark, false);
    FilledTextField field(QStringLiteral("A rather long badge text"));
    field.resize(40, 40);
    EXPECT_TRUE(field.shownText().endsWith(QChar(0x2026))) << field.shownText().toStdString();
    EXPECT_LE(measuredText(field.font(), field.shownText()).width(), 32.0);
    field.setStringValue(QStringLiteral("3"));
    EXPECT_EQ(field.shownText(), QStringLiteral("3"));

    const auto paint = [&field] {
        QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Enabled: the corner area in the fill, some pixel of the digit white.
    const auto whiteIn = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Testing::nearColour(image.pixelColor(x, y), Qt::white, 30)) return true;
        return false;
    };
    QImage image = paint();
    EXPECT_TRUE(Testing::nearColour(image.pixelColor(20, 3), qColor(Theme::Colour::controlHighlighted), 8));
    EXPECT_TRUE(whiteIn(image));
    // Disabled: the fill stays, the text is no longer white.
    field.setEnabled(false);
    image = paint();
    EXPECT_TRUE(Testing::nearColour(image.pixelColor(20, 3), qColor(Theme::Colour::controlHighlighted), 8));
    EXPECT_FALSE(whiteIn(image));
}

}  // namespace TestFile_ui_FilledTextFieldTest
