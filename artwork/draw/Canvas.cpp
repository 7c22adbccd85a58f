// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/Canvas.h"

namespace Corvelane::Artwork {

// Keeps the colour stack and the layer count in step with the backend's hooks; an unmatched
// restore or layer end is counted and does not reach the backend.
void Canvas::save()
{
    m_saved.push_back(m_state);
    saveDevice();
}

void Canvas::restore()
{
    if (m_saved.empty()) {
        ++m_unbalancedRestores;
        return;
    }
    m_state = m_saved.back();
    m_saved.pop_back();
    restoreDevice();
}

void Canvas::beginTransparencyLayer()
{
    // Not part of the saved state: restore() leaves the count alone.
    ++m_layers;
    beginLayer();
}

void Canvas::endTransparencyLayer()
{
    if (m_layers == 0) {
        ++m_unbalancedLayerEnds;
        return;
    }
    --m_layers;
    endLayer();
}

void Canvas::drawText(std::string_view text, const Rect& box, const Font& font)
{
    if (text.empty()) return;
    paintText(text, box, font, m_state.fill);
}

}  // namespace Corvelane::Artwork
