// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/RecordingCanvas.h"

#include <cmath>

namespace Corvelane::Artwork {

namespace {

// Records each canvas call as a Call appended to m_calls, so that a painting can be read back in
// order together with the map it was painted under. The transform calls change m_transform through
// concat before they record, so their entries hold the new map, while saveDevice and restoreDevice
// push and pop maps on m_saved. The helper here fills the fields that several kinds share; rect,
// text, font and the gradient's end stay at their defaults until the caller sets them.
RecordingCanvas::Call made(RecordingCanvas::Kind kind, const Transform& t, const Path& path = {}, const Colour& colour = {},
                           double a = 0, double b = 0)
{
    RecordingCanvas::Call call;
    call.kind = kind;
    call.path = path;
    call.colour = colour;
    call.transform = t;
    call.a = a;
    call.b = b;
    return call;
}

}  // namespace

std::vector<RecordingCanvas::Call> RecordingCanvas::paints() const
{
    std::vector<Call> out;
    // Matches are copied, so the result outlives a later clear(), unlike the reference that
    // calls() returns.
    for (const auto& c : m_calls)
        if (c.kind == Kind::fill || c.kind == Kind::stroke) out.push_back(c);
    return out;
}

std::vector<RecordingCanvas::Call> RecordingCanvas::callsOf(Kind kind) const
{
    std::vector<Call> out;
    for (const auto& c : m_calls)
        if (c.kind == kind) out.push_back(c);
    return out;
}

void RecordingCanvas::applyClip(const Rect& r)
{
    Call call = made(Kind::clip, m_transform);
    // Kept in the caller's coordinates, not mapped: a reader who wants device positions applies
    // call.transform.map to the corners.
    call.rect = r;
    m_calls.push_back(std::move(call));
}

void RecordingCanvas::applyClipPath(const Path& p)
{
    m_calls.push_back(made(Kind::clipPath, m_transform, p));
}

void RecordingCanvas::paintLinearGradient(const Colour& from, const Colour& to, Point start, Point end)
{
    Call call = made(Kind::gradient, m_transform, {}, from);
    call.colourTo = to;
    call.from = start;
    call.to = end;
    m_calls.push_back(std::move(call));
}

void RecordingCanvas::beginLayer()
{
    m_calls.push_back(made(Kind::layerBegin, m_transform));
}

void RecordingCanvas::endLayer()
{
    m_calls.push_back(made(Kind::layerEnd, m_transform));
}

void RecordingCanvas::paintText(std::string_view text, const Rect& box, const Font& font, const Colour& c)
{
    Call call = made(Kind::text, m_transform, {}, c);
    call.rect = box;
    // The view may end with the caller's string, so the record keeps its own copy.
    call.text = std::string(text);
    call.font = font;
    m_calls.push_back(std::move(call));
}

void RecordingCanvas::clear()
{
    // Empties the record only. The map in force and the saved maps stay, so a clear between a save
    // and its restore leaves that pair intact.
    m_calls.clear();
}

void RecordingCanvas::paintFill(const Path& p, const Colour& c)
{
    m_calls.push_back(made(Kind::fill, m_transform, p, c));
}

void RecordingCanvas::paintStroke(const Path& p, const Colour& c)
{
    m_calls.push_back(made(Kind::stroke, m_transform, p, c));
}

void RecordingCanvas::saveDevice()
{
    m_saved.push_back(m_transform);
    m_calls.push_back(made(Kind::save, m_transform));
}

void RecordingCanvas::restoreDevice()
{
    // A restore without a save leaves the map as it is, but is still recorded.
    if (!m_saved.empty()) {
        m_transform = m_saved.back();
        m_saved.pop_back();
    }
    m_calls.push_back(made(Kind::restore, m_transform));
}

// The new map applies `m` first, then what was in force: a translation inside a drawing moves
// its own coordinates, as on a painter.
void RecordingCanvas::concat(const Transform& m)
{
    // `t` refers to m_transform itself; the braced value is complete before it is assigned, so no
    // term reads a half-changed map. With a scale of 2 in force, a translation by (3, 0) gives tx
    // = 2 * 3 + 0 + 0 = 6.
    const Transform& t = m_transform;
    m_transform = {t.a * m.a + t.c * m.b,   t.b * m.a + t.d * m.b,          t.a * m.c + t.c * m.d,
                   t.b * m.c + t.d * m.d,   t.a * m.tx + t.c * m.ty + t.tx, t.b * m.tx + t.d * m.ty + t.ty};
}

void RecordingCanvas::applyTranslate(double dx, double dy)
{
    concat({1, 0, 0, 1, dx, dy});
    m_calls.push_back(made(Kind::translate, m_transform, {}, {}, dx, dy));
}

void RecordingCanvas::applyRotate(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    // x' = c x - s y and y' = s x + c y: a quarter turn takes (1, 0) to (0, 1).
    concat({c, s, -s, c, 0, 0});
    m_calls.push_back(made(Kind::rotate, m_transform, {}, {}, radians));
}

void RecordingCanvas::applyScale(double sx, double sy)
{
    concat({sx, 0, 0, sy, 0, 0});
    m_calls.push_back(made(Kind::scale, m_transform, {}, {}, sx, sy));
}

}  // namespace Corvelane::Artwork
