// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolkit's side of Text.h, for the painter backend of this folder only.

#include "artwork/draw/Text.h"

class QFont;

namespace Corvelane::Artwork {

// The layout every text of the artwork takes: lines centred from the top, wrapped at the width.
int textLayoutFlags();

// A whole-unit size is the toolkit font's pixel size; a fractional one is made 64 times larger
// and drawn and measured at toQFontScale, which keeps its fraction.
QFont toQFont(const Font& font);
double toQFontScale(const Font& font);

}  // namespace Corvelane::Artwork
