// The product's own marks, kept together so that they can be replaced as one: the pictogram.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

namespace Corvelane::Artwork {

using namespace Drawing;

void StyleKit::drawCorvelanePicto(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // The bar: a capsule with semicircular ends in a square frame.
    addCapsule(p, fractionRect(f, 0.25618, 0.88062, 0.99996, 0.98007), Turn::counterClockwise);
    // The loop, a band open at the bottom, from its top right counter-clockwise.
    p.moveTo(f.at(0.95022, 0.68767));
    p.lineTo(f.at(0.41878, 0.68767));
    cornerTo(p, f.at(0, 0.34383));
    p.lineTo(f.at(0, 0.28172));
    cornerTo(p, f.at(0.26289, 0));
    roundEndTo(p, f.at(0.31261, 0.04972), f.at(0.26289, 0.09944));
    cornerTo(p, f.at(0.09944, 0.28172));
    p.lineTo(f.at(0.09944, 0.34383));
    cornerTo(p, f.at(0.41878, 0.58822));
    p.lineTo(f.at(0.9005, 0.58822));
    p.lineTo(f.at(0.9005, 0.51822));
    cornerTo(p, f.at(0.53811, 0.09944));
    roundEndTo(p, f.at(0.48839, 0.04972), f.at(0.53811, 0));
    cornerTo(p, f.at(1, 0.51822));
    p.lineTo(f.at(1, 0.63794));
    cornerTo(p, f.at(0.95022, 0.68767));
    p.close();
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

}  // namespace Corvelane::Artwork
