#pragma once
// The onboarding and the tour keep the dark theme's colours whatever the window's theme.

#include "presenters/theme/Palette.h"

#include <QColor>

namespace Corvelane::Ui {

QColor onboardingColour(Theme::Colour colour, double alpha = 1);

}  // namespace Corvelane::Ui
