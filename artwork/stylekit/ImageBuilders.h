#pragma once
// Images of the registry's drawings: the drawing at a size in points with the flags it is asked
// for, copied when the image is built; nothing is painted until the image is drawn, and then at
// the scale of its destination (artwork/draw/Image.h). Flags pass to the drawing as they are
// (those it does not take are ignored, as drawRow does).

#include "artwork/draw/Image.h"
#include "artwork/stylekit/ColourRules.h"
#include "artwork/stylekit/DrawingRegistry.h"

#include <string_view>

namespace Corvelane::Artwork {

Image imageOf(const DrawingInfo& drawing, double width, double height, const Flags& flags);
// The same by the drawing's registry name; an empty image for a name the registry lacks.
Image imageOf(std::string_view drawing, double width, double height, const Flags& flags);

}  // namespace Corvelane::Artwork
