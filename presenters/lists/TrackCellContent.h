// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text a track table shows in one cell of a track row: the value of the column's field,
// formatted for display, or "" when the track has none. Display only; any thread.

#include <string>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

// `columnId` is a TrackListColumn id; an id that names no column gives "". Sample rates use
// the decimal separator of `localeId`.
std::string trackCellContent(const Data::Track& track, int columnId, const std::string& localeId);

// The part of a text a one-line cell shows: up to its first line feed or carriage return.
std::string firstLineOf(const std::string& text);

}  // namespace Corvelane::Controller
