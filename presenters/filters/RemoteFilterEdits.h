// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor edits of remote clients carried out on a page: its filter-browser
// columns and, for a smart playlist, the rules stored in the playlist's rule tree. Main
// thread (the page's own); the playlist is read and saved on the database thread.

#include "remote/views/FilterEdits.h"

namespace Corvelane::Controller {
class StackPage;
}

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

// Carries `edit` out on `page` and answers with the document it names; an empty document
// when the edit is refused, in which case nothing is stored. `database` holds the page's
// smart playlist (null: the page shows no rules).
Remote::FilterEditOutcome editPageFilters(StackPage& page, Data::LibraryDatabase* database,
                                          const Remote::FilterEdit& edit);

}  // namespace Corvelane::Controller
