// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way a control reaches the artwork: the face its selector chose (drawing, frame, flags)
// drawn from the registry onto a painter already in the control's y-up space. A recorder installed
// here sees every call instead (the control tests read what each control asked for).

#include "artwork/stylekit/FaceSelectors.h"

#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace Corvelane::Ui {

// False for a name the registry lacks (nothing is drawn). An icon-sized face is drawn from its
// image (artwork/stylekit/ImageBuilders.h), rendered once per drawing, size, device pixel ratio
// and flags and kept; with debug logs on each new rendering is logged ("Artwork rendering: ...").
bool drawFace(QPainter& painter, const Artwork::Face& face);
// The face drawn to fill `place` of a painter in the toolkit's own y-down space (an item
// delegate's); the face's frame is replaced by the place's size.
bool drawFaceIn(QPainter& painter, const QRectF& place, const Artwork::Face& face);

// While it lives, drawFace records every call instead of drawing (a name the registry lacks too). One at a time, main thread.
class StyleKitRecorder {
public:
    struct Call {
        std::string drawing;
        Artwork::Rect frame;
        Artwork::Flags flags;
    };
    StyleKitRecorder();
    ~StyleKitRecorder();
    StyleKitRecorder(const StyleKitRecorder&) = delete;
    StyleKitRecorder& operator=(const StyleKitRecorder&) = delete;

    std::vector<Call> calls;
};

}  // namespace Corvelane::Ui
