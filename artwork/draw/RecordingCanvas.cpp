#include "artwork/draw/RecordingCanvas.h"

#include <cmath>

namespace Corvelane::Artwork {

std::vector<RecordingCanvas::Call> RecordingCanvas::paints() const
{
    std::vector<Call> out;
    for (const auto& c : m_calls)
        if (c.kind == Kind::fill || c.kind == Kind::stroke) out.push_back(c);
    return out;
}

void RecordingCanvas::clear()
{
    m_calls.clear();
}

void RecordingCanvas::paintFill(const Path& p, const Colour& c)
{
    m_calls.push_back({Kind::fill, p, c, m_transform});
}

void RecordingCanvas::paintStroke(const Path& p, const Colour& c)
{
    m_calls.push_back({Kind::stroke, p, c, m_transform});
}

void RecordingCanvas::saveDevice()
{
    m_saved.push_back(m_transform);
    m_calls.push_back({Kind::save, {}, {}, m_transform});
}

void RecordingCanvas::restoreDevice()
{
    if (!m_saved.empty()) {
        m_transform = m_saved.back();
        m_saved.pop_back();
    }
    m_calls.push_back({Kind::restore, {}, {}, m_transform});
}

// The new map applies `m` first, then what was in force: a translation inside a drawing moves
// its own coordinates, as on a painter.
void RecordingCanvas::concat(const Transform& m)
{
    const Transform& t = m_transform;
    m_transform = {t.a * m.a + t.c * m.b,   t.b * m.a + t.d * m.b,          t.a * m.c + t.c * m.d,
                   t.b * m.c + t.d * m.d,   t.a * m.tx + t.c * m.ty + t.tx, t.b * m.tx + t.d * m.ty + t.ty};
}

void RecordingCanvas::applyTranslate(double dx, double dy)
{
    concat({1, 0, 0, 1, dx, dy});
    m_calls.push_back({Kind::translate, {}, {}, m_transform, dx, dy});
}

void RecordingCanvas::applyRotate(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    concat({c, s, -s, c, 0, 0});
    m_calls.push_back({Kind::rotate, {}, {}, m_transform, radians, 0});
}

void RecordingCanvas::applyScale(double sx, double sy)
{
    concat({sx, 0, 0, sy, 0, 0});
    m_calls.push_back({Kind::scale, {}, {}, m_transform, sx, sy});
}

}  // namespace Corvelane::Artwork
