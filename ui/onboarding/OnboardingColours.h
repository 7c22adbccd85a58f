// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The onboarding's and the tour's colours: the palette's in the appearance the user has, with an
// alpha of their own (the tints over the window).

#include "presenters/theme/Palette.h"

#include <QColor>

namespace Corvelane::Ui {

QColor onboardingColour(Theme::Colour colour, double alpha = 1);

}  // namespace Corvelane::Ui
