// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TIDAL's link markup in biographies and reviews ("[wimpLink artistId=\"123\"]Name[/wimpLink]")
// as anchors to the program's own addresses ("artistId://tidal/123/Name"). Only the known
// kinds with plain values become links; the link text is escaped, so no markup from the
// service reaches a view. Markup that does not read ends the rewriting: it and everything
// after it stay as they came. Pure: any thread.

#include <string>
#include <string_view>

namespace Corvelane::Streaming {

std::string tidalLinksToHtml(std::string_view text);

}  // namespace Corvelane::Streaming
