#include "ui/kit/StyleKitCalls.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"

#include <QPainter>

namespace Corvelane::Ui {

namespace {

StyleKitRecorder* g_recorder = nullptr;

}  // namespace

bool drawFace(QPainter& painter, const Artwork::Face& face)
{
    const auto* row = Artwork::findDrawing(face.drawing);
    // The recorder sees what the control asked for, whether or not the registry has it yet.
    if (g_recorder) {
        g_recorder->calls.push_back({std::string(face.drawing), face.frame, face.flags});
        return row != nullptr;
    }
    if (!row) return false;
    Artwork::PainterCanvas canvas(painter);
    Artwork::drawRow(*row, canvas, face.frame, face.flags);
    return true;
}

StyleKitRecorder::StyleKitRecorder()
{
    g_recorder = this;
}

StyleKitRecorder::~StyleKitRecorder()
{
    g_recorder = nullptr;
}

}  // namespace Corvelane::Ui
