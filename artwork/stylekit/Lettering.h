// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lettered marks' glyph outlines: constant tables written once by
// scripts/generate-lettering.sh from a packaged font and committed (LetteringTables.cpp), so
// nothing depends on a font at run time. Coordinates are fractions of the mark's frame, y up.
// Included by the drawing files of this folder and the tests.

#include "artwork/draw/Geometry.h"
#include "artwork/draw/Path.h"

#include <cstddef>

namespace Corvelane::Artwork::Lettering {

// One step of an outline: 'm' starts a sub-path at (x, y), 'l' runs straight to it, 'c' is one
// point of a cubic (three in a row: control 1, control 2, end point), 'z' closes the sub-path.
struct Step {
    char op;
    double x;
    double y;
};

// A point inside a glyph's counter that the mark must leave unpainted, with what it is.
struct CounterProbe {
    const char* what;
    double x;
    double y;
};

struct Mark {
    const char* name;
    const Step* steps;
    std::size_t stepCount;
    int subpaths;  // the closed outlines the steps make
    const CounterProbe* counters;
    std::size_t counterCount;
};

// The product's name, glyph outlines counter-clockwise and counters clockwise, each glyph's
// counter before its outline, left to right; the bar above the seventh glyph is not lettered.
extern const Mark kWordmark;
// BETA 2.0 in eleven outlines, each glyph fitted to its box: outlines clockwise, counters
// counter-clockwise, a glyph's counters (the lower first) before its outline.
extern const Mark kBetaLogo;
// The audio analysis's two-word name: glyph outlines clockwise, then the counters
// counter-clockwise, then the dots, clockwise.
extern const Mark kSignalAuditWordmark;
// M, Q and A of the full MQA mark, in its 65 x 18 frame: M, the A's counter, the Q's counter,
// the A and the Q with its tail.
extern const Mark kMqaLetters;

// The words of the plays-with badge, each lower-case glyph across its own span: outlines
// counter-clockwise and counters clockwise, a glyph's counter before it.
extern const Mark kPlaysWithWords;

// The closing onboarding logo's edition word and product name, widely spaced capitals spread
// over their spans: outlines clockwise, counters counter-clockwise, a glyph's counter first.
extern const Mark kOnboardingEdition;
extern const Mark kOnboardingName;

// The service marks' letters (outlines clockwise, counters counter-clockwise, a glyph's counter
// first). Qobuz's lower case, one glyph a mark, in fractions of the tall and the wide logo's
// rectangle.
extern const Mark kQobuzTallQ, kQobuzTallO, kQobuzTallB, kQobuzTallU, kQobuzTallZ;
extern const Mark kQobuzWideQ, kQobuzWideO, kQobuzWideB, kQobuzWideU, kQobuzWideZ;
// HRA's words on one band of its logo rectangle, and the suffix in its lower square.
extern const Mark kHraHigh, kHraRes, kHraAudio, kHraSuffix;
// The streaming banner's HRA words, in fractions of the banner's frame; res a letter a mark.
extern const Mark kBannerHigh, kBannerAudio, kBannerR, kBannerE, kBannerS;

// The mark's outlines appended to `p`, placed in `frame`.
inline void appendMark(Path& p, const Rect& frame, const Mark& mark)
{
    const Step* s = mark.steps;
    const Step* end = mark.steps + mark.stepCount;
    while (s < end) {
        switch (s->op) {
        case 'm': p.moveTo(frame.at(s->x, s->y)); ++s; break;
        case 'l': p.lineTo(frame.at(s->x, s->y)); ++s; break;
        case 'c':
            if (end - s < 3) return;
            p.curveTo(frame.at(s[2].x, s[2].y), frame.at(s[0].x, s[0].y), frame.at(s[1].x, s[1].y));
            s += 3;
            break;
        default: p.close(); ++s; break;
        }
    }
}

}  // namespace Corvelane::Artwork::Lettering
