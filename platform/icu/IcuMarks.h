// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text without its accents: decomposed, with its nonspacing marks (general category Mn) left
// out, composed again. The same text as the transliterator "NFD; [:Mn:] Remove; NFC" gives,
// without building a transliterator: that loads ICU's registry of rules first, tens of
// milliseconds on the thread that needs it. Safe on any thread.

#include <string>
#include <string_view>

namespace Corvelane::Platform {

// UTF-8 in and out; malformed UTF-8 becomes replacement characters. Throws IcuError when ICU's
// normalisation data cannot be loaded.
std::string icuWithoutNonspacingMarks(std::string_view utf8);

// The same, then in capitals by the root locale's full case mapping: what the transliterator
// "NFD; [:Mn:] Remove; NFC; Any-Upper" gives.
std::string icuUppercaseWithoutNonspacingMarks(std::string_view utf8);

}  // namespace Corvelane::Platform
