// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a drawing paints: the current graphics context of the artwork. It keeps a current fill
// and a current stroke colour, saved and restored together with the transformation, so the
// last colour a drawing sets stays current after it (the drawings rely on nothing else). The
// painter backend (PainterCanvas) paints; the tests' recording backend records. One thread.

#include "artwork/draw/Colour.h"
#include "artwork/draw/Path.h"
#include "artwork/draw/Text.h"

#include <string_view>

#include <vector>

namespace Corvelane::Artwork {

class Canvas {
public:
    virtual ~Canvas() = default;
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void setFill(const Colour& c) { m_state.fill = c; }
    void setStroke(const Colour& c) { m_state.stroke = c; }
    const Colour& fillColour() const { return m_state.fill; }
    const Colour& strokeColour() const { return m_state.stroke; }

    // The path's interior under its winding rule, in the current fill colour.
    void fill(const Path& p) { paintFill(p, m_state.fill); }
    // The path's outline with its stroke settings, in the current stroke colour.
    void stroke(const Path& p) { paintStroke(p, m_state.stroke); }

    // The whole state: transformation and both colours.
    void save();
    // Back to the last save; a restore without a save changes nothing and is counted.
    void restore();
    int saveDepth() const { return int(m_saved.size()); }
    int unbalancedRestores() const { return m_unbalancedRestores; }

    void translate(double dx, double dy) { applyTranslate(dx, dy); }
    // Radians; positive turns counter-clockwise with y pointing up.
    void rotate(double radians) { applyRotate(radians); }
    void scale(double sx, double sy) { applyScale(sx, sy); }

    // Narrows the clip to the part of the current one inside `r` (never widens it); a restore
    // gives the clip of the matching save back.
    void clipToRect(const Rect& r) { applyClip(r); }
    // The same with the interior of `p` under its winding rule.
    void clipToPath(const Path& p) { applyClipPath(p); }
    // Fills the current clip with the colours blending along the line from `start` to `end`,
    // the end colours carried on before the start and after the end; draws nothing outside the
    // clip. Does not change the fill or stroke colour.
    void drawLinearGradient(const Colour& from, const Colour& to, Point start, Point end)
    {
        paintLinearGradient(from, to, start, end);
    }
    // A group of paints composited as one when the layer ends. No opacity, blend or shadow is
    // ever set on it, so it only groups: what shows is what the paints inside would show.
    // Every begin needs its end, inside the same save.
    void beginTransparencyLayer();
    void endTransparencyLayer();
    int layerDepth() const { return m_layers; }
    int unbalancedLayerEnds() const { return m_unbalancedLayerEnds; }
    // `text` in `font` and the current fill colour, its lines centred across `box` and starting at
    // its top edge, upright although y points up (the canvas turns the text over about the box).
    // Ink outside the box is not clipped away. An empty text draws nothing.
    void drawText(std::string_view text, const Rect& box, const Font& font);

protected:
    virtual void paintFill(const Path& p, const Colour& c) = 0;
    virtual void paintStroke(const Path& p, const Colour& c) = 0;
    virtual void saveDevice() = 0;
    virtual void restoreDevice() = 0;
    virtual void applyTranslate(double dx, double dy) = 0;
    virtual void applyRotate(double radians) = 0;
    virtual void applyScale(double sx, double sy) = 0;
    virtual void applyClip(const Rect& r) = 0;
    virtual void applyClipPath(const Path& p) = 0;
    virtual void paintLinearGradient(const Colour& from, const Colour& to, Point start, Point end) = 0;
    virtual void beginLayer() = 0;
    virtual void endLayer() = 0;
    virtual void paintText(std::string_view text, const Rect& box, const Font& font, const Colour& c) = 0;

private:
    struct State {
        Colour fill{0, 0, 0, 1};
        Colour stroke{0, 0, 0, 1};
    };
    State m_state;
    std::vector<State> m_saved;
    int m_unbalancedRestores = 0;
    int m_layers = 0;
    int m_unbalancedLayerEnds = 0;
};

}  // namespace Corvelane::Artwork
