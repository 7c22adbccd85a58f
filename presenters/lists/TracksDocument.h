// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks document lists copy, cut and paste: {"CorvelaneDataType":"Tracks","Items":[...]},
// and the edit actions that move it through a pasteboard.

#include "foundation/records/JsonTypes.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class ListModel;
class Pasteboard;

// The document of `tracks`, every record in its full form, without white space. Any thread.
std::string writeTracksDocument(const std::vector<const Data::Track*>& tracks);

// The document's header checks: a JSON object whose "CorvelaneDataType" is a text beginning
// with "Tracks" and whose "Items" is an array. Nothing when refused; else the number of items.
std::optional<std::size_t> tracksDocumentItemCount(const std::string& text);
// The tracks of a document that passes those checks; items the track reader refuses are
// left out. Nothing when the document itself is refused. Any thread.
std::optional<std::vector<Data::Track>> readTracksDocument(const std::string& text, Data::LibraryDatabase* database);

// The tracks of a JSON array of track objects; elements the track reader refuses are left
// out, so one bad element costs only itself. Anything but an array gives none. Any thread.
std::vector<Data::Track> readTrackArray(const Data::JsonValue& array, Data::LibraryDatabase* database);

// The edit actions of a list's window, on any pasteboard. Main thread.
// Copy: the pasteboard gets the model's document, also when it is empty.
void copyToPasteboard(ListModel& model, Pasteboard& pasteboard);
// Cut: only a non-empty copy reaches the pasteboard, and only then are the rows deleted.
void cutToPasteboard(ListModel& model, Pasteboard& pasteboard);
// Paste: the document on the pasteboard, when the model accepts it.
void pasteFromPasteboard(ListModel& model, const Pasteboard& pasteboard);

}  // namespace Corvelane::Controller
