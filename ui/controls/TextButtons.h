// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface's own text buttons: PushButton, outlined or filled, with its variants chosen by
// flags, and FilledButton, a solid rounded button with an emphasised variant that follows the
// pointer and a grey variant for secondary actions. Every colour is read from the theme when they
// paint. The colour choices are pure functions of the state, first matching row of each table.
// Main thread.

#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"

#include <optional>

namespace Corvelane::Ui {

struct PushButtonLook {
    bool enabled = true, highlighted = false, hasState = false, on = false;
    bool noFrame = false, isWhite = false, isFilled = false;
};
struct PushButtonColours {
    std::optional<Theme::Colour> fill;    // under the outline, when filled
    std::optional<Theme::Colour> stroke;  // the outline, unless frameless
    Theme::Colour title = Theme::Colour::control;
    bool operator==(const PushButtonColours&) const = default;
};
PushButtonColours pushButtonColours(const PushButtonLook& look);

struct FilledButtonLook {
    bool enabled = true, highlighted = false, mouseInside = false, isEmphasized = false, isGrey = false;
};
// A colour of the theme, or the two that are not in it: the light theme's hover grey and white.
struct FilledColour {
    std::optional<Theme::Colour> theme;
    Theme::Rgba fixed;
    bool operator==(const FilledColour&) const = default;
};
struct FilledButtonColours {
    FilledColour fill, title;
    bool operator==(const FilledButtonColours&) const = default;
};
FilledButtonColours filledButtonColours(const FilledButtonLook& look, bool darkMode);
inline constexpr Theme::Rgba kLightHoverGrey{13, 13, 13, 255};  // white level 0.05
inline constexpr Theme::Rgba kWhite{255, 255, 255, 255};

class PushButton final : public Button {
public:
    explicit PushButton(const QString& title, ButtonType type = ButtonType::momentaryPush, QWidget* parent = nullptr);
    bool noFrame = false;
    bool smallFrame = false;
    bool isLargeKerning = false;
    bool isWhite = false;
    bool isFilled = false;

    QSizeF intrinsicSize() const override;
    double firstBaseline() const override;
    PushButtonColours colours() const;

protected:
    void drawButton(QPainter& painter) override;

private:
    QFont titleFont() const;
};

class FilledButton final : public Button {
public:
    explicit FilledButton(const QString& title, QWidget* parent = nullptr);
    bool isEmphasized() const { return m_emphasized; }
    // Only an emphasised, non-grey button follows the pointer; once it does, it keeps doing so.
    void setEmphasized(bool on);
    bool isGrey() const { return m_grey; }
    void setGrey(bool on);
    bool mouseInside() const { return m_tracking && isHovered(); }

    QSizeF intrinsicSize() const override;
    double firstBaseline() const override;
    FilledButtonColours colours() const;

protected:
    void drawButton(QPainter& painter) override;

private:
    bool m_emphasized = false;
    bool m_grey = false;
    bool m_tracking = false;
};

}  // namespace Corvelane::Ui
