// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Images of the registry's drawings: the drawing at a size in points with the flags it is asked
// for, copied when the image is built; nothing is painted until the image is drawn, and then at
// the scale of its destination (artwork/draw/Image.h). Flags pass to the drawing as they are
// (those it does not take are ignored, as drawRow does).

#include "artwork/draw/Image.h"
#include "artwork/stylekit/ColourRules.h"
#include "artwork/stylekit/DrawingRegistry.h"

#include <string_view>
#include <vector>

namespace Corvelane::Artwork {

Image imageOf(const DrawingInfo& drawing, double width, double height, const Flags& flags);
// The same by the drawing's registry name; an empty image for a name the registry lacks.
Image imageOf(std::string_view drawing, double width, double height, const Flags& flags);

// The named image builders: "SourceMyMusic" is the image of drawSourceMyMusic, with the flags
// that drawing takes, in its order (the MQA logo's studio flag rides as active). Three draw a
// drawing of another name (the MQA marks and the other library's playlist icon) as they are.
struct ImageBuilder {
    const char* name;
    const char* drawing;   // its registry name
    unsigned flags;        // FlagTaken bits, as the drawing takes them
    bool firstHalf;        // wraps a drawing of the icons' half of the artwork (the rest: pictures)
    bool askedByAView;     // a view of the program shows it
};
const std::vector<ImageBuilder>& imageBuilders();
// The builder of that name, or null.
const ImageBuilder* findImageBuilder(std::string_view name);
// The builder's image; empty for an unknown name or a drawing not in the registry yet.
Image imageNamed(std::string_view builder, double width, double height, const Flags& flags);

}  // namespace Corvelane::Artwork
