#include "artwork/stylekit/ImageBuilders.h"

namespace Corvelane::Artwork {

Image imageOf(const DrawingInfo& drawing, double width, double height, const Flags& flags)
{
    const DrawingInfo* row = &drawing;
    return Image(width, height, [row, flags](Canvas& c, const Rect& frame) { drawRow(*row, c, frame, flags); });
}

Image imageOf(std::string_view drawing, double width, double height, const Flags& flags)
{
    const DrawingInfo* row = findDrawing(drawing);
    if (!row) return {};
    return imageOf(*row, width, height, flags);
}

}  // namespace Corvelane::Artwork
