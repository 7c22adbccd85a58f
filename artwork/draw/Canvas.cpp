#include "artwork/draw/Canvas.h"

namespace Corvelane::Artwork {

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

}  // namespace Corvelane::Artwork
