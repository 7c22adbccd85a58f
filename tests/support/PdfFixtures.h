// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A booklet's bytes for tests that put one beside an album's tracks.

#include <string>

namespace Corvelane::Testing {

// A one-page PDF (A5, filled orange), written out with its cross-reference table.
std::string onePagePdf();

}  // namespace Corvelane::Testing
